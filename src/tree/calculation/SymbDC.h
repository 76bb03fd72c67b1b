// The controller of a reference to an item by name: the named item is the result.
#pragma once

#include "tree/calculation/DataController.h"

namespace kel {

/// A controller whose result is an existing item, not a new one.
class IndirectDC : public DataController {
public:
    bool IsIndirect() const override { return true; }

protected:
    using DataController::DataController;
};

/// A symbol, and the form SourceDescr applied to a symbol.
class SymbDC final : public IndirectDC {
public:
    /// `key` is the whole expression, `symbol` the name it refers to.
    SymbDC(LispPtr key, LispPtr symbol);

    /// The item of that name, found from the session's root; updated and prepared when `mustCalc`, and null
    /// while it is not ready. Throws "Cannot find Item %s" when there is none.
    TreeItem* CalcResult(bool mustCalc) const override;
    bool IsSymbolRef() const override { return true; }
    TokenID GetItemName() const { return m_Name; }
    const Class* GetDynamicClass() const override;

private:
    TokenID m_Name;
};

} // namespace kel
