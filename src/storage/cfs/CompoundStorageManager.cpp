#include "storage/cfs/CompoundStorageManager.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/MemoryBuffers.h"
#include "core/streams/SafeFileWriter.h"
#include "formats/common/FileData.h"
#include "storage/frame/StorageWriters.h"
#include "tree/storage/StorageClass.h"
#include "tree/storage/StorageError.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = CompoundStorageManager::GetStaticClass();

/// The class of the documents of this kind, {62570EE0-CFC3-11D1-B431-00C0F0111BC5} in the byte order of a
/// document, written into every document and checked when one is read.
constexpr guint8 c_ClassId[16] = {0xE0, 0x0E, 0x57, 0x62, 0xC3, 0xCF, 0xD1, 0x11,
                                  0xB4, 0x31, 0x00, 0xC0, 0xF0, 0x11, 0x1B, 0xC5};
/// The class that earlier versions wrote; their documents are still read.
constexpr guint8 c_EarlierClassId[16] = {0x4b, 0x65, 0x6c, 0x43, 0x46, 0x53, 0x01, 0x00,
                                         0x8a, 0x3d, 0x52, 0x17, 0x6e, 0x90, 0x2c, 0x01};
constexpr std::size_t c_MaxNameLength = 31;
const char* const c_DataStream = "DATA";

/// A stream of the document, read from memory, that names itself as the document's file and the stream's name, so
/// that an error in its data says where the data came from.
class DocumentStreamBuff : public MemoInpStreamBuff {
public:
    DocumentStreamBuff(const std::vector<char>& bytes, SharedStr name)
        : MemoInpStreamBuff(bytes.data(), bytes.data() + bytes.size()), m_Name(std::move(name)) {}
    WeakStr FileName() const override { return m_Name; }

private:
    SharedStr m_Name;
};

/// The storage error of an operation on the document, with what the compound-file library said went wrong, when it
/// said something: a damaged or cut-short file, one that is no compound document, one that cannot be opened. Frees
/// the error.
[[noreturn]] void throwDocumentError(const char* operation, const char* name, GError* error) {
    std::string reason = error && error->message ? error->message : "";
    if (error)
        g_error_free(error);
    const std::string subject = mySSPrintF("%s(%s)", operation, name).c_str();
    if (reason.empty())
        throwStorageError(ASM_GenericError, subject.c_str());
    KelException::throwMsg("Storage Exception %s: %s", subject, reason);
}

void InitGsf() {
    static const bool s_Done = [] {
        gsf_init();
        return true;
    }();
    (void)s_Done;
}

