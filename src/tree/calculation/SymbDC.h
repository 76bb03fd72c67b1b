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

/// While an item's integrity check is evaluated on this thread, a reference to that item takes its values as they
/// are: they are ready before the check starts, and the update that would bring the item further is the one that
/// runs the check. Scopes nest, one per check.
class IntegrityCheckScope {
public:
    explicit IntegrityCheckScope(const TreeItem* checked);
    ~IntegrityCheckScope();
    IntegrityCheckScope(const IntegrityCheckScope&) = delete;
    IntegrityCheckScope& operator=(const IntegrityCheckScope&) = delete;

    /// Whether the item's own check is being evaluated on this thread.
    static bool IsChecking(const TreeItem* item);

private:
    const TreeItem* m_Checked;
    IntegrityCheckScope* m_Outer;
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
    bool FoundItemLeftTree() const override;
    TokenID GetItemName() const { return m_Name; }
    const Class* GetDynamicClass() const override;

protected:
    /// The named item takes the interest; the reference holds its suppliers only while CalcResult brings the item up
    /// to date, as it derives nothing of its own.
    void StartInterest() const override;
    /// The item of the tree through whose result the named item was found, when it was.
    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;
    /// An item found in a result is looked up again: the carrier's next result may hold another one.
    void DoInvalidate() const override;

private:
    TokenID m_Name;
    /// For a name that leads into the result of an item's rule (as "S/nr_OrgEntity" into the unit that S's subset
    /// made), the last item of the tree along the name; null for a name of an item of the tree itself.
    mutable SharedPtr<const TreeItem> m_Carrier;
};

} // namespace kel
