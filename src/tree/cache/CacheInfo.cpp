// The bookkeeping file "CacheInfo" of the calculation cache: written when a session ends, read when the next one
// opens, so that results calculated before are found again.
#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Library.h"
#include "core/platform/PathNames.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/MemoryBuffers.h"
#include "core/streams/PolymorphStream.h"
#include "symbols/LispRef.h"
#include "tree/cache/CacheFingerprint.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/DataController.h"
#include "tree/sequences/MappedSequenceFile.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/TemporaryFileRemover.h"
#include "tree/storage/AbstrStreamManager.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kel {

namespace {

/// The time stamp of each controller of a map, asked over a copy of its keys. An entry that this session has not
/// asked for keeps the stamp it was read with: it may be of another configuration that shares the cache, whose items
/// this tree does not have, so that working out its state anew would look for them here.
template <typename Map>
std::vector<std::pair<const DataController*, unsigned>>
StampsOf(const Map& map, const std::unordered_set<const DataController*>& notFoundYet) {
    std::vector<const DataController*> controllers;
    controllers.reserve(map.size());
    for (const auto& entry : map)
        controllers.push_back(entry.first);
    std::vector<std::pair<const DataController*, unsigned>> stamps;
    stamps.reserve(controllers.size());
    for (const DataController* controller : controllers)
        if (map.contains(controller)) // an entry taken out meanwhile may name a controller that is gone
            stamps.emplace_back(controller, notFoundYet.contains(controller) ? controller->GetStoredChangeTS()
                                                                             : controller->GetLastChangeTS());
    return stamps;
}

/// The entries of a map to write: those whose controllers still have one once the stamps were asked, without the
/// results of controllers that failed, whose files may be half written.
template <typename Map>
std::vector<std::pair<typename Map::const_iterator, unsigned>>
EntriesToWrite(const std::vector<std::pair<const DataController*, unsigned>>& stamps, const Map& map) {
    std::vector<std::pair<typename Map::const_iterator, unsigned>> entries;
    for (const auto& [controller, stamp] : stamps)
        if (auto entry = map.find(controller); entry != map.end() && !controller->WasFailed())
            entries.emplace_back(entry, stamp);
    return entries;
}

const char* const c_CacheInfoName = "CacheInfo";

/// Reads `size` bytes, a piece at a time, so that the length read from a damaged file fails at the end of the
/// file before more is allocated than the file holds.
template <typename Bytes>
void ReadSized(BinaryInpStream& in, std::uint32_t size, Bytes& bytes) {
    constexpr std::uint32_t c_Piece = 1 << 16;
    bytes.clear();
    for (std::uint32_t done = 0; done != size;) {
        std::uint32_t piece = std::min(c_Piece, size - done);
        bytes.resize(done + piece);
        in.ReadBytes(bytes.data() + done, piece);
        done += piece;
    }
}

SharedStr ReadString(BinaryInpStream& in) {
    std::string text;
    ReadSized(in, in.Read<std::uint32_t>(), text);
    return SharedStr(text);
}

void WriteString(BinaryOutStream& out, WeakStr text) {
    out.Write(std::uint32_t(text.size()));
    out.WriteBytes(text.c_str(), text.size());
}

/// One file that holds values of a data file entry: its name relative to the cache folder and its size.
struct EntryFile {
    SharedStr name;
    std::uint64_t size;
};

const char* const c_DataExtension = ".keldata";

/// Whether a name in the folder of a tiled entry is that of a tile's file: "t", the tile number in hexadecimal and
/// the data extension, or the index file of such a file of sequences.
bool IsTileFileName(std::string_view name) {
    if (name.size() < 2 || name[0] != 't')
        return false;
    std::size_t digits = 1;
    while (digits != name.size() && std::isxdigit(static_cast<unsigned char>(name[digits])))
        ++digits;
    std::string_view rest = name.substr(digits);
    return digits > 1 && (rest == c_DataExtension || rest == detail::IndexFileName(SharedStr(c_DataExtension)).view());
}

/// The files that hold the values of a data file entry as they are now: the entry's file and the index file of
/// its sequences where they exist, and for a tiled domain the files of its tiles, which lie in the folder of the
/// entry's name without its extension.
std::vector<EntryFile> FindEntryFiles(WeakStr cacheFolder, WeakStr relative) {
    std::vector<EntryFile> files;
    auto add = [&](const SharedStr& name) {
        SharedStr path = DelimitedConcat(cacheFolder.c_str(), name.c_str());
        if (IsFileOrDirAccessible(path) && !IsKelDir(path))
            files.push_back({name, GetFileSize(path)});
    };
    add(SharedStr(relative));
    add(detail::IndexFileName(relative));
    SharedStr tileFolder = getFileNameBase(relative.c_str());
    for (FindFileBlock entry(DelimitedConcat(DelimitedConcat(cacheFolder.c_str(), tileFolder.c_str()).c_str(), "*"));
         entry.IsValid(); entry.Next())
        if (!entry.IsDirectory() && IsTileFileName(entry.GetCurrFileName()))
            add(DelimitedConcat(tileFolder.c_str(), entry.GetCurrFileName()));
    return files;
}

/// What is wrong with the files of an entry, compared with what the bookkeeping recorded; empty when nothing is.
SharedStr FindDamage(WeakStr cacheFolder, const std::vector<EntryFile>& recorded) {
    for (const EntryFile& file : recorded) {
        SharedStr path = DelimitedConcat(cacheFolder.c_str(), file.name.c_str());
        if (!IsFileOrDirAccessible(path) || IsKelDir(path))
            return mySSPrintF("'%s' is missing", path);
        std::uint64_t size = GetFileSize(path);
        if (size != file.size)
            return mySSPrintF("'%s' holds %u bytes instead of %u", path, size, file.size);
    }
    return SharedStr();
}

/// The bookkeeping ends in a tag and a check sum over every byte before it, so that a cut or a changed byte is
/// found before any entry is used. FNV-1a: the file is small, and any change of a byte changes the sum.
constexpr std::uint32_t c_ChecksumTag = 0x3449434B;            // "KCI4" as little-endian bytes
constexpr std::uint32_t c_WithoutBuildTag = 0x3349434B;        // "KCI3": without the build that wrote it
constexpr std::uint32_t c_WithoutStorageTimesTag = 0x3249434B; // "KCI2": nor the times of the storages
constexpr std::uint32_t c_EarlierTag = 0x3149434B;             // "KCI1": nor the fingerprints of the results
constexpr std::size_t c_TrailerSize = sizeof(std::uint32_t) + sizeof(std::uint64_t);

std::uint64_t Checksum(const char* begin, const char* end) {
    constexpr std::uint64_t c_Offset = 0xcbf29ce484222325ULL;
    constexpr std::uint64_t c_Prime = 0x100000001b3ULL;
    std::uint64_t sum = c_Offset;
    for (const char* p = begin; p != end; ++p)
        sum = (sum ^ static_cast<unsigned char>(*p)) * c_Prime;
    return sum;
}

void AppendTrailer(std::vector<char>& bytes) {
    std::uint64_t sum = Checksum(bytes.data(), bytes.data() + bytes.size());
    const auto* tag = reinterpret_cast<const char*>(&c_ChecksumTag);
    bytes.insert(bytes.end(), tag, tag + sizeof c_ChecksumTag);
    const auto* sumBytes = reinterpret_cast<const char*>(&sum);
    bytes.insert(bytes.end(), sumBytes, sumBytes + sizeof sum);
}

/// The number of bytes before the trailer, once the trailer is found and the check sum agrees; tells whether the
/// bookkeeping names the build that wrote it, as only such bookkeeping is of the current layout.
std::size_t CheckedBodySize(const std::vector<char>& bytes, bool& withBuild) {
    if (bytes.size() < c_TrailerSize)
        throwErrorF("CacheInfo", "holds %u bytes, too few for its check sum", bytes.size());
    std::size_t body = bytes.size() - c_TrailerSize;
    std::uint32_t tag = 0;
    std::uint64_t sum = 0;
    std::memcpy(&tag, bytes.data() + body, sizeof tag);
    std::memcpy(&sum, bytes.data() + body + sizeof tag, sizeof sum);
    if (tag == c_EarlierTag)
        throwErrorF("CacheInfo", "was written by an earlier version, which did not record what made its results");
    if ((tag != c_ChecksumTag && tag != c_WithoutBuildTag && tag != c_WithoutStorageTimesTag) ||
        sum != Checksum(bytes.data(), bytes.data() + body))
        throwErrorF("CacheInfo", "is damaged: its check sum does not match its contents");
    withBuild = tag == c_ChecksumTag;
    return body;
}

/// Every byte that the buffer still delivers, a piece at a time.
std::vector<char> ReadAll(const InpStreamBuff& buffer) {
    constexpr std::size_t c_Piece = 1 << 16;
    std::vector<char> bytes;
    for (;;) {
        std::size_t done = bytes.size();
        streamsize_t before = buffer.CurrPos();
        bytes.resize(done + c_Piece);
        buffer.ReadBytes(bytes.data() + done, c_Piece);
        std::size_t got = std::size_t(std::min<streamsize_t>(buffer.CurrPos() - before, c_Piece));
        bytes.resize(done + got);
        if (got != c_Piece || buffer.AtEnd())
            return bytes;
    }
}

LispRef ReadKey(PolymorphInpStream& in) {
    PersistentObject* object = in.ReadObj();
    if (!object || !object->IsKindOf(LispObj::GetStaticClass()))
        throwErrorF("CacheInfo", "cannot be casted to type %s", LispObj::GetStaticClass()->GetName());
    return LispRef(LispPtr(static_cast<const LispObj*>(object)));
}

/// The fingerprints of the entries, in their order, once the entries of results made of values that a client gave
/// in the session are taken out.
template <typename Entries, typename FingerprintOf>
std::vector<LispRef> KeepReproducible(Entries& entries, FingerprintOf fingerprintOf) {
    std::vector<LispRef> fingerprints;
    Entries kept;
    for (auto& entry : entries) {
        LispRef fingerprint = fingerprintOf(entry.first->first);
        if (HoldsValuesGivenInTheSession(fingerprint))
            continue;
        fingerprints.push_back(std::move(fingerprint));
        kept.push_back(entry);
    }
    entries = std::move(kept);
    return fingerprints;
}

/// A fingerprint is a list, and the empty one is written as no object.
LispRef ReadFingerprint(PolymorphInpStream& in) {
    if (!in.Read<std::uint8_t>())
        return LispRef();
    return ReadKey(in);
}

void WriteFingerprint(PolymorphOutStream& out, LispPtr fingerprint) {
    out.Write(std::uint8_t(fingerprint ? 1 : 0));
    if (fingerprint)
        out.WriteObj(fingerprint.get());
}

} // namespace

