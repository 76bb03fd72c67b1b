// The bookkeeping file "CacheInfo" of the calculation cache: written when a session ends, read when the next one
// opens, so that results calculated before are found again.
#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/PolymorphStream.h"
#include "symbols/LispRef.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/DataController.h"
#include "tree/storage/AbstrStreamManager.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kel {

namespace {

/// The time stamp of each controller of a map, asked over a copy of its keys.
template <typename Map>
std::vector<std::pair<const DataController*, unsigned>> StampsOf(const Map& map) {
    std::vector<const DataController*> controllers;
    controllers.reserve(map.size());
    for (const auto& entry : map)
        controllers.push_back(entry.first);
    std::vector<std::pair<const DataController*, unsigned>> stamps;
    stamps.reserve(controllers.size());
    for (const DataController* controller : controllers)
        if (map.contains(controller)) // an entry taken out meanwhile may name a controller that is gone
            stamps.emplace_back(controller, controller->GetLastChangeTS());
    return stamps;
}

/// How many of the controllers still have their entry.
template <typename Map>
std::size_t CountLeft(const std::vector<std::pair<const DataController*, unsigned>>& stamps, const Map& map) {
    return std::size_t(
        std::count_if(stamps.begin(), stamps.end(), [&](const auto& stamp) { return map.contains(stamp.first); }));
}

const char* const c_CacheInfoName = "CacheInfo";

SharedStr ReadString(BinaryInpStream& in) {
    auto size = in.Read<std::uint32_t>();
    std::string text(size, '\0');
    in.ReadBytes(text.data(), size);
    return SharedStr(text);
}

void WriteString(BinaryOutStream& out, WeakStr text) {
    out.Write(std::uint32_t(text.size()));
    out.WriteBytes(text.c_str(), text.size());
}

LispRef ReadKey(PolymorphInpStream& in) {
    PersistentObject* object = in.ReadObj();
    if (!object || !object->IsKindOf(LispObj::GetStaticClass()))
        throwErrorF("CacheInfo", "cannot be casted to type %s", LispObj::GetStaticClass()->GetName());
    return LispRef(LispPtr(static_cast<const LispObj*>(object)));
}

} // namespace

void DataStoreManager::DeleteTemporaryFiles() const {
    SharedStr folder = GetCacheFolder();
    if (!folder.empty())
        KillFileOrDir(DelimitedConcat(folder.c_str(), ".tmp"), true);
}

void DataStoreManager::ReadCacheInfo() {
    try {
        ReadCacheInfoFile();
    } catch (const KelException& error) {
        // A damaged file costs the results it described, never the configuration.
        reportF(SeverityTypeID::ST_Warning, "The calculation cache starts empty: %s could not be read: %s",
                DelimitedConcat(GetCacheFolder().c_str(), c_CacheInfoName), error.GetAsText());
        ForgetAll();
    }
}

void DataStoreManager::ReadCacheInfoFile() {
    m_Changed = false;
    DeleteTemporaryFiles();
    auto* manager = dynamic_cast<AbstrStreamManager*>(m_StorageManager.get());
    if (!manager)
        return;
    StorageReadHandle handle(manager, m_Root, m_Root, false);
    if (!manager->IsOpen())
        return;
    std::unique_ptr<InpStreamBuff> buffer = manager->OpenInpStream(m_Root, c_CacheInfoName);
    if (!buffer)
        return;
    PolymorphInpStream in(buffer.get());
    in.Read<std::uint32_t>(); // the last time stamp of the writing session
    m_FileCounter = in.Read<std::uint32_t>();
    m_CacheInfoTime = in.Read<std::uint64_t>();

    std::vector<unsigned*> stamps;
    auto nrExternal = in.Read<std::uint32_t>();
    for (std::uint32_t i = 0; i != nrExternal; ++i) {
        auto fileTime = in.Read<std::uint64_t>();
        unsigned& ts = m_ExternalTimes[fileTime];
        ts = in.ReadUInt32();
        if (ts)
            stamps.push_back(&ts);
    }

    // Controllers get their time stamps once all are read and renumbered.
    std::vector<std::pair<SharedPtr<DataController>, unsigned>> known;
    auto readEntry = [&](auto&& readValue) {
        SharedPtr<DataController> controller = DataController::GetDataController(ReadKey(in));
        unsigned ts = in.ReadUInt32();
        readValue(controller.get());
        known.emplace_back(controller, ts);
        Hold(controller.get());
    };
    auto nrFiles = in.Read<std::uint32_t>();
    for (std::uint32_t i = 0; i != nrFiles; ++i)
        readEntry([&](const DataController* controller) {
            m_DataFiles[controller] = ReadString(in);
            controller->SetDCF(DCF_DataInCache, true);
        });
    auto nrRanges = in.Read<std::uint32_t>();
    for (std::uint32_t i = 0; i != nrRanges; ++i)
        readEntry([&](const DataController* controller) {
            std::vector<char>& bytes = m_UnitRanges[controller];
            bytes.resize(in.ReadUInt32());
            in.ReadBytes(bytes.data(), bytes.size());
            controller->SetDCF(DCF_RangeInCache, true);
        });
    for (auto& [controller, ts] : known)
        if (ts)
            stamps.push_back(&ts);
    UpdateMarker::Renumber(stamps.data(), stamps.data() + stamps.size());
    // What changes from now on, such as an input file with a time not seen before, must be newer than every
    // result read back, also within a state determination, which takes the last stamp issued.
    UpdateMarker::TriggerFreshTS();
    for (auto& [controller, ts] : known)
        if (ts)
            controller->SetProgressAt(PS_DataReady, ts);
}

