// The builder of the item tree: the actions of the configuration grammar, which make an item for each heading and
// give it its properties, storage, namespaces, range, data block and sub-items.
#pragma once

#include "syntax/ConfigActions.h"

#include "core/objects/SharedPtr.h"
#include "tree/items/TreeItem.h"

#include <vector>

namespace kel {

class ValueClass;

/// One production per file or text. An included file gets its own, whose context is the including item.
class ConfigProd final : public ConfigActions {
public:
    /// The context, when given, is the item below which the text's statement is made.
    explicit ConfigProd(TreeItem* context);
    /// A parse that was not marked done leaves its partial tree to automatic deletion.
    ~ConfigProd() override;

    /// Called by the parse driver when the parse returned normally.
    void SetDone() { m_Done = true; }
    /// The item defined last, or the item whose block was closed last: the result after a complete parse.
    TreeItem* GetCurrentItem() const { return m_CurrentItem.get(); }

    // The grammar's events.
    void ValueType(TokenID name) override;
    void ItemBegin(const ItemHeading& heading) override;
    void Property(TokenID name, WeakStr text) override;
    void Storage(TokenID type, TokenID fileName) override;
    void Using(TokenID path) override;
    void UnitRange() override;
    void DataBlock(CharPtrRange text, std::uint32_t valueCount) override;
    void BlockStart() override;
    void BlockEnd() override;
    void ItemEnd() override {}
    void Include(TokenID fileName) override;

    /// Raises the message in category "Semantic", followed by the source name of the innermost item.
    [[noreturn]] void ThrowError(WeakStr message) override;

private:
    void CreateHeadingItem(const ItemHeading& heading);
    TreeItem* InnermostItem() const;

    SharedPtr<TreeItem> m_CurrentItem;
    std::vector<SharedPtr<TreeItem>> m_OpenItems;
    /// The item that the parse reads below; it belongs to the caller, also when the parse fails.
    const TreeItem* m_Context = nullptr;
    const ValueClass* m_ValueType = nullptr;
    bool m_Done = false;
};

} // namespace kel