void DataStoreManager::DeleteTemporaryFiles() const {
    // The folder holds nothing that a result needs: what cannot go, such as a file that another program put there,
    // stays until a later session, and costs neither the bookkeeping nor the session.
    try {
        TemporaryFileRemover::Get().Drain();
        SharedStr folder = GetCacheFolder();
        if (!folder.empty())
            KillFileOrDir(TemporaryFolderOf(folder), true);
    } catch (const KelException& error) {
        reportF(SeverityTypeID::ST_Warning, "The calculation cache %s keeps temporary files: %s", GetCacheFolder(),
                error.GetAsText());
    }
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
    RemoveUnnamedFiles();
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
    const std::vector<char> bytes = ReadAll(*buffer);
    bool withBuild = false;
    MemoInpStreamBuff body(bytes.data(), bytes.data() + CheckedBodySize(bytes, withBuild), buffer->FileName());
    PolymorphInpStream in(&body);
    // Another build may calculate an operator otherwise: none of its results is taken for one of this build. The
    // files that it named go as files of no result, and the bookkeeping is written anew when the session ends.
    if (!withBuild || ReadString(in).view() != GetBuildIdentity()) {
        reportF(SeverityTypeID::ST_Warning,
                "The calculation cache starts empty: %s was written by another build of the program, whose results "
                "may differ",
                DelimitedConcat(GetCacheFolder().c_str(), c_CacheInfoName));
        m_Changed = true;
        return;
    }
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
            ReadSized(in, in.ReadUInt32(), bytes);
            controller->SetDCF(DCF_RangeInCache, true);
        });
    const std::unordered_set<const DataController*> dropped = DropDamagedFiles(in, known, nrFiles);
    // What the named items of each key stood for, in the order of the entries; asked again when the session first
    // asks for the controller.
    // Objects read stay alive until the stream is done, as later ones may refer to them by number.
    std::vector<LispRef> read;
    for (auto& [controller, ts] : known) {
        LispRef fingerprint = read.emplace_back(ReadFingerprint(in));
        if (dropped.contains(controller.get()))
            continue;
        m_Fingerprints[controller.get()] = fingerprint;
        m_NotFoundYet.insert(controller.get());
    }
    // The configuration of each data file's session.
    const LispRef own = OwnOrigin();
    for (std::uint32_t i = 0; i != nrFiles; ++i) {
        LispRef origin = read.emplace_back(ReadFingerprint(in));
        const DataController* controller = known[i].first.get();
        if (dropped.contains(controller))
            continue;
        if (LispPtr(origin) != LispPtr(own))
            m_Origins[controller] = origin;
        else if (std::string path = ItemPathOf(m_DataFiles[controller]); !path.empty()) {
            // Results of several rules of one item, kept while a session held them: one stands for the item, the
            // others go when the item is calculated under a rule of its own.
            if (auto [owner, added] = m_ItemPathOwners.try_emplace(path, controller); !added)
                m_FormerPathOwners[path].push_back(controller);
        }
    }
    // The file time of each storage when the session asked it last, so that a storage that has another time now has
    // changed, whichever time that is.
    for (std::uint32_t n = in.Read<std::uint32_t>(), i = 0; i != n; ++i) {
        SharedStr storage = ReadString(in);
        m_StorageTimes[std::string(storage.view())] = in.Read<std::uint64_t>();
    }
    if (!body.AtEnd())
        throwErrorF("CacheInfo", "holds more than its entries");
    std::erase_if(known, [&](const auto& entry) { return dropped.contains(entry.first.get()); });
    for (auto& [controller, ts] : known)
        if (ts)
            stamps.push_back(&ts);
    const unsigned beforeRenumbering = UpdateMarker::CommitLastTS();
    UpdateMarker::Renumber(stamps.data(), stamps.data() + stamps.size());
    if (!stamps.empty()) {
        m_RestoredFirstTS = beforeRenumbering + 1;
        m_RestoredLastTS = UpdateMarker::CommitLastTS();
    }
    // What changes from now on, such as an input file with a time not seen before, must be newer than every
    // result read back, also within a state determination, which takes the last stamp issued.
    UpdateMarker::TriggerFreshTS();
    for (auto& [controller, ts] : known)
        if (ts)
            controller->SetProgressAt(PS_DataReady, ts);
}

