// Writers of the small files of facts that a configuration asks to be written beside stored data: sections of keys
// with text values, as an INI file or as an XML file.
#pragma once

#include "core/text/SharedStr.h"

#include <memory>

namespace kel {

class FileOutStreamBuff;
class OutStream_XML;
class XML_OutElement;

class AbstrPropWriter {
public:
    virtual ~AbstrPropWriter() = default;
    virtual void OpenSection(const char* name) = 0;
    virtual void CloseSection() {}
    virtual void WriteKey(const char* name, const char* value) = 0;
};

/// Writes each key into its section of an INI file; the file's other sections and keys stay, a key's earlier value
/// is replaced. A section without keys leaves no trace.
class IniPropWriter : public AbstrPropWriter {
public:
    explicit IniPropWriter(WeakStr fileName) : m_FileName(fileName) {}
    void OpenSection(const char* name) override { m_Section = SharedStr(name); }
    void WriteKey(const char* name, const char* value) override;

private:
    SharedStr m_FileName;
    SharedStr m_Section;
};

/// Writes `<DocType name="TarkelMetaInfo">` with one element per section holding one element per key, whose content
/// is the value. The file is complete when the writer is destroyed.
class XmlPropWriter : public AbstrPropWriter {
public:
    explicit XmlPropWriter(WeakStr fileName);
    ~XmlPropWriter() override;
    void OpenSection(const char* name) override;
    void CloseSection() override;
    void WriteKey(const char* name, const char* value) override;

private:
    std::unique_ptr<FileOutStreamBuff> m_File;
    std::unique_ptr<OutStream_XML> m_Xml;
    SharedStr m_SectionName; ///< the open element's tag, which the element does not copy
    std::unique_ptr<XML_OutElement> m_Section;
};

} // namespace kel
