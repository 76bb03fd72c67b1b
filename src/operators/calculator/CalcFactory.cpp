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

    ExprCalculator* Find(const TreeItem* holder, std::string_view text, CalcRole role, std::uint64_t hash) const {
        return m_Calcs.Find(hash, [&](const ExprCalculator* calc) { return IsCalcOf(*calc, holder, text, role); });
    }

    /// Enters the calculator under the hash of its holder, text and role, unless one of the same three is there;
    /// answers the one that stays.
    ExprCalculator* Insert(ExprCalculator* calc, std::uint64_t hash) {
        const TreeItem* holder = calc->GetHolder();
        const std::string_view text = calc->GetTextView();
        const CalcRole role = calc->GetRole();
        return m_Calcs.FindOrInsert(
            hash, [&](const ExprCalculator* other) { return IsCalcOf(*other, holder, text, role); },
            [calc] { return calc; });
    }

    /// Takes the calculator out; nothing when another one holds its place.
    void Erase(const ExprCalculator* calc, std::uint64_t hash) { m_Calcs.Erase(hash, calc); }

private:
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
    const std::uint64_t textHash = RuleTextHash(text.view());
    const std::uint64_t hash = HashOf(holder, textHash, role);
    if (s_Table)
        if (ExprCalculator* found = s_Table->Find(holder, text.view(), role, hash))
            return found;
    // Not counted yet: the caller takes the first reference.
    auto* made = new ExprCalculator(holder, text, textHash, role);
    if (!s_Table)
        s_Table = std::make_unique<CalcTable>();
    // The making may have entered a calculator of the same key (a rule that reaches itself); the first one stays.
    ExprCalculator* stays = s_Table->Insert(made, hash);
    if (stays != made) {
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