std::unordered_set<const DataController*>
DataStoreManager::DropDamagedFiles(BinaryInpStream& in,
                                   const std::vector<std::pair<SharedPtr<DataController>, unsigned>>& entries,
                                   std::uint32_t nrFiles) {
    // The data file entries come first among the entries read, in the order of the lists of their files.
    SharedStr folder = GetCacheFolder();
    std::unordered_set<const DataController*> dropped;
    for (std::uint32_t i = 0; i != nrFiles; ++i) {
        // A count beyond what is left of the bookkeeping fails at its end, as the files are read one at a time.
        std::vector<EntryFile> files;
        for (std::uint32_t n = in.Read<std::uint32_t>(), f = 0; f != n; ++f) {
            SharedStr name = ReadString(in);
            files.push_back({name, in.Read<std::uint64_t>()});
        }
        const DataController* controller = entries[i].first.get();
        SharedStr damage = FindDamage(folder, files);
        if (damage.empty())
            continue;
        reportF(SeverityTypeID::ST_Warning, "The calculation cache drops a result and calculates it again: %s", damage);
        if (auto entry = m_DataFiles.find(controller); entry != m_DataFiles.end()) {
            m_Writers.OpenOrCreate(DelimitedConcat(folder.c_str(), entry->second.c_str()).c_str(), FCM_Delete);
            m_DataFiles.erase(entry);
        }
        controller->SetDCF(DCF_DataInCache, false);
        dropped.insert(controller);
        m_Changed = true;
    }
    return dropped;
}