void DataStoreManager::WriteCacheInfo() {
    auto* manager = dynamic_cast<AbstrStreamManager*>(m_StorageManager.get());
    if (manager) {
        StorageWriteHandle handle(manager, m_Root, m_Root);
        if (manager->IsOpen() && !manager->IsReadOnly()) {
            // Through the cache's writers, so that a killed process or a full disk leaves the previous file whole.
            SharedStr fileName = DelimitedConcat(GetCacheFolder().c_str(), MakeDataFileName(c_CacheInfoName).c_str());
            MakeDirsForFile(fileName);
            {
                if (m_CacheInfoTime == 0)
                    m_CacheInfoTime = manager->GetLastChangeDateTime(m_Root, c_CacheInfoName);
                FileOutStreamBuff buffer(fileName, &m_Writers, false);
                PolymorphOutStream out(&buffer);
                out.Write(std::uint32_t(UpdateMarker::CommitLastTS()));
                out.Write(m_FileCounter);
                out.Write(m_CacheInfoTime);
                out.Write(std::uint32_t(m_ExternalTimes.size()));
                for (auto& [fileTime, ts] : m_ExternalTimes) {
                    out.Write(fileTime);
                    out.WriteUInt32(ts);
                }
                // Asking a controller for its time stamp may find a changed supplier and invalidate it, which
                // takes its entry out of the maps: the stamps are asked first, over copies of the keys, and only
                // the entries that are left then are written.
                const std::vector<std::pair<const DataController*, unsigned>> files = StampsOf(m_DataFiles);
                const std::vector<std::pair<const DataController*, unsigned>> ranges = StampsOf(m_UnitRanges);
                out.Write(std::uint32_t(CountLeft(files, m_DataFiles)));
                for (auto& [controller, stamp] : files)
                    if (auto entry = m_DataFiles.find(controller); entry != m_DataFiles.end()) {
                        out.WriteObj(controller->GetLispRef().get());
                        out.WriteUInt32(stamp);
                        WriteString(out, entry->second);
                    }
                out.Write(std::uint32_t(CountLeft(ranges, m_UnitRanges)));
                for (auto& [controller, stamp] : ranges)
                    if (auto entry = m_UnitRanges.find(controller); entry != m_UnitRanges.end()) {
                        out.WriteObj(controller->GetLispRef().get());
                        out.WriteUInt32(stamp);
                        out.WriteUInt32(std::uint32_t(entry->second.size()));
                        out.WriteBytes(entry->second.data(), entry->second.size());
                    }
            }
        }
    }
    DeleteTemporaryFiles();
    m_Changed = false;
}

void DataStoreManager::Close(bool terminating) {
    if (terminating) {
        if (m_StorageManager)
            m_StorageManager->DoNotCommitOnClose();
    } else if (m_Changed) {
        WriteCacheInfo();
    }
    m_Writers.Commit();
}

} // namespace kel
