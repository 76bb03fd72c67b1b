#include "operators/calculator/CalcFactory.h"

#include "core/objects/FlatHashMap.h"
#include "operators/calculator/ExprCalculator.h"
#include "syntax/DataBlockTask.h"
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

std::uint64_t HashOf(const TreeItem* holder, std::string_view text, CalcRole role) noexcept {
    std::size_t h = std::hash<std::string_view>()(text);
    h = h * 1000003 ^ std::hash<const void*>()(holder);
    return h * 31 + std::size_t(role);
}

/// Whether the calculator is the one of (holder, text, role).
bool IsCalcOf(const ExprCalculator& calc, const TreeItem* holder, std::string_view text, CalcRole role) {
    return calc.GetHolder() == holder && calc.GetRole() == role && calc.GetTextView() == text;
}

/// The live calculators by holder, text and role. A slot holds only the hash of the three and the calculator,
/// which knows them: a model of many rules keeps a table that the caches hold, and a lookup reads a calculator only
/// where the hash matches. Open addressing with linear probing, at most half full.
class CalcTable {
public:
    std::size_t size() const { return m_Size; }

    ExprCalculator* Find(const TreeItem* holder, std::string_view text, CalcRole role, std::uint64_t hash) const {
        if (m_Slots.empty())
            return nullptr;
        for (std::size_t pos = Home(hash); m_Slots[pos].calc; pos = Next(pos))
            if (m_Slots[pos].hash == hash && IsCalcOf(*m_Slots[pos].calc, holder, text, role))
                return m_Slots[pos].calc;
        return nullptr;
    }

    /// Enters the calculator under the hash of its holder, text and role, unless one of the same three is there;
    /// answers the one that stays.
    ExprCalculator* Insert(ExprCalculator* calc, std::uint64_t hash) {
        if (ExprCalculator* found = Find(calc->GetHolder(), calc->GetTextView(), calc->GetRole(), hash))
            return found;
        if (2 * (m_Size + 1) > m_Slots.size())
            open_addressing::Grow(
                m_Slots, m_Shift,
                [](const Slot& slot, unsigned shift) { return open_addressing::Home(slot.hash, shift); }, IsEmpty);
        std::size_t pos = Home(hash);
        while (m_Slots[pos].calc)
            pos = Next(pos);
        m_Slots[pos] = Slot{hash, calc};
        ++m_Size;
        return calc;
    }

    /// Takes the calculator out; nothing when another one holds its place.
    void Erase(const ExprCalculator* calc, std::uint64_t hash) {
        if (m_Slots.empty())
            return;
        std::size_t hole = Home(hash);
        while (m_Slots[hole].calc && m_Slots[hole].calc != calc)
            hole = Next(hole);
        if (!m_Slots[hole].calc)
            return;
        if (--m_Size == 0) {
            std::vector<Slot>().swap(m_Slots);
            m_Shift = open_addressing::c_NoSlotsShift;
            return;
        }
        open_addressing::CloseGap(
            m_Slots, hole, [this](const Slot& slot) { return Home(slot.hash); }, IsEmpty);
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        ExprCalculator* calc = nullptr;
    };
    static bool IsEmpty(const Slot& slot) { return !slot.calc; }
    std::size_t Home(std::uint64_t hash) const { return open_addressing::Home(hash, m_Shift); }
    std::size_t Next(std::size_t pos) const { return (pos + 1) & (m_Slots.size() - 1); }

    std::vector<Slot> m_Slots; ///< a power of two long; empty while the table has no entries
    std::size_t m_Size = 0;
    unsigned m_Shift = open_addressing::c_NoSlotsShift;
};

/// Made on first use and deleted when its last entry goes. Calculators are made and destroyed by the thread that
/// drives calculation only.
std::unique_ptr<CalcTable> s_Table;

} // namespace

AbstrCalculator* CalcFactory::CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) {
    if (text.empty())
        return nullptr;
    const std::uint64_t hash = HashOf(holder, text.view(), role);
    if (s_Table)
        if (ExprCalculator* found = s_Table->Find(holder, text.view(), role, hash))
            return found;
    // Not counted yet: the caller takes the first reference.
    auto* made = new ExprCalculator(holder, text, role);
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

void CalcFactory::Forget(const ExprCalculator* calc, const TreeItem* holder, WeakStr text, CalcRole role) {
    if (!s_Table)
        return;
    s_Table->Erase(calc, HashOf(holder, text.view(), role));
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

LispRef CalcFactory::RewriteLisp(LispPtr expression) {
    return RewriteExprTop(expression);
}

} // namespace kel
