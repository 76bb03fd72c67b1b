// The factory of calculators that the operator library installs into the tree: it makes expression calculators
// from rule texts and shares them per holder, text and role.
#pragma once

#include "tree/calculation/AbstrCalculator.h"

#include <cstddef>

namespace kel {

class ExprCalculator;

class CalcFactory final : public AcConstructor {
public:
    /// The live calculator of (holder, text, role), or a new one; null for an empty text. Texts are compared
    /// exactly, so texts that differ in letter case get calculators of their own.
    AbstrCalculator* CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) override;
    /// A calculator that stands for the session's shared controller of the expression.
    AbstrCalculator* CreateFromLispRef(const TreeItem* holder, LispPtr expression) override;
    /// The data-block calculator of the source for another item, sharing the block text.
    AbstrCalculator* CopyDataBlockTask(AbstrDataItem* target, const AbstrCalculator* source) override;
    /// A data-block calculator of the target for a block text, as a script gives one.
    AbstrCalculator* CreateDataBlockTask(AbstrDataItem* target, WeakStr blockText, std::uint32_t valueCount) override;
    /// The expression after one application of the top-level rewrite rules.
    LispRef RewriteLisp(LispPtr expression) override;

    /// The number of expression calculators alive in the table; 0 when the table does not exist.
    static std::size_t GetNrLiveCalculators();

private:
    friend class ExprCalculator;
    static void Forget(const ExprCalculator* calc);
};

} // namespace kel
