#include "tree/storage/PropWriters.h"

#include "core/markup/OutStreamXml.h"
#include "core/platform/FileSystem.h"
#include "core/platform/IniFile.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/SafeFileWriter.h"

namespace kel {

void IniPropWriter::WriteKey(const char* name, const char* value) {
    // The key comes in by a rename of a new version, which the file's own protection does not stop.
    GetWritePermission(m_FileName);
    SetConfigKeyString(m_FileName, m_Section.c_str(), name, value);
}

namespace {

/// Deletes an element or a writer whose closing text may fail to reach a full disk: the text is dropped all the
/// same. (A reset would end the program on that error.)
template <typename T>
void DeleteQuietly(std::unique_ptr<T>& owned) {
    try {
        delete owned.release();
    } catch (...) {
    }
}

} // namespace

XmlPropWriter::XmlPropWriter(WeakStr fileName) : m_Writers(std::make_unique<SafeFileWriterArray>()) {
    // Also a new file comes in by the commit, so that a failed write never removes a file that another process
    // made meanwhile; the buffer then writes the working file and names the file in its errors.
    m_Writers->OpenOrCreate(fileName.c_str(), FCM_CreateAlways, true);
    m_File = std::make_unique<FileOutStreamBuff>(fileName, m_Writers.get(), true);
    m_Xml = std::make_unique<OutStream_XML>(m_File.get(), "TarkelMetaInfo");
}

// Unfinished, as when an error unwinds: what was written so far is no file of facts, and the previous one stays.
XmlPropWriter::~XmlPropWriter() {
    DeleteQuietly(m_Section);
    DeleteQuietly(m_Xml);
    // The file closes next, and then its writers discard the working file.
}

void XmlPropWriter::Finish() {
    CloseSection();
    // The root element closes as its writer goes; a reset would not let the error of a full disk pass.
    delete m_Xml.release();
    m_File->Close();
    m_Writers->Commit();
}

void XmlPropWriter::OpenSection(const char* name) {
    CloseSection();
    m_SectionName = SharedStr(name);
    m_Section = std::make_unique<XML_OutElement>(*m_Xml, m_SectionName.c_str());
}

void XmlPropWriter::CloseSection() {
    if (m_Section) {
        m_Section->Close();
        m_Section.reset();
    }
}

void XmlPropWriter::WriteKey(const char* name, const char* value) {
    XML_OutElement key(*m_Xml, name);
    m_Xml->WriteValue(value);
}

} // namespace kel
