// The writer of the configuration-script syntax.
#pragma once

#include "core/markup/OutStreamBase.h"

namespace kel {

/// Writes elements as `tag name(attr,...)`, sub-tags as `Name = "value"` after ":" and ",", sub-items between
/// braces and ";" after each item. Nothing is escaped; only the values of sub-tags are quoted.
class OutStream_KEL : public OutStreamBase {
public:
    explicit OutStream_KEL(OutStreamBuff* buffer);

    void WriteName(XML_OutElement& element, const char* name) override;
    void BeginSubItems() override;
    void ItemEnd() override;
    void EndSubItems() override;
    void DumpSubTagDelim() override;
    void WriteValue(const char* text) override;
    void WriteValueN(const char* text, unsigned int n, const char* suffix) override;
    void WriteAttr(const char* name, unsigned int value) override;
    void WriteAttr(const char* name, bool value) override;
    void WriteAttr(const char* name, const char* value) override;
    void WriteInclude(const char* file) override;
    SyntaxType GetSyntaxType() const override { return SyntaxType::KEL; }
    void DumpSubTag(const char* name, const char* value) override;

protected:
    void OpenTag(const char* tag) override;
    void CloseTag(const char* tag) override;
    void AttrDelim() override;
    void CloseAttrList() override;

private:
    /// Writes a brace on a line of its own, one level out.
    void WriteBrace(const char* brace);
};

} // namespace kel