/// Releases a GObject at the end of the scope.
template <typename T>
struct GRef {
    T* m_Object = nullptr;
    explicit GRef(T* object) : m_Object(object) {}
    ~GRef() {
        if (m_Object)
            g_object_unref(m_Object);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

/// Reads the data streams below the storage; none can hold more bytes than the whole document. A storage without a
/// name, in which earlier versions kept the holder's own stream, reads as the root.
template <typename Streams>
void ReadStorage(GsfInfile* storage, const std::string& path, Streams& streams, WeakStr fileName,
                 gsf_off_t documentSize) {
    for (int i = 0, n = gsf_infile_num_children(storage); i < n; ++i) {
        const char* name = gsf_infile_name_by_index(storage, i);
        GRef<GsfInput> child(gsf_infile_child_by_index(storage, i));
        if (!child.m_Object || !name)
            throwErrorF("CompoundStorageManager", "%s: a part of the document cannot be read", fileName);
        if (GSF_IS_INFILE(child.m_Object) && gsf_infile_num_children(GSF_INFILE(child.m_Object)) >= 0) {
            ReadStorage(GSF_INFILE(child.m_Object), path.empty() ? name : path + "/" + name, streams, fileName,
                        documentSize);
            continue;
        }
        if (std::strcmp(name, c_DataStream) != 0)
            continue;
        gsf_off_t size = gsf_input_size(child.m_Object);
        if (size < 0 || size >= (gsf_off_t(1) << 32) || size > documentSize)
            throwErrorF("CompoundStorageManager", "%s: stream %s claims more bytes than the document holds", fileName,
                        path);
        std::vector<char>& bytes = streams[path];
        bytes.resize(std::size_t(size));
        if (size && !gsf_input_read(child.m_Object, std::size_t(size), reinterpret_cast<guint8*>(bytes.data())))
            throwErrorF("CompoundStorageManager", "%s: stream %s cannot be read", fileName, path);
    }
}

/// The folders of a path, separated by '/'; none for the empty path of the holder's own stream, whose "DATA" lies in
/// the root.
std::vector<std::string> PathSegments(const std::string& path) {
    std::vector<std::string> segments;
    if (path.empty())
        return segments;
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        segments.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return segments;
}

/// Writes streams into the storages of a document, given storage by storage (CompoundStorageManager::PathOrder), so
/// that every storage comes before the storages inside it; an open storage is closed when the next path leaves it.
class StorageTreeWriter {
public:
    StorageTreeWriter(GsfOutfile* document, const char* name) : m_Document(document), m_Name(name) {}
    ~StorageTreeWriter() { Close(); }
    StorageTreeWriter(const StorageTreeWriter&) = delete;
    StorageTreeWriter& operator=(const StorageTreeWriter&) = delete;

    /// Writes the stream of the storage at path; false when a write failed.
    bool Write(const std::string& path, const std::vector<char>& bytes) {
        const std::vector<std::string> segments = PathSegments(path);
        std::size_t common = 0;
        while (common < m_Open.size() && common < segments.size() && m_Open[common].first == segments[common])
            ++common;
        bool ok = CloseTo(common);
        for (std::size_t s = common; s != segments.size(); ++s) {
            GsfOutfile* parent = s ? m_Open.back().second : m_Document;
            GsfOutput* child = gsf_outfile_new_child(parent, segments[s].c_str(), TRUE);
            if (!child)
                throwStorageError(ASM_GenericError, mySSPrintF("OpenSubStorage(%s)", m_Name).c_str());
            m_Open.emplace_back(segments[s], GSF_OUTFILE(child));
        }
        GsfOutfile* storage = m_Open.empty() ? m_Document : m_Open.back().second;
        GsfOutput* stream = gsf_outfile_new_child(storage, c_DataStream, FALSE);
        ok = stream &&
             (bytes.empty() || gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()))) &&
             ok;
        if (stream) {
            ok = gsf_output_close(stream) && ok;
            g_object_unref(stream);
        }
        return ok;
    }
    /// Closes every open storage; false when one did not close.
    bool Close() { return CloseTo(0); }

private:
    bool CloseTo(std::size_t depth) {
        bool ok = true;
        while (m_Open.size() > depth) {
            ok = gsf_output_close(GSF_OUTPUT(m_Open.back().second)) && ok;
            g_object_unref(m_Open.back().second);
            m_Open.pop_back();
        }
        return ok;
    }

    GsfOutfile* m_Document;
    const char* m_Name; ///< the document, for errors
    std::vector<std::pair<std::string, GsfOutfile*>> m_Open;
};

} // namespace

