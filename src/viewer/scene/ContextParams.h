// Settings of graphic objects kept as one-value parameters below their view-context items.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

/// While it lives, keeps how each setting was before WriteParam or a DialogData setter wrote it, so that a call
/// that is refused part-way can put the settings back. Scopes nest: what an inner one kept passes to the outer one
/// when it ends without taking back. Items made meanwhile are not its business (see ItemsBefore).
class SettingsUndo {
public:
    SettingsUndo();
    ~SettingsUndo();
    SettingsUndo(const SettingsUndo&) = delete;
    SettingsUndo& operator=(const SettingsUndo&) = delete;

    /// Puts back each setting kept, the last written first; one that cannot be put back is left as it is.
    void TakeBack() noexcept;
    /// Whether a scope keeps what is written now.
    static bool IsKeeping();
    /// Keeps how to put one setting back, in the innermost scope.
    static void Keep(std::function<void()> putBack);

private:
    std::vector<std::function<void()>> m_PutBack;
    SettingsUndo* m_Outer;
};

/// The parameter below `item` named `name` when it holds exactly one value of type T; never creates items.
template <typename T>
std::optional<T> ReadParam(const TreeItem* item, const char* name) {
    if (!item)
        return std::nullopt;
    const TreeItem* sub = item->GetSubTreeItemByID(TokenID(name));
    if (!sub || !sub->IsDataItem())
        return std::nullopt;
    const auto* data = static_cast<const AbstrDataItem*>(sub);
    // A parameter read back from a desktop file holds its value in a data block that is only read when asked;
    // its data are made only for a holder of interest, which lasts until the value is taken. The interest is held
    // and given back without telling the count of active items in between: a read that leaves that count as it was
    // reports nothing, or each read of a setting on an idle pass would show a progress text and ask for another pass.
    SuspendTrigger::Blocker quiet;
    InterestPtr<const AbstrDataItem> interest(data);
    PreparedDataReadLock lock(data, true);
    const auto* array = debug_valcast<T>(data->GetRefObj());
    if (!array || array->GetDataRead().size() < 1)
        return std::nullopt;
    return T(array->GetDataRead()[0]);
}

template <typename T>
T ReadParam(const TreeItem* item, const char* name, T fallback) {
    return ReadParam<T>(item, name).value_or(fallback);
}

/// Writes the value into the parameter named `name` below `item`, making it when missing (no storage).
template <typename T>
void WriteParam(TreeItem* item, const char* name, const T& value) {
    if (!item)
        return;
    TreeItem* sub = item->GetSubTreeItemByID(TokenID(name));
    AbstrDataItem* data = nullptr;
    if (sub && sub->IsDataItem())
        data = static_cast<AbstrDataItem*>(sub);
    if (data && !debug_valcast<T>(data->GetDataObj()))
        return; // a parameter of another type is left alone
    if (data && SettingsUndo::IsKeeping()) {
        std::optional<T> was;
        try {
            was = ReadParam<T>(item, name);
        } catch (...) {
            // a value that cannot be read now cannot be put back either
        }
        if (was)
            SettingsUndo::Keep([holder = SharedPtr<TreeItem>(item), n = std::string(name), v = *was] {
                WriteParam<T>(holder.get(), n.c_str(), v);
            });
    }
    if (!data) {
        data = CreateDataItem(item, TokenID(name), Unit<Void>::GetStaticClass()->CreateDefault(),
                              Unit<typename array_traits<T>::values_type>::GetStaticClass()->CreateDefault());
        data->DisableStorage(true);
    }
    DataWriteLock lock(data, DwlType::NewPrimaryData);
    debug_valcast<T>(lock.operator->())->SetIndexedValue(0, value);
    lock.Commit();
}

/// Loads or stores one flag bit: a missing parameter leaves the bit as it is on load; on store it is written
/// when it differs from the default or the parameter exists.
template <typename Object, typename Flag>
void SyncFlag(bool store, Object& object, TreeItem* context, const char* name, Flag flag, bool fallback) {
    if (!context)
        return;
    if (!store) {
        if (auto v = ReadParam<Bool>(context, name))
            object.Set(flag, bool(*v));
        return;
    }
    bool on = object.Has(flag);
    if (on != fallback || context->GetSubTreeItemByID(TokenID(name)))
        WriteParam<Bool>(context, name, Bool(on));
}

/// The DialogData text of the item; empty when it has none or there is no item.
SharedStr GetDialogData(const TreeItem* item);
/// The item that the DialogData text of `item` names. The text may go on after the name with ";" and a note of
/// the writer's, which the lookup ignores. A full name is sought from the root, another name from the item; none
/// for no name, or when nothing has that name.
const TreeItem* GetDialogDataRef(const TreeItem* item);
/// Makes the DialogData of `holder` the full name of `referred`, or the empty text without one; nothing without
/// holder.
void SetDialogDataRef(TreeItem* holder, const TreeItem* referred);
/// Makes the DialogData of `holder` the text as it stands; nothing without holder.
void SetDialogData(TreeItem* holder, const char* text);
/// Whether the item holds a reference that names something, but no data item of the configuration: a setting
/// stored for an item that is gone since.
bool NamesNoDataItem(const TreeItem* holder);
/// Tells the user that a stored setting of a view does not come back, and why: "The stored <what> <full name of
/// the stored item> is left out: <why>".
void ReportLeftOut(const char* what, const TreeItem& stored, const std::string& why);
/// The DialogData text of the sub-item "ViewData" of the item, where a view keeps state of its own; empty without
/// one.
SharedStr GetViewDataText(const TreeItem* item);
/// Sets that text, making the sub-item "ViewData" when missing.
void SetViewDataText(TreeItem* item, const char* text);

} // namespace kel
