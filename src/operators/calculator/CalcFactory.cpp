#include "operators/calculator/CalcFactory.h"

#include "core/objects/FlatHashMap.h"
#include "operators/calculator/ExprCalculator.h"
#include "syntax/DataBlockTask.h"
#include "syntax/ExprGrammar.h"
#include "syntax/RewriteExpr.h"
#include "tree/calculation/DataController.h"
#include "tree/items/TreeItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kel {

namespace {

/// The key of (holder, text, role) from the text's RuleTextHash, which the parse of the text uses as well.
std::uint64_t HashOf(const TreeItem* holder, std::uint64_t textHash, CalcRole role) noexcept {
    std::uint64_t h = textHash * 1000003 ^ std::uint64_t(std::hash<const void*>()(holder));
    return h * 31 + std::uint64_t(role);
}

/// Whether the calculator is the one of (holder, text, role).
bool IsCalcOf(const ExprCalculator& calc, const TreeItem* holder, std::string_view text, CalcRole role) {
    return calc.GetHolder() == holder && calc.GetRole() == role && calc.GetTextView() == text;
}

/// The live calculators by holder, text and role. A slot holds only the hash of the three and the calculator,
/// which knows them: a model of many rules keeps a table that the caches hold, and a lookup reads a calculator only
/// where the hash matches.
class CalcTable {
public:
    std::size_t size() const { return m_Calcs.size(); }

    /// The calculator of the three, or the one that `make()` gives, entered under the hash, in one search: the
    /// slot that the search ended at is still in the caches when the new calculator is entered there. One whose
    /// controller is being made is passed by.
    template <typename Make>
    ExprCalculator* FindOrInsert(const TreeItem* holder, std::string_view text, CalcRole role, std::uint64_t hash,
                                 Make&& make) {
        return m_Calcs.FindOrInsert(
            hash, [&](const ExprCalculator* calc) { return IsMadeCalcOf(*calc, holder, text, role); }, make);
    }

    /// The calculator of the three other than `except`, or null.
    ExprCalculator* FindOther(const ExprCalculator* except, std::uint64_t hash) {
        const TreeItem* holder = except->GetHolder();
        const std::string_view text = except->GetTextView();
        const CalcRole role = except->GetRole();
        return m_Calcs.Find(hash, [&](const ExprCalculator* calc) {
            return calc != except && IsMadeCalcOf(*calc, holder, text, role);
        });
    }

    /// Takes the calculator out; nothing when another one holds its place.
    void Erase(const ExprCalculator* calc, std::uint64_t hash) { m_Calcs.Erase(hash, calc); }

private:
    static bool IsMadeCalcOf(const ExprCalculator& calc, const TreeItem* holder, std::string_view text, CalcRole role) {
        if (!IsCalcOf(calc, holder, text, role))
            return false;
        if (!calc.IsBeingMade())
            return true;
        calc.MarkPassedBy();
        return false;
    }

    /// Up to three quarters full. A model of many rules looks up each of its texts once, nearly always in vain, at a
    /// random slot: slots of sixteen bytes that compare a calculator only where the full hash matches keep the
    /// longer runs cheap, while the smaller array misses the caches less often and grows once less.
    static constexpr unsigned c_MaxLoadPercent = 75;
    open_addressing::HashedPointerTable<ExprCalculator, c_MaxLoadPercent> m_Calcs;
};

/// Made on first use and deleted when its last entry goes. Calculators are made and destroyed by the thread that
/// drives calculation only.
std::unique_ptr<CalcTable> s_Table;

} // namespace

AbstrCalculator* CalcFactory::CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) {
    if (text.empty())
        return nullptr;
    const std::string_view view = text.view();
    const std::uint64_t textHash = RuleTextHash(view);
    const std::uint64_t hash = HashOf(holder, textHash, role);
    if (!s_Table)
        s_Table = std::make_unique<CalcTable>();
    // The calculator is entered before its controller is made: the making works out the rules that this one names,
    // and so on down a chain of rules, after which the table's slot would be read from memory again.
    ExprCalculator* made = nullptr;
    ExprCalculator* found = s_Table->FindOrInsert(holder, view, role, hash, [&] {
        made = new ExprCalculator(holder, text, textHash, role);
        made->StartMaking();
        return made;
    });
    if (found != made)
        return found;
    // Not counted yet: the caller takes the first reference.
    try {
        made->MakeDataController();
    } catch (...) {
        made->EndMaking();
        SharedPtr<ExprCalculator> dropped(made);
        throw;
    }
    // The making may have made a calculator of the same key (a rule that reaches itself), which passed this one by;
    // that one, made whole first, stays.
    if (made->EndMaking())
        if (ExprCalculator* stays = s_Table->FindOther(made, hash)) {
            SharedPtr<ExprCalculator> dropped(made);
            return stays;
        }
    return made;
}

void CalcFactory::Forget(const ExprCalculator* calc) {
    if (!s_Table)
        return;
    s_Table->Erase(calc, HashOf(calc->GetHolder(), calc->GetTextHash(), calc->GetRole()));
    if (s_Table->size() == 0)
        s_Table.reset();
}

std::size_t CalcFactory::GetNrLiveCalculators() {
    return s_Table ? s_Table->size() : 0;
}

AbstrCalculator* CalcFactory::CreateFromLispRef(const TreeItem* holder, LispPtr expression) {
    SharedPtr<DataController> controller = DataController::GetDataController(expression);
    return new DC_Ptr(holder, CalcRole::Other, controller.get());
}

AbstrCalculator* CalcFactory::CopyDataBlockTask(AbstrDataItem* target, const AbstrCalculator* source) {
    const auto* block = dynamic_cast<const DataBlockTask*>(source);
    if (!block)
        source->GetHolder()->throwItemError("Cannot copy a calculation rule as a data block: it is not one");
    return new DataBlockTask(target, *block);
}

AbstrCalculator* CalcFactory::CreateDataBlockTask(AbstrDataItem* target, WeakStr blockText, std::uint32_t valueCount) {
    return new DataBlockTask(target, blockText.begin(), blockText.end(), valueCount);
}

LispRef CalcFactory::RewriteLisp(LispPtr expression) {
    return RewriteExprTop(expression);
}

} // namespace kel