bool CompoundStorageManager::PathOrder::operator()(const std::string& a, const std::string& b) const {
    // The separator counts as lower than every character of a name.
    const auto rank = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

std::string CompoundStorageManager::Key(const char* streamName) {
    while (*streamName == '/')
        ++streamName;
    return streamName;
}

std::string CompoundStorageManager::CheckedKey(const char* streamName) const {
    std::string key = Key(streamName);
    for (const std::string& name : PathSegments(key))
        if (name.size() > c_MaxNameLength)
            throwErrorF("CompoundStorageManager",
                        "Compound file %s: name of storage '%s' is longer than the allowed 31 chars", GetName(), name);
    return key;
}

void CompoundStorageManager::Load() const {
    if (m_Loaded)
        return;
    InitGsf();
    m_Streams.clear();
    SharedStr working = ConvertKelFileName(GetWorkingFileName(StorageWriters(), GetNameStr(), FCM_ReadOnly));
    if (IsFileOrDirAccessible(working)) {
        GError* error = nullptr;
        GRef<GsfInput> input(gsf_input_stdio_new(working.c_str(), &error));
        GRef<GsfInfile> document(input.m_Object ? gsf_infile_msole_new(input.m_Object, &error) : nullptr);
        if (!document.m_Object)
            throwDocumentError("OpenStorage", GetName(), error);
        if (error)
            g_error_free(error);
        guint8 id[16] = {};
        if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(document.m_Object), id) ||
            (std::memcmp(id, c_ClassId, sizeof id) != 0 && std::memcmp(id, c_EarlierClassId, sizeof id) != 0))
            throwStorageError(ASM_GenericError, mySSPrintF("OpenStorage(%s)", GetName()).c_str());
        ReadStorage(document.m_Object, std::string(), m_Streams, GetNameStr(), gsf_input_size(input.m_Object));
    }
    m_Loaded = true;
    m_Changed = false;
}

void CompoundStorageManager::Save() const {
    InitGsf();
    FileOut out(GetNameStr(), StorageWriters());
    SharedStr part = out.HandOver();
    {
        GError* error = nullptr;
        GRef<GsfOutput> sink(gsf_output_stdio_new(part.c_str(), &error));
        if (!sink.m_Object)
            throwDocumentError("CreateNewFile", GetName(), error);
        if (error)
            g_error_free(error);
        GRef<GsfOutfile> document(gsf_outfile_msole_new(sink.m_Object));
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(document.m_Object), c_ClassId);
        StorageTreeWriter writer(document.m_Object, GetName());
        bool ok = true;
        for (auto stream = m_Streams.begin(); ok && stream != m_Streams.end(); ++stream)
            ok = writer.Write(stream->first, stream->second);
        ok = writer.Close() && ok;
        ok = gsf_output_close(GSF_OUTPUT(document.m_Object)) && ok;
        if (!ok)
            throwStorageError(ASM_WriteFault, mySSPrintF("WriteBytes(%s)", GetName()).c_str());
    }
    out.CommitHandedOver();
    m_Changed = false;
}

void CompoundStorageManager::DoOpenStorage(const TreeItem*, bool) const {
    Load();
}

void CompoundStorageManager::DoCloseStorage(bool commit) const {
    if (commit && m_Changed)
        Save();
    m_Loaded = false;
    m_Streams.clear();
}

std::unique_ptr<OutStreamBuff> CompoundStorageManager::DoOpenOutStream(const TreeItem*, const char* streamName,
                                                                       const AbstrDataItem*, std::uint32_t) {
    reportF(SeverityTypeID::ST_MajorTrace, "Write cfs(%s,%s)", GetName(), streamName);
    std::string key = CheckedKey(streamName);
    Load();
    std::vector<char>& bytes = m_Streams[key];
    bytes.clear();
    m_Changed = true;
    return std::make_unique<ExternalVectorOutStreamBuff>(bytes);
}

std::unique_ptr<InpStreamBuff> CompoundStorageManager::DoOpenInpStream(const TreeItem*, const char* streamName) const {
    reportF(SeverityTypeID::ST_MajorTrace, "Read  cfs(%s,%s)", GetName(), streamName);
    const std::string key = CheckedKey(streamName);
    Load();
    auto found = m_Streams.find(key);
    if (found == m_Streams.end())
        return nullptr;
    return std::make_unique<DocumentStreamBuff>(found->second, mySSPrintF("%s(%s)", GetName(), streamName));
}

void CompoundStorageManager::DropStream(const TreeItem*, const char* relativeName) {
    Load();
    if (m_Streams.erase(Key(relativeName)))
        m_Changed = true;
}

} // namespace kel
