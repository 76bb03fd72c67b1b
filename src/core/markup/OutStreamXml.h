// The XML and HTML writers; they share every operation and differ in their start and their indentation.
#pragma once

#include "core/markup/OutStreamBase.h"

namespace kel {

/// Escapes text and attributes: the characters of the entity table as entities, valid UTF-8 sequences as numeric
/// character references and every other byte as it is, so that the "windows-1252" declaration holds. A line end
/// is "<BR/>" and a line break in text, and "&#10;" inside an attribute.
class OutStream_XmlBase : public OutStreamBase {
public:
    ~OutStream_XmlBase() noexcept(false) override;

    void WriteName(XML_OutElement& element, const char* name) override;
    void DumpSubTagDelim() override;
    void WriteValue(const char* text) override;
    void WriteValueN(const char* text, unsigned int n, const char* suffix) override;
    void WriteAttr(const char* name, unsigned int value) override;
    void WriteAttr(const char* name, bool value) override;
    void WriteAttr(const char* name, const char* value) override;
    void WriteInclude(const char* file) override;
    void DumpSubTag(const char* name, const char* value) override;

protected:
    OutStream_XmlBase(OutStreamBuff* buffer, bool indent);
    /// Opens the document element, whose content is not indented under it; nothing for an empty tag.
    void OpenRoot(const char* tag, const char* name);

    void OpenTag(const char* tag) override;
    void CloseTag(const char* tag) override;
    void AttrDelim() override;
    void CloseAttrList() override;

private:
    enum class EscapeMode { Text, Attribute };
    void WriteEscaped(const char* begin, const char* end, EscapeMode mode);
    /// Writes the start of an attribute up to its opening quote; false when no start tag is open to take it.
    bool BeginAttr(const char* name);

    std::unique_ptr<XML_OutElement> m_Root;
    int m_UncaughtAtStart;
};

/// Writes the declaration line and, for a non-empty name, the document element "DocType" with that name.
class OutStream_XML : public OutStream_XmlBase {
public:
    OutStream_XML(OutStreamBuff* buffer, const char* name);
    SyntaxType GetSyntaxType() const override { return SyntaxType::XML; }
};

/// No declaration; a non-empty root tag opens a document element of that tag. No indentation.
class OutStream_HTM : public OutStream_XmlBase {
public:
    OutStream_HTM(OutStreamBuff* buffer, const char* rootTag);
    SyntaxType GetSyntaxType() const override { return SyntaxType::HTM; }
};

} // namespace kel
