/*
 * Moves whole files into and out of data items: the base kind handles one file, the derived kind
 * one file per element of a string attribute. The base's read and write loops ask two virtual
 * methods how many files there are and what file i is called, so the derived kind changes those
 * answers and reuses the loops. Its answers come from the values of the FileName item, so that
 * item's data must be prepared and locked before the loops run. The update step checks the
 * holder's shape, on which the loops' indexing relies.
 */
#include "storage/str/StrStorageManager.h"

#include "core/actors/Actor.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "formats/common/FileData.h"
#include "storage/frame/StorageWriters.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/CheckedDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/AbstrUnit.h"

#include <cstring>
#include <map>
#include <string>

namespace kel {

namespace {

// Nothing reads these pointers; initialising them calls GetStaticClass for both kinds when the
// program loads.
[[maybe_unused]] const StorageClass* s_Registered = StrStorageManager::GetStaticClass();
[[maybe_unused]] const StorageClass* s_RegisteredFiles = StrFilesStorageManager::GetStaticClass();

bool IsStringItem(const AbstrDataItem* item) {
    return item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_String;
}

// A void domain marks a parameter: one value, so one text fits one file.
bool HasVoidDomain(const AbstrDataItem* item) {
    return item->GetAbstrDomainUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_Void;
}

// The search starts at the holder's parent, or at the holder itself when it is the root. A missing
// item throws, so callers use the result without a null test.
const AbstrDataItem* FileNameItem(const TreeItem* holder) {
    static const TokenID fileName("FileName");
    const TreeItem* context = holder->GetTreeParent() ? holder->GetTreeParent() : holder;
    const TreeItem* found = context->FindItem(fileName);
    if (!found)
        throwErrorD("StrFiles", "StrFilesStorageManager requires an attribute<SharedStr> FileName with the same domain "
                                "as this to be in its parent namespace");
    return CheckedDataItem(found);
}

/// The one tile of raw values: the bytes of a tiled attribute are not one block, and a file of its first tile
/// alone would lose the others.
template <typename Object>
Object& SingleTile(const AbstrDataItem* item, Object& data) {
    if (item->GetAbstrDomainUnit()->GetNrTiles() > 1)
        detail::throwTiledData(data);
    return data;
}

} // namespace

SizeT StrStorageManager::GetNrFiles(const TreeItem*, const AbstrDataItem*) const {
    return 1;
}

SharedStr StrStorageManager::GetFileName(const TreeItem*, const AbstrDataItem*, SizeT) const {
    return GetNameStr();
}

// Accepts the holder itself when it is a parameter of whatever type or an attribute of non-string
// values. A string attribute over, say, 5 elements falls through to the error, since one file has
// no marks that would divide it into 5 texts.
void StrStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode) const {
    if (curr != storageHolder)
        throwItemError("StrStorageManager does not allow sub items");
    if (storageHolder->IsDataItem()) {
        auto* item = static_cast<const AbstrDataItem*>(storageHolder);
        if (HasVoidDomain(item) || !IsStringItem(item))
            return;
    }
    throwItemError("StrStorageManager requires as storageHolder a parameter<SharedStr> or an attribute<valuesUnit "
                   "with fixed element size>");
}

bool StrStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    // The files are read whole in one call, so there is no second tile to ask for.
    if (tile != 0)
        throwCheckFailed("StrStorageManager", 0, "t == 0");
    const SizeT n = GetNrFiles(storageHolder, item);
    const bool isString = IsStringItem(item);
    for (SizeT i = 0; i != n; ++i) {
        FileData file;
        const SharedStr fileName = GetFileName(storageHolder, item, i);
        // A file that cannot be read fails the read with its name and the reason, not only as a failed read.
        if (!file.Open(fileName, StorageWriters()))
            file.throwOpenError();
        if (isString) {
            // The file's bytes become element i as they are, without conversion of characters or
            // line ends.
            sequence_array<char>& texts = debug_valcast<SharedStr>(item->GetDataObj())->GetDataWrite(0);
            SA_Reference<char> text = texts[i];
            text.assign(file.begin(), file.end());
            continue;
        }
        // Raw values fill the whole tile from one file; a second file would overwrite the first.
        if (n != 1)
            throwCheckFailed("StrStorageManager", 0, "n == 1");
        AbstrDataObject& data = SingleTile(item, *item->GetDataObj());
        const std::uint64_t size = data.GetNrTileBytes(0);
        // The data's size decides how much is read: for 10 Float64 values, a file of 79 bytes is
        // refused, while one of 100 bytes gives its first 80 and the rest is ignored.
        if (size > file.size())
            throwErrorF("StrStorageManager", "%s holds %u bytes, fewer than the %u bytes of the data of %s", fileName,
                        std::uint64_t(file.size()), size, item->GetFullNameAsSpelt());
        std::memcpy(data.data_begin(0), file.begin(), std::size_t(size));
    }
    return true;
}

