// Reading a configuration given as XML into the item tree.
#pragma once

#include "core/markup/XmlParser.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <vector>

namespace kel {

class TreeItem;

/// What the reader leaves to the configuration loader: the inclusion of another configuration file and the data
/// blocks, whose syntax the loader owns.
class XmlTreeActions {
public:
    virtual ~XmlTreeActions() = default;
    /// Reads the named file below the context item and answers the item it made; raises on failure.
    virtual TreeItem* Include(TreeItem* context, WeakStr fileName) = 0;
    /// Gives the item the values of a data block, the text of a "DATA" element.
    virtual void DataBlock(TreeItem* item, WeakStr text) = 0;
};

/// Makes an item for each element whose tag names a meta class, below the item of the enclosing element; its
/// attributes set the item's properties, and an element that is no meta class sets the property of that name of
/// the enclosing item from its text. "xinclude:include" and "DATA" go to the actions; without actions they are
/// unknown elements.
class XmlTreeParser : public XmlParser {
public:
    /// Reads and checks the header.
    explicit XmlTreeParser(InpStreamBuff* buffer, XmlTreeActions* actions = nullptr);
    ~XmlTreeParser() override;

    /// Reads the whole input below the item (null: the document makes a new configuration root). Answers the
    /// item made from the last top-level object element; null when the document made none. Errors are raised
    /// through the exported-call frame.
    TreeItem* ReadTree(TreeItem* parent);

    void OnStartElement(XmlElement& element) override;
    bool OnEndElement(XmlElement& element) override;

    TreeItem* GetCurrentItem() const { return m_CurrentItem; }
    WeakStr GetFileName() const;
    unsigned GetColumn();

private:
    [[noreturn]] void ThrowPropError(const char* message, TokenID name, const char* seenAs, const TreeItem* item);

    InpStreamBuff* m_Buffer;
    XmlTreeActions* m_Actions;
    TreeItem* m_CurrentItem = nullptr;
    TreeItem* m_LastTopItem = nullptr;
    std::vector<TreeItem*> m_MadeRoots;
    std::int32_t m_Depth = 0;
};

} // namespace kel
