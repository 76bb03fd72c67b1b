#include "operators/calculator/CalcFactory.h"

#include "core/objects/FlatHashMap.h"
#include "operators/calculator/ExprCalculator.h"
#include "syntax/DataBlockTask.h"
#include "syntax/RewriteExpr.h"
#include "tree/calculation/DataController.h"
#include "tree/items/TreeItem.h"

#include <memory>
#include <string_view>

namespace kel {

namespace {

/// The key keeps its hash: the table grows and probes without reading the texts, which lie elsewhere in memory,
/// and a lookup reads a text only where holder, role and hash all match.
struct CalcKey {
    CalcKey(const TreeItem* holder, std::string_view text, CalcRole role)
        : holder(holder), text(text), role(role), hash(HashOf(holder, text, role)) {}
    CalcKey() = default;

    const TreeItem* holder = nullptr;
    std::string_view text; // the calculator's own text, which lives as long as its entry
    CalcRole role{};
    std::size_t hash = 0;

    bool operator==(const CalcKey& other) const {
        return hash == other.hash && holder == other.holder && role == other.role && text == other.text;
    }

    static std::size_t HashOf(const TreeItem* holder, std::string_view text, CalcRole role) noexcept {
        std::size_t h = std::hash<std::string_view>()(text);
        h = h * 1000003 ^ std::hash<const void*>()(holder);
        return h * 31 + std::size_t(role);
    }
};

struct CalcKeyHash {
    std::size_t operator()(const CalcKey& key) const noexcept { return key.hash; }
};

using CalcTable = FlatHashMap<CalcKey, ExprCalculator*, CalcKeyHash>;

/// Made on first use and deleted when its last entry goes. Calculators are made and destroyed by the thread that
/// drives calculation only.
std::unique_ptr<CalcTable> s_Table;

} // namespace

AbstrCalculator* CalcFactory::CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) {
    if (text.empty())
        return nullptr;
    const CalcKey key(holder, text.view(), role);
    if (s_Table)
        if (ExprCalculator* const* found = s_Table->find(key))
            return *found;
    // Not counted yet: the caller takes the first reference.
    auto* made = new ExprCalculator(holder, text, role);
    if (!s_Table)
        s_Table = std::make_unique<CalcTable>();
    // The making may have entered a calculator of the same key (a rule that reaches itself); the first one stays.
    CalcKey stays = key;
    stays.text = made->GetTextView(); // the same characters, so the same hash
    auto [stored, inserted] = s_Table->insert(stays, made);
    if (!inserted) {
        SharedPtr<ExprCalculator> dropped(made);
        return *stored;
    }
    return made;
}

void CalcFactory::Forget(const ExprCalculator* calc, const TreeItem* holder, WeakStr text, CalcRole role) {
    if (!s_Table)
        return;
    const CalcKey key(holder, text.view(), role);
    ExprCalculator* const* found = s_Table->find(key);
    if (!found || *found != calc)
        return;
    s_Table->erase(key);
    if (s_Table->empty())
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