bool StrStorageManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    const SizeT n = GetNrFiles(storageHolder, item);
    const bool isString = IsStringItem(item);
    for (SizeT i = 0; i != n; ++i) {
        FileOut out(GetFileName(storageHolder, item, i), StorageWriters());
        if (isString) {
            const sequence_array<char>& texts = debug_valcast<SharedStr>(item->GetRefObj())->GetDataRead(0);
            SA_ConstReference<char> text = texts[i];
            // Neither a terminator nor a length is added, so the file's size is the text's size
            // and a read gives the same text back.
            out.Write(text.begin(), text.size());
        } else {
            if (n != 1)
                throwCheckFailed("StrStorageManager", 0, "n == 1");
            const AbstrDataObject& data = SingleTile(item, *item->GetRefObj());
            out.Write(static_cast<const char*>(data.data_begin(0)), std::size_t(data.GetNrTileBytes(0)));
        }
        // Every file is committed before the next one is opened, so an error at element 3 comes
        // after files 0 to 2 were committed.
        out.Commit();
    }
    return true;
}

SizeT StrFilesStorageManager::GetNrFiles(const TreeItem* storageHolder, const AbstrDataItem*) const {
    return FileNameItem(storageHolder)->GetAbstrDomainUnit()->GetCount();
}

// Reads a value of FileName, so the caller must hold its read lock. A leading slash or backslash,
// or a colon in second place, makes a name absolute: "C:/x.txt" is returned as it stands, while
// "a/x.txt" is put below the storage's name.
SharedStr StrFilesStorageManager::GetFileName(const TreeItem* storageHolder, const AbstrDataItem*, SizeT i) const {
    SharedStr name = FileNameItem(storageHolder)->GetRefObj()->GetValueAsSharedStr(i);
    if (!name.empty() &&
        (name.c_str()[0] == '/' || name.c_str()[0] == '\\' || (name.size() > 1 && name.c_str()[1] == ':')))
        return name;
    return DelimitedConcat(GetName(), name.c_str());
}

FileDateTime StrFilesStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder,
                                                           const char* relativeName) const {
    // The elements' files decide what is read, wherever FileName puts them: below the folder, beside it or by a
    // full name elsewhere, and also when another program writes one in place, which leaves the folder's own time as
    // it was. Each file's stamp tells its change and which file it is; one that is missing counts as such.
    // A missing folder leaves the files that full names put elsewhere: they alone decide then, and only when none
    // of the files is there either is the storage missing.
    FileDateTime stamp = StrStorageManager::GetLastChangeDateTime(storageHolder, relativeName);
    // A stamp of 0 stands for something that doesn't exist, here and for the element files below.
    const bool folderMissing = stamp == 0;
    if (!storageHolder->IsDataItem()) {
        if (!folderMissing)
            SetCachedChangeTime(stamp);
        return stamp;
    }
    // Starts from a value other than 0, which would mean a missing storage.
    if (folderMissing)
        stamp = 1;
    // An existing folder is enough for the storage to exist, even when none of the named files
    // does.
    bool anyFile = !folderMissing;
    const auto* item = static_cast<const AbstrDataItem*>(storageHolder);
    PreparedDataReadLock lock(FileNameItem(storageHolder), true);
    const SizeT n = GetNrFiles(storageHolder, item);
    for (SizeT i = 0; i != n; ++i) {
        const SharedStr file = GetWorkingFileName(StorageWriters(), GetFileName(storageHolder, item, i), FCM_ReadOnly);
        FileDateTime element = 0;
        GetFileOrDirChangeStamp(file, element);
        // Missing files are watched too, with stamp 0.
        WatchFile(file, element);
        anyFile |= element != 0;
        // The element number is mixed in, so a missing file at element 2 contributes 0 ^ 2 = 2
        // rather than 0.
        stamp = CombineChangeStamps(stamp, element ^ FileDateTime(i));
    }
    // Returns before the stamp is cached, as for a missing folder above.
    if (!anyFile)
        return 0;
    SetCachedChangeTime(stamp);
    return stamp;
}

void StrFilesStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode) const {
    if (curr != storageHolder)
        throwItemError("StrFilesStorageManager does not allow sub items");
    if (storageHolder->IsDataItem() && IsStringItem(static_cast<const AbstrDataItem*>(storageHolder))) {
        auto* item = static_cast<const AbstrDataItem*>(storageHolder);
        // The loops count files by FileName's domain but index the texts of this item, so both
        // must have the same domain; a mismatch throws here.
        item->GetAbstrDomainUnit()->UnifyDomain(FileNameItem(storageHolder)->GetAbstrDomainUnit(), UM_Throw);
        return;
    }
    throwItemError("StrFilesStorageManager requires an attribute<SharedStr> as storageManager");
}

bool StrFilesStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    // Held during the whole base read, which calls back into GetNrFiles and GetFileName for this
    // class.
    PreparedDataReadLock lock(FileNameItem(storageHolder), true);
    return StrStorageManager::ReadDataItem(storageHolder, item, tile);
}

bool StrFilesStorageManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    PreparedDataReadLock lock(FileNameItem(storageHolder), true);
    // One file per element: two elements that name the same file, also in other words, would write one text over
    // the other.
    std::map<std::string, SizeT> elementOfFile;
    // All names are checked before the base write opens its first file, so a duplicate leaves the
    // existing files untouched.
    for (SizeT i = 0, n = GetNrFiles(storageHolder, item); i != n; ++i) {
        // The key is the resolved path, not the name as spelt. emplace keeps the earlier entry, so
        // if elements 1 and 4 share a file, at->second is 1 and i is 4.
        auto [at, isNew] =
            elementOfFile.emplace(std::string(GetResolvedPath(GetFileName(storageHolder, item, i)).view()), i);
        if (!isNew)
            item->throwItemErrorF("elements %d and %d of %s both name %s; no file is written", at->second, i,
                                  item->GetFullNameAsSpelt(), at->first);
    }
    return StrStorageManager::WriteDataItem(storageHolder, item);
}

// Makes FileName a supplier of the data item, so that it is visited before the base's suppliers.
// It is skipped when it is the item or the holder itself, which would otherwise supply itself.
ActorVisitState StrFilesStorageManager::VisitSuppliers(ActorVisitor& visitor, const TreeItem* storageHolder,
                                                       const TreeItem* curr) const {
    if (curr->IsDataItem()) {
        const AbstrDataItem* fileName = FileNameItem(storageHolder);
        if (fileName != curr && fileName != storageHolder && visitor.Visit(fileName) != AVS_Ready)
            return AVS_SuspendedOrFailed;
    }
    return AbstrStorageManager::VisitSuppliers(visitor, storageHolder, curr);
}

// Keeps interest in FileName while there is interest in the item that needs its values. The
// conditions must stay equal to those of StopInterest, or the count would not return to its old
// value.
void StrFilesStorageManager::StartInterest(const TreeItem* storageHolder, const TreeItem* curr) const {
    if (!curr->IsDataItem())
        return;
    const AbstrDataItem* fileName = FileNameItem(storageHolder);
    if (fileName != curr && fileName != storageHolder)
        fileName->IncInterestCount();
}

// Undoes the one increment of StartInterest, under the same tests and with FileName looked up
// anew.
void StrFilesStorageManager::StopInterest(const TreeItem* storageHolder, const TreeItem* curr) const {
    if (!curr->IsDataItem())
        return;
    const AbstrDataItem* fileName = FileNameItem(storageHolder);
    if (fileName != curr && fileName != storageHolder)
        fileName->DecInterestCount();
}

} // namespace kel