void DataStoreManager::WriteBookkeeping(PolymorphOutStream& out, const CacheStamps& stamps) const {
    SharedStr folder = GetCacheFolder();
    WriteString(out, SharedStr(GetBuildIdentity()));
    out.Write(std::uint32_t(UpdateMarker::CommitLastTS()));
    out.Write(m_FileCounter);
    out.Write(m_CacheInfoTime);
    // Only the times that a storage has now are kept: a file that is written on every run, or replaced, would
    // otherwise add the time of each of its versions for good. A version that comes back is a change again anyway,
    // and a storage first seen with a time that was dropped only gets a newer stamp, which calculates anew.
    std::set<std::uint64_t> currentTimes;
    for (const auto& [storage, fileTime] : m_StorageTimes)
        currentTimes.insert(fileTime);
    std::vector<std::pair<std::uint64_t, unsigned>> externalTimes;
    for (const auto& [fileTime, ts] : m_ExternalTimes)
        if (currentTimes.contains(fileTime))
            externalTimes.emplace_back(fileTime, ts);
    out.Write(std::uint32_t(externalTimes.size()));
    for (const auto& [fileTime, ts] : externalTimes) {
        out.Write(fileTime);
        out.WriteUInt32(ts);
    }
    // The stream knows written objects by their address: each fingerprint stays alive until the stream is done, so
    // that no later object takes the address of one that went. A result made of values that a client gave in this
    // session is not recorded: a later session has no such values to make it of.
    auto files = EntriesToWrite(stamps.files, m_DataFiles);
    auto ranges = EntriesToWrite(stamps.ranges, m_UnitRanges);
    auto fingerprintOf = [this](const DataController* controller) { return FingerprintOf(controller); };
    const std::vector<LispRef> fileFingerprints = KeepReproducible(files, fingerprintOf);
    const std::vector<LispRef> rangeFingerprints = KeepReproducible(ranges, fingerprintOf);
    out.Write(std::uint32_t(files.size()));
    for (auto& [entry, stamp] : files) {
        out.WriteObj(entry->first->GetLispRef().get());
        out.WriteUInt32(stamp);
        WriteString(out, entry->second);
    }
    out.Write(std::uint32_t(ranges.size()));
    for (auto& [entry, stamp] : ranges) {
        out.WriteObj(entry->first->GetLispRef().get());
        out.WriteUInt32(stamp);
        out.WriteUInt32(std::uint32_t(entry->second.size()));
        out.WriteBytes(entry->second.data(), entry->second.size());
    }
    // The files of each data file entry with their sizes as they are now that they are committed,
    // so that the next session finds a file that went or was cut before it takes it for a result.
    for (auto& [entry, stamp] : files) {
        const std::vector<EntryFile> entryFiles = FindEntryFiles(folder, entry->second);
        out.Write(std::uint32_t(entryFiles.size()));
        for (const EntryFile& file : entryFiles) {
            WriteString(out, file.name);
            out.Write(file.size);
        }
    }
    for (const LispRef& fingerprint : fileFingerprints)
        WriteFingerprint(out, fingerprint);
    for (const LispRef& fingerprint : rangeFingerprints)
        WriteFingerprint(out, fingerprint);
    const LispRef own = OwnOrigin();
    for (auto& [entry, stamp] : files) {
        auto origin = m_Origins.find(entry->first);
        WriteFingerprint(out, origin != m_Origins.end() ? LispPtr(origin->second) : LispPtr(own));
    }
    out.Write(std::uint32_t(m_StorageTimes.size()));
    for (const auto& [storage, fileTime] : m_StorageTimes) {
        WriteString(out, SharedStr(storage));
        out.Write(fileTime);
    }
}

