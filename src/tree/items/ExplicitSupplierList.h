// The items that a modeller names as further suppliers of an item.
#pragma once

#include "core/objects/SharedPtr.h"
#include "core/text/SharedStr.h"

#include <vector>

namespace kel {

class TreeItem;

/// The text of the ExplicitSuppliers property and the items it names, resolved on first use after a change.
class ExplicitSupplierList {
public:
    /// Sets the text; the resolved list becomes stale.
    void SetText(WeakStr text);
    const SharedStr& GetText() const { return m_Text; }
    /// Drops the resolved list; the next use resolves again.
    void Forget();
    bool IsStale() const { return m_Stale; }
    /// Looks up each ';'-separated name from the parent of `item`. Raises an error for a root and for a name that
    /// is found nowhere; the list then stays stale.
    void Resolve(const TreeItem* item);

    unsigned size() const { return unsigned(m_Items.size()); }
    const TreeItem* operator[](unsigned i) const { return m_Items[i].get(); }

private:
    SharedStr m_Text;
    std::vector<SharedPtr<const TreeItem>> m_Items;
    bool m_Stale = true;
};

} // namespace kel
