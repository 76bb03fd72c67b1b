#include "tree/storage/PropWriters.h"

#include "core/markup/OutStreamXml.h"
#include "core/platform/IniFile.h"
#include "core/streams/FileBuffers.h"

namespace kel {

void IniPropWriter::WriteKey(const char* name, const char* value) {
    SetConfigKeyString(m_FileName, m_Section.c_str(), name, value);
}

XmlPropWriter::XmlPropWriter(WeakStr fileName)
    : m_File(std::make_unique<FileOutStreamBuff>(fileName, nullptr, true)),
      m_Xml(std::make_unique<OutStream_XML>(m_File.get(), "TarkelMetaInfo")) {}

// The members go in reverse order: the open section, the root element, then the file.
XmlPropWriter::~XmlPropWriter() = default;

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