LispRef DataStoreManager::FingerprintOf(const DataController* controller) const {
    if (auto recorded = m_Fingerprints.find(controller); recorded != m_Fingerprints.end())
        return recorded->second;
    try {
        return CacheFingerprint(m_Root, controller->GetLispRef());
    } catch (const KelException&) {
        return CacheFingerprintWord("unknown origin");
    }
}

void DataStoreManager::WriteCacheInfo(const CacheStamps& stamps) {
    auto* manager = dynamic_cast<AbstrStreamManager*>(m_StorageManager.get());
    if (manager) {
        StorageWriteHandle handle(manager, m_Root, m_Root);
        if (manager->IsOpen() && !manager->IsReadOnly()) {
            // Through the cache's writers, so that a killed process or a full disk leaves the previous file whole.
            SharedStr folder = GetCacheFolder();
            SharedStr fileName = DelimitedConcat(folder.c_str(), MakeDataFileName(c_CacheInfoName).c_str());
            MakeDirsForFile(fileName);
            if (m_CacheInfoTime == 0)
                m_CacheInfoTime = manager->GetLastChangeDateTime(m_Root, c_CacheInfoName);
            VectorOutStreamBuff memory;
            {
                PolymorphOutStream out(&memory);
                WriteBookkeeping(out, stamps);
            }
            AppendTrailer(memory.Data());
            FileOutStreamBuff file(fileName, &m_Writers, false);
            file.WriteBytes(memory.GetData(), memory.GetDataSize());
            file.Close();
        }
    }
    DeleteTemporaryFiles();
    m_Changed = false;
}

