// Writers of the small files of facts that a configuration asks to be written beside stored data: sections of keys
// with text values, as an INI file or as an XML file.
#pragma once

#include "core/text/SharedStr.h"

#include <memory>

namespace kel {

class FileOutStreamBuff;
class OutStream_XML;
class SafeFileWriterArray;
class XML_OutElement;

class AbstrPropWriter {
public:
    virtual ~AbstrPropWriter() = default;
    virtual void OpenSection(const char* name) = 0;
    virtual void CloseSection() {}
    virtual void WriteKey(const char* name, const char* value) = 0;
    /// Completes the file after the last key; errors of the file pass to the caller. A writer destroyed without
    /// it, as an error unwinds, leaves the file as it was before.
    virtual void Finish() {}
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
/// is the value. The text goes to a working file, which takes the place of the file at Finish, once it is whole: a
/// write that fails (a full disk, say) fails the caller and leaves the previous file as it was.
class XmlPropWriter : public AbstrPropWriter {
public:
    explicit XmlPropWriter(WeakStr fileName);
    ~XmlPropWriter() override;
    void OpenSection(const char* name) override;
    void CloseSection() override;
    void WriteKey(const char* name, const char* value) override;
    void Finish() override;

private:
    std::unique_ptr<SafeFileWriterArray> m_Writers;
    std::unique_ptr<FileOutStreamBuff> m_File;
    std::unique_ptr<OutStream_XML> m_Xml;
    SharedStr m_SectionName; ///< the open element's tag, which the element does not copy
    std::unique_ptr<XML_OutElement> m_Section;
};

} // namespace kel
