/*
 * C entry points that wrap the library's state change notifications, source descriptions and
 * stored string property definitions. Each body runs as a lambda inside ExportFrame, so the C++
 * work, including the throws for a bad property name, happens within that frame. Notifications
 * come in register and release pairs, for one item or without one; a property definition is made
 * by one call and deleted by another.
 */
#include "tree/api/Tree.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/notify/StateChange.h"
#include "tree/items/properties/SourceDescr.h"
#include "tree/items/properties/TreeItemProps.h"

#include <memory>

using namespace kel;

void KEL_RegisterStateChangeNotification(KEL_StateChangeNotificationFunc fn, KEL_ClientHandle client) {
    ExportFrame([&] { RegisterStateChangeNotification(KEL_HANDLE(fn), client); });
}

void KEL_ReleaseStateChangeNotification(KEL_StateChangeNotificationFunc fn, KEL_ClientHandle client) {
    ExportFrame([&] { ReleaseStateChangeNotification(KEL_HANDLE(fn), client); });
}

void KEL_TreeItem_RegisterStateChangeNotification(KEL_StateChangeNotificationFunc fn, const KEL_TreeItem* item,
                                                  KEL_ClientHandle client) {
    ExportFrame([&] {
        // A named local, so that it lives until the lambda ends and still stands during the
        // registration below.
        TreeItemContextHandle context(item, TreeItem::GetStaticClass(), "KEL_TreeItem_RegisterStateChangeNotification");
        RegisterStateChangeNotification(KEL_HANDLE(fn), KEL_HANDLE(item), client);
    });
}

void KEL_TreeItem_ReleaseStateChangeNotification(KEL_StateChangeNotificationFunc fn, const KEL_TreeItem* item,
                                                 KEL_ClientHandle client) {
    ExportFrame([&] {
        TreeItemContextHandle context(item, TreeItem::GetStaticClass(), "KEL_TreeItem_ReleaseStateChangeNotification");
        ReleaseStateChangeNotification(KEL_HANDLE(fn), KEL_HANDLE(item), client);
    });
}

const char* KEL_TreeItem_GetSourceDescr(const KEL_TreeItem* item, uint32_t mode) {
    // The text of the last request, kept until the next one.
    static SharedStr s_Result;
    return ExportFrame(
        [&] {
            TreeItemContextHandle context(item, TreeItem::GetStaticClass(), "KEL_TreeItem_GetSourceDescr");
            // Stored in the static before its c_str() is returned: the text of a local would be
            // gone once the lambda ends. A request for any other item or mode replaces it too, so
            // callers copy what they want to keep.
            s_Result = GetSourceDescr(KEL_HANDLE(item), mode);
            return s_Result.c_str();
        },
        "Error occured during GetSourceDescr");
}

KEL_StoredStringPropDef* KEL_StoredStringPropDef_Create(const char* name) {
    return ExportFrame([&] {
        KEL_HANDLE(name);
        // Its values are saved as "name = text", so the name must be one that a configuration script reads back.
        if (!*name)
            throwErrorD("KEL_StoredStringPropDef_Create", "a property needs a name");
        // An empty refusal means the name is accepted; otherwise the refusal itself becomes the
        // error text.
        if (SharedStr refusal = TreeItem::NameRefusal(TokenID(name)); !refusal.empty())
            throwErrorD("KEL_StoredStringPropDef_Create", refusal.c_str());
        // Reached only after both name checks, so a refused name allocates nothing. The caller
        // owns the result and gives it back through KEL_StoredStringPropDef_Destroy.
        return new StoredPropDef<TreeItem, SharedStr>(
            name, {set_mode::optional, xml_mode::element, cpy_mode::all, chg_mode::none}, PF_NotCopied | PF_Expr, true);
    });
}

void KEL_StoredStringPropDef_Destroy(KEL_StoredStringPropDef* def) {
    ExportFrame([&] {
        ObjectContextHandle context(def, "KEL_StoredStringPropDef_Destroy");
        // Deletes the definition when the lambda ends. Being declared after the context, it is
        // destroyed first, so the context still stands while the destructor runs.
        std::unique_ptr<KEL_StoredStringPropDef> owned(def);
    });
}
