/*
 * Checks the item and writer handles, then lets a page writer or the item itself put markup into
 * the caller's writer. Errors stop at this boundary, and where a bool is returned, false asks the
 * client to call again.
 */
#include "tree/reports/api/ItemPages.h"

#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/CheckedHandle.h"
#include "tree/items/TreeItem.h"
#include "tree/reports/ItemPages.h"

using namespace kel;

void KEL_TreeItem_XML_Dump(const KEL_TreeItem* item, KEL_XmlOutStream* writer) {
    ExportFrame([&] {
        KEL_HANDLE(item);
        KEL_HANDLE(writer);
        item->XML_Dump(writer);
    });
}

bool KEL_TreeItem_XML_DumpGeneral(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll) {
    // Handles are refused as by every exported function; an error while the page is written ends the page.
    const bool handled = ExportFrame(
        [&] {
            KEL_HANDLE(item);
            KEL_HANDLE(writer);
            return true;
        },
        false);
    // A refused handle answers true: false would have the client ask again with the same handle.
    if (!handled)
        return true;
    try {
        SeTranslatorFrame nesting;
        return WriteGeneralPage(item, *writer, showAll);
    } catch (...) {
    }
    return true;
}

bool KEL_TreeItem_XML_DumpAllProps(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll) {
    ExportFrame([&] {
        KEL_HANDLE(item);
        KEL_HANDLE(writer);
        WriteAllPropsPage(item, *writer, showAll);
    });
    // Reached after a caught error too, so a failed page is not asked for again.
    return true;
}

void KEL_TreeItem_XML_DumpExplore(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll) {
    ExportFrame([&] {
        KEL_HANDLE(item);
        KEL_HANDLE(writer);
        WriteExplorePage(item, *writer, showAll);
    });
}