void DataStoreManager::ForgetResultsIn(const std::vector<SharedStr>& files) {
    if (files.empty())
        return;
    const SharedStr folder = GetCacheFolder();
    auto holds = [&](WeakStr relative, WeakStr file) {
        const SharedStr path = DelimitedConcat(folder.c_str(), relative.c_str());
        const std::string tiles = std::string(getFileNameBase(path.c_str()).view()) + "/";
        return file.view() == path.view() || file.view() == detail::IndexFileName(path).view() ||
               file.view().starts_with(tiles);
    };
    std::vector<const DataController*> lost;
    for (const auto& [controller, relative] : m_DataFiles)
        if (std::any_of(files.begin(), files.end(), [&](const SharedStr& file) { return holds(relative, file); }))
            lost.push_back(controller);
    for (const DataController* controller : lost)
        InvalidateDC(controller);
}

void DataStoreManager::Close(bool terminating) {
    // Values that results hold in memory reach their files before anything is committed; a result whose file could
    // not be written is not recorded, so that no later session takes a partial file for it.
    ForgetResultsIn(MappedSequenceFile::WriteBackStored(&m_Writers));
    if (!terminating && !m_IsPrivate)
        DropResultsOfRemovedItems();
    if (terminating || m_IsPrivate) {
        if (m_StorageManager)
            m_StorageManager->DoNotCommitOnClose();
    } else if (m_Changed) {
        // Asking a controller for its time stamp may find a changed supplier and invalidate it, which takes its
        // entry out of the maps: the stamps are asked first, over copies of the keys. The data files are committed
        // before the bookkeeping that names them, so that a break in between leaves the previous bookkeeping,
        // which names none of the new files.
        CacheStamps stamps{StampsOf(m_DataFiles, m_NotFoundYet), StampsOf(m_UnitRanges, m_NotFoundYet)};
        m_Writers.Commit();
        WriteCacheInfo(stamps);
    }
    m_Writers.Commit();
    // Once the bookkeeping is whole, the previous versions of the files are of no more use, and neither are the
    // temporary files of a session that changed nothing in the bookkeeping.
    if (!terminating && !m_IsPrivate) {
        RemoveUnnamedFiles();
        if (IsSoleUser())
            DeleteTemporaryFiles();
    }
}

} // namespace kel
