/*
 * Picks the rows of a table whose code matches and returns their labels and actions. The three
 * attributes are looked up first, so a missing one raises before any interest or lock is taken.
 * The rows are then read with one index into all three, which therefore have to share their
 * domain.
 */
#include "client/pages/PopupTable.h"

#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"

#include <memory>
#include <vector>

namespace kel {

namespace {

struct ReadLockRelease {
    void operator()(KEL_DataReadLock* lock) const noexcept { KEL_DataReadLock_Release(lock); }
};
using ReadLock = std::unique_ptr<KEL_DataReadLock, ReadLockRelease>;

const KEL_DataItem* Attribute(const KEL_TreeItem* table, const char* name, const KEL_TreeItem** treeItem = nullptr) {
    const KEL_TreeItem* item = KelSession::Call([&] { return KEL_TreeItem_GetItem(table, name, nullptr); });
    if (treeItem)
        *treeItem = item;
    // An item that is found but holds no data ends in the same error as a missing one.
    const KEL_DataItem* data = item ? AsDataItem(item) : nullptr;
    if (!data)
        throw LibraryError(QStringLiteral("PopupTable %1: attribute \"%2\" not found")
                               .arg(KelSession::FullName(table), QString::fromLatin1(name))
                               .toStdString());
    return data;
}

} // namespace

PopupTable ReadPopupTable(const KEL_TreeItem* table, int code) {
    const KEL_DataItem* codes = Attribute(table, "code");
    const KEL_DataItem* labels = Attribute(table, "label");
    PopupTable result;
    const KEL_DataItem* actions = Attribute(table, "action", &result.actionItem);
    // The attributes are read under interest, as every reader of data does; the locks go before the interests.
    InterestCountHolder interests;
    // Locals are destroyed in reverse order of declaration, so this must stay below the interests;
    // that also holds when an exception leaves the function.
    std::vector<ReadLock> locks;
    for (const KEL_DataItem* item : {codes, labels, actions}) {
        interests.Add(AsItem(item));
        locks.emplace_back(KelSession::Call([&] { return KEL_DataReadLock_Create(item, true); }));
    }
    const KEL_Unit* domain = KelSession::Call([&] { return KEL_DataItem_GetDomainUnit(codes); });
    uint32_t count = KelSession::Call([&] { return KEL_Unit_GetCount(domain); });
    for (uint32_t i = 0; i < count; ++i) {
        // The scan goes on after a match: codes 1, 2, 1 asked for 1 give the rows 0 and 2. No
        // match gives an empty list.
        if (KelSession::Call([&] { return KEL_NumericAttr_GetValueAsInt32(codes, i); }) != code)
            continue;
        result.entries.append({ValueAsText(labels, i), ValueAsText(actions, i)});
    }
    return result;
}

} // namespace kel
