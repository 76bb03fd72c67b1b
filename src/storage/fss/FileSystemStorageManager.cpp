#include "storage/fss/FileSystemStorageManager.h"

#include "core/errors/DebugStream.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/SafeFileWriter.h"
#include "core/values/ValueTraits.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/storage/StorageClass.h"

#include <algorithm>

namespace kel {

namespace {

SafeFileWriterArray* DataStoreWriters() {
    DataStoreManager* cache = DataStoreManager::Curr();
    return cache ? &cache->GetWriters() : nullptr;
}

/// The bytes of one value when the type has a fixed size: a byte for the packed types, none for texts and shapes.
std::uint64_t FixedValueSize(const AbstrDataItem* item) {
    if (item->GetValueComposition() != VC_Single)
        return 0;
    const ValueClass* type = item->GetRefObj()->GetValuesType();
    // Texts and sequences have no fixed size (their bit size says "variable"): they are streamed, never mapped at a
    // size per element.
    constexpr std::uint32_t variable = value_traits<SharedStr>::bit_size;
    if (type->IsSequence() || type->GetBitSize() == 0 || type->GetBitSize() == variable)
        return 0;
    return type->GetBitSize() < 8 ? 1 : type->GetBitSize() / 8;
}

// The kind registers itself when the library loads.
[[maybe_unused]] const StorageClass* s_Registered = FileSystemStorageManager::GetStaticClass();

} // namespace

SharedStr FileSystemStorageManager::GetFullFileName(const char* streamName) const {
    return DelimitedConcat(GetName(), MakeDataFileName(streamName).c_str());
}

std::unique_ptr<OutStreamBuff> FileSystemStorageManager::DoOpenOutStream(const TreeItem*, const char* streamName,
                                                                         const AbstrDataItem* dataItem,
                                                                         std::uint32_t tile) {
    reportF(SeverityTypeID::ST_MajorTrace, "Write fss(%s,%s)", GetName(), streamName);
    SharedStr fileName = GetFullFileName(streamName);
    MakeDirsForFile(fileName);
    // A new file is written under a working name as well and comes in whole at the commit: a run killed while it
    // writes would otherwise leave a file of the full size, partly zeros, that the next run reads as current.
    if (SafeFileWriterArray* writers = DataStoreWriters())
        writers->OpenOrCreate(fileName.c_str(), FCM_CreateAlways, true);
    if (dataItem) {
        if (std::uint64_t valueSize = FixedValueSize(dataItem)) {
            // Each tile has a file of its own, of the size of that tile.
            std::uint64_t count = dataItem->GetRefObj()->GetNrTileElements(tile);
            std::uint64_t size = count * valueSize + 4;
            // Packed values are written in whole 32-bit words after the count; the file is never shorter.
            if (std::uint32_t bits = dataItem->GetRefObj()->GetValuesType()->GetBitSize(); bits < 8)
                size = std::max(size, 4 + 4 * ((count * bits + 31) / 32));
            return std::make_unique<MappedFileOutStreamBuff>(fileName, DataStoreWriters(), size, false, false);
        }
    }
    // Through the writers like the mapped kind: a failed write leaves the previous file whole.
    return std::make_unique<FileOutStreamBuff>(fileName, DataStoreWriters(), false);
}

std::unique_ptr<InpStreamBuff> FileSystemStorageManager::DoOpenInpStream(const TreeItem*,
                                                                         const char* streamName) const {
    reportF(SeverityTypeID::ST_MajorTrace, "Read  fss(%s,%s)", GetName(), streamName);
    auto buffer = std::make_unique<MappedFileInpStreamBuff>(GetFullFileName(streamName), DataStoreWriters(), false);
    if (!buffer->IsOpen())
        return nullptr;
    return buffer;
}

void FileSystemStorageManager::DropStream(const TreeItem*, const char* relativeName) {
    reportF(SeverityTypeID::ST_MajorTrace, "Drop  fss(%s,%s)", GetName(), relativeName);
    if (SafeFileWriterArray* writers = DataStoreWriters())
        writers->OpenOrCreate(GetFullFileName(relativeName).c_str(), FCM_Delete);
    else
        KillFileOrDir(GetFullFileName(relativeName), false);
}

FileDateTime FileSystemStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder,
                                                             const char* relativeName) const {
    if (DoesExist(storageHolder)) {
        SharedStr fileName = GetFullFileName(relativeName);
        SafeFileWriterArray* writers = DataStoreWriters();
        SharedStr working = writers ? writers->GetWorkingFileName(fileName, FCM_ReadOnly) : fileName;
        FileDateTime time = 0;
        GetFileOrDirChangeStamp(working, time);
        SetCachedChangeTime(time);
        WatchFile(working, time);
    } else
        SetCachedChangeTime(0); // a folder that went has no time: that is a change
    return GetCachedChangeTime();
}

} // namespace kel
