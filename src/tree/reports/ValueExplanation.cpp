#include "tree/reports/ValueExplanation.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/platform/Memory.h"
#include "symbols/LispRef.h"
#include "tree/api/ValueDisplay.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/DrlType.h"
#include "tree/items/TreeItem.h"
#include "tree/reports/XML_Table.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <limits>

namespace kel {

namespace {

constexpr std::size_t c_NullIndex = std::numeric_limits<std::size_t>::max();
constexpr unsigned c_MaxWalkDepth = 10;

const AbstrUnit* UltimateUnit(const AbstrUnit* unit) {
    return unit ? static_cast<const AbstrUnit*>(unit->GetCurrUltimateItem()) : nullptr;
}

bool IsVoidUnit(const AbstrUnit* unit) {
    return !unit || unit->GetValueType()->GetValueClassID() == ValueClassID::VT_Void;
}

/// The unit's label attribute, held while values are shown; none for no unit.
const TreeItem* LabelsOf(const AbstrUnit* unit) {
    return unit ? unit->GetLabelAttr() : nullptr;
}

/// The text of the element of the domain unit at the index, as values are shown elsewhere: its label in brackets,
/// or its metric; empty without a domain.
SharedStr IndexText(const AbstrUnit* domain, std::size_t index, InterestPtr<const TreeItem>& labels) {
    if (IsVoidUnit(domain))
        return SharedStr();
    try {
        return DisplayValue(domain, index, true, labels);
    } catch (const KelException&) {
        return mySSPrintF("%d", index);
    }
}

/// The text of a value read for an entry; a value whose text cannot be made shows why.
SharedStr ValueText(const AbstrValue& value, const AbstrUnit* unit, InterestPtr<const TreeItem>& labels) {
    try {
        return DisplayValue(unit, value, true, labels);
    } catch (const KelException& error) {
        return error.GetAsText();
    }
}

/// The unit's name; a unit that a rule made has none of its own and shows the name of the unit it was made for,
/// which its full name ends with.
SharedStr UnitCaption(const AbstrUnit* unit) {
    std::string_view name = unit->GetName();
    if (name.empty()) {
        std::string_view full = unit->GetFullName().GetStr();
        name = full.substr(full.rfind('/') + 1);
    }
    return SharedStr(name);
}

void LineBreak(OutStreamBase& out) {
    XML_OutElement br(out, "BR", "", false);
}

void LinkToGeneralPage(OutStreamBase& out, const TreeItem* item) {
    XML_hRef link(out, MakeGeneralPageLink(item).c_str());
    out.WriteValueN(item->GetFullName().GetStr(), c_MaxLinkTextLength, "...");
}

/// The process-wide explanation: built for one item and element, worked on until every value is read.
struct ExplainState {
    SharedPtr<const AbstrDataItem> item;
    std::size_t index = 0;
    unsigned timeStamp = 0;
    std::vector<std::unique_ptr<AbstrCalcExplanation>> explanations;
    std::vector<InterestPtr<const Actor>> interests;
    std::vector<std::pair<const AbstrUnit*, std::size_t>> queue;
    std::size_t nextPair = 0, nextExplanation = 0;

    void Clear() {
        // What the explanation held goes in the session of its item, which may no longer be the current one.
        ItemSessionScope session(item.get());
        queue.clear();
        nextPair = nextExplanation = 0;
        explanations.clear();
        interests.clear();
        item = nullptr;
        index = 0;
        timeStamp = 0;
    }
};

ExplainState& State() {
    // Never destroyed: released while the process ends, what it holds would report to the host's message
    // callbacks, which may be gone by then. A configuration that closes, or a clear, takes it back.
    static Immortal<ExplainState> s_State;
    return s_State.get();
}

bool HasDataExplanation(const ExplainState& state, const TreeItem* item) {
    return std::any_of(state.explanations.begin(), state.explanations.end(),
                       [item](const auto& e) { return e->GetLinkItem() == item; });
}

void AddDataExplanation(ExplainState& state, const AbstrDataItem* item) {
    state.interests.emplace_back(item);
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    if (const TreeItem* labels = LabelsOf(domain))
        state.interests.emplace_back(labels);
    state.explanations.push_back(std::make_unique<DataCalcExplanation>(item));
}

/// The data items among the suppliers, through calculators, without the item's parent.
class SupplierCollector final : public ActorVisitor {
public:
    SupplierCollector(ExplainState& state, const TreeItem* item) : m_State(state), m_Parent(item->GetTreeParent()) {}

    ActorVisitState DoVisit(const Actor* actor) override {
        if (actor == m_Parent)
            return AVS_Ready;
        if (const auto* treeItem = dynamic_cast<const TreeItem*>(actor)) {
            if (treeItem->IsDataItem() && !HasDataExplanation(m_State, treeItem))
                AddDataExplanation(m_State, static_cast<const AbstrDataItem*>(treeItem));
            return AVS_Ready;
        }
        if (const auto* calculator = dynamic_cast<const AbstrCalculator*>(actor))
            return calculator->VisitSuppliers(*this);
        return AVS_Ready;
    }

private:
    ExplainState& m_State;
    const TreeItem* m_Parent;
};

/// The suppliers that are no data items, as the page lists them.
class OtherSupplierCollector final : public ActorVisitor {
public:
    OtherSupplierCollector(const TreeItem* item, bool showAll) : m_Parent(item->GetTreeParent()), m_ShowAll(showAll) {}

    ActorVisitState DoVisit(const Actor* actor) override {
        const auto* treeItem = dynamic_cast<const TreeItem*>(actor);
        if (!treeItem || treeItem == m_Parent || treeItem->IsDataItem())
            return AVS_Ready;
        if (m_ShowAll || !treeItem->GetTSF(0x200))
            if (std::find(found.begin(), found.end(), treeItem) == found.end())
                found.push_back(treeItem);
        return AVS_Ready;
    }

    std::vector<const TreeItem*> found;

private:
    const TreeItem* m_Parent;
    bool m_ShowAll;
};

const TokenID& SourceDescrID() {
    static const TokenID id("SourceDescr");
    return id;
}

void WalkExpression(ExplainState& state, const AbstrDataItem* item, LispPtr node, unsigned depth,
                    const LispCalcExplanation* enclosing, unsigned& counter) {
    if (!node.IsRealList())
        return;
    LispPtr head = node.Left();
    const LispCalcExplanation* inner = enclosing;
    unsigned innerCounter = 1;
    unsigned* elementCounter = &counter;
    if (depth >= 1 && head.IsSymb() && head.GetSymbId() == SourceDescrID()) {
        SharedPtr<AbstrCalculator> calculator = AbstrCalculator::ConstructFromLispRef(item, node);
        const TreeItem* referred = calculator ? calculator->GetReferredItem() : nullptr;
        if (referred && referred->IsDataItem()) {
            state.interests.emplace_back(calculator.get());
            auto explanation = std::make_unique<LispCalcExplanation>(calculator, enclosing, counter++);
            inner = explanation.get();
            elementCounter = &innerCounter;
            state.explanations.push_back(std::move(explanation));
        }
    }
    if (depth >= c_MaxWalkDepth - 1)
        return;
    for (LispPtr rest = node.Right(); rest.IsRealList(); rest = rest.Right())
        WalkExpression(state, item, rest.Left(), depth + 1, inner, *elementCounter);
}

/// Adds the index to the explanations over the unit; queues the pair when any holds it.
void QueuePair(ExplainState& state, const AbstrUnit* unit, std::size_t index) {
    unit = UltimateUnit(unit);
    auto pair = std::make_pair(unit, index);
    if (std::find(state.queue.begin(), state.queue.end(), pair) != state.queue.end())
        return;
    bool held = false;
    for (auto& explanation : state.explanations)
        if (explanation->GetDomainUnit() == unit && explanation->AddEntry(index))
            held = true;
    if (held)
        state.queue.push_back(pair);
}

void BuildState(ExplainState& state, const AbstrDataItem* item) {
    AddDataExplanation(state, item);
    SupplierCollector suppliers(state, item);
    item->VisitSuppliers(suppliers);
    if (item->HasCalculator()) {
        unsigned counter = 1;
        WalkExpression(state, item, item->GetCalculator()->GetOrgLispExpr(), 0, nullptr, counter);
    }
}

/// Reads the value of the entry; false when the item cannot give its data yet.
bool ReadEntry(const AbstrCalcExplanation& explanation, AbstrCalcExplanation::Entry& entry) {
    const AbstrDataItem* item = explanation.GetValueItem();
    if (!item)
        return false;
    if (item->InTemplate()) {
        // A template is only a pattern for its instances: asking it for data would fail it.
        entry.read = true;
        entry.text = SharedStr("not calculated: this item is part of a template definition");
        return true;
    }
    if (!item->PrepareDataUsage(DRL_Update)) {
        // Data that is not ready yet is read on a later call; a failed item never gets any, so its failure is
        // the value, and asking again would keep the client busy for ever.
        if (!item->WasFailed())
            return false;
        entry.read = true;
        entry.text = item->GetFailReason();
        return true;
    }
    entry.read = true;
    if (entry.index == c_NullIndex) {
        entry.text = SharedStr("<null>");
        return true;
    }
    try {
        const auto* ultimate = static_cast<const AbstrDataItem*>(item->GetCurrUltimateItem());
        if (entry.index >= ultimate->GetAbstrDomainUnit()->GetCount(false)) {
            entry.text = SharedStr("<OutOfRange>");
            return true;
        }
        DataReadLock lock(item, false);
        std::unique_ptr<AbstrValue> value(ultimate->CreateAbstrValue());
        ultimate->GetDataObj()->GetAbstrValue(entry.index, *value);
        entry.value = std::move(value);
    } catch (const KelException& error) {
        entry.text = error.GetAsText();
    }
    return true;
}

bool WorkQueue(ExplainState& state) {
    for (; state.nextPair < state.queue.size(); ++state.nextPair, state.nextExplanation = 0) {
        auto [unit, index] = state.queue[state.nextPair];
        for (; state.nextExplanation < state.explanations.size(); ++state.nextExplanation) {
            AbstrCalcExplanation& explanation = *state.explanations[state.nextExplanation];
            if (explanation.GetDomainUnit() != unit)
                continue;
            AbstrCalcExplanation::Entry* entry = explanation.FindEntry(index);
            if (!entry)
                entry = explanation.AddEntry(index);
            if (!entry || entry->read)
                continue;
            if (!ReadEntry(explanation, *entry))
                return false;
            const AbstrUnit* values = explanation.GetValuesUnit();
            const AbstrValue* value = entry->value.get();
            if (!value || value->IsNull() || value->GetValueClass()->GetValueClassID() == ValueClassID::VT_String)
                continue;
            bool related = std::any_of(state.explanations.begin(), state.explanations.end(),
                                       [values](const auto& e) { return e->GetDomainUnit() == values; });
            if (related)
                QueuePair(state, values, values->GetIndexForAbstrValue(*value));
        }
    }
    return true;
}

void WritePage(const ExplainState& state, OutStreamBase& out, bool showAll, WeakStr errorText) {
    XML_OutElement body(out, "BODY");
    out.WriteAttr("bgcolor", "#DDD2D0");
    {
        XML_OutElement heading(out, "H2");
        XML_hRef link(out, MakeGeneralPageLink(state.item.get()).c_str());
        out.WriteValue(state.item->GetName());
    }
    bool first = true;
    for (const auto& explanation : state.explanations) {
        if (!first)
            LineBreak(out);
        explanation->WriteBlock(out, first, showAll);
        first = false;
    }
    OtherSupplierCollector others(state.item.get(), showAll);
    state.item->VisitSuppliers(others);
    for (std::size_t i = 0; i != others.found.size(); ++i) {
        if (i == 0) {
            LineBreak(out);
            out.WriteValue(" Other suppliers:");
            LineBreak(out);
        }
        LinkToGeneralPage(out, others.found[i]);
        LineBreak(out);
    }
    if (!errorText.empty()) {
        LineBreak(out);
        out.WriteValue(errorText.c_str());
    }
}

} // namespace

// ---- explanations

AbstrCalcExplanation::AbstrCalcExplanation(const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit)
    : m_DomainUnit(UltimateUnit(domainUnit)), m_ValuesUnit(UltimateUnit(valuesUnit)),
      m_DomainLabels(LabelsOf(m_DomainUnit)), m_ValuesLabels(LabelsOf(m_ValuesUnit)) {}

AbstrCalcExplanation::~AbstrCalcExplanation() = default;

AbstrCalcExplanation::Entry* AbstrCalcExplanation::FindEntry(std::size_t index) {
    for (Entry& entry : m_Entries)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

AbstrCalcExplanation::Entry* AbstrCalcExplanation::AddEntry(std::size_t index) {
    if (Entry* entry = FindEntry(index))
        return entry;
    if (m_Entries.size() >= c_MaxEntries)
        return nullptr;
    m_Entries.push_back(Entry{index, false, nullptr, SharedStr()});
    return &m_Entries.back();
}

void AbstrCalcExplanation::WriteValuesTable(OutStreamBase& out, bool firstBlock) const {
    out.WriteValue(m_Entries.size() == 1 ? "Selected value" : "Selected values");
    LineBreak(out);
    XML_Table table(out);
    const AbstrUnit* domain = IsVoidUnit(m_DomainUnit) ? nullptr : m_DomainUnit;
    {
        XML_Table::Row header(table);
        auto unitCell = [&](const AbstrUnit* unit) {
            if (unit)
                header.LinkCell(UnitCaption(unit).c_str(), MakeGeneralPageLink(unit).c_str());
            else
                header.LinkCell("", "");
        };
        unitCell(domain);
        unitCell(m_ValuesUnit);
    }
    const TreeItem* linkItem = GetLinkItem();
    bool plain = (m_Entries.size() == 1 && firstBlock) || !linkItem;
    for (const Entry& entry : m_Entries) {
        SharedStr indexText =
            domain && entry.index != c_NullIndex ? IndexText(domain, entry.index, m_DomainLabels) : SharedStr();
        SharedStr valueText = !entry.read   ? SharedStr("Calculating...")
                              : entry.value ? ValueText(*entry.value, m_ValuesUnit, m_ValuesLabels)
                                            : entry.text;
        if (plain) {
            XML_Table::Row row(table);
            row.ValueCell(indexText.c_str());
            row.ValueCell(valueText.c_str());
            continue;
        }
        XML_Table::Row row(table, "#FFFFE0");
        SharedStr link = mySSPrintF("kel:dp.VI.ATTR!%d:%s", entry.index, linkItem->GetFullName().GetStr());
        row.LinkCell(indexText.c_str(), link.c_str());
        row.LinkCell(valueText.c_str(), link.c_str());
    }
}

namespace {

/// How many referred items a rule's explanation follows at most: a longer chain is a cycle.
constexpr unsigned c_MaxReferralChain = 10000;

/// The item that item refers to, past the holders of calculation results; none when that is item itself.
const TreeItem* NextShownReferredItem(const TreeItem* item) {
    const TreeItem* referred = item->GetReferredItem();
    for (unsigned n = 0; referred && referred->IsCacheItem() && n != c_MaxReferralChain; ++n) {
        const TreeItem* next = referred->GetReferredItem();
        referred = next != referred ? next : nullptr;
    }
    return referred && referred != item && !referred->IsCacheItem() ? referred : nullptr;
}

} // namespace

DataCalcExplanation::DataCalcExplanation(const AbstrDataItem* item)
    : AbstrCalcExplanation(item->GetAbstrDomainUnit(), item->GetAbstrValuesUnit()), m_Item(item) {}

const TreeItem* DataCalcExplanation::GetLinkItem() const {
    return m_Item.get();
}

void DataCalcExplanation::WriteBlock(OutStreamBase& out, bool firstBlock, bool) const {
    LineBreak(out);
    LinkToGeneralPage(out, m_Item.get());
    LineBreak(out);
    WriteValuesTable(out, firstBlock);
    if (!firstBlock)
        return;
    if (m_Item->HasCalculator()) {
        out.WriteValue("Calculated as:");
        LineBreak(out);
        // A data block leaves the item's rule text empty: the block itself is what gives the values.
        const AbstrCalculator* calculator = m_Item->GetCalculator();
        if (calculator->IsDataBlockTask())
            out.WriteValueN(calculator->GetExprText().c_str(), c_MaxLinkTextLength, "...");
        else
            out.WriteValue(m_Item->GetExpr().c_str());
        // The items that the rule refers to, one after another; the hidden holders of calculation results are no
        // items to show, and a chain that comes back to the item it left ends there.
        const TreeItem* referred = NextShownReferredItem(m_Item.get());
        for (unsigned n = 0; referred && n != c_MaxReferralChain; ++n) {
            LineBreak(out);
            out.WriteValue("which refers to");
            LinkToGeneralPage(out, referred);
            referred = NextShownReferredItem(referred);
        }
    }
    LineBreak(out);
}

namespace {

const AbstrDataItem* ResultWithoutCalculation(const AbstrCalculator& calculator) {
    TreeItem* result = calculator.CreateResultingTreeItem(false, true);
    if (!result)
        calculator.ThrowFail();
    if (!result->IsDataItem())
        throwErrorD("ExplainValue", "a sub-expression that names a data item gives no data item");
    return static_cast<const AbstrDataItem*>(result);
}

} // namespace

LispCalcExplanation::LispCalcExplanation(const SharedPtr<AbstrCalculator>& calculator,
                                         const LispCalcExplanation* enclosing, unsigned number)
    : LispCalcExplanation(calculator, ResultWithoutCalculation(*calculator), enclosing, number) {}

LispCalcExplanation::LispCalcExplanation(SharedPtr<AbstrCalculator> calculator, const AbstrDataItem* resultItem,
                                         const LispCalcExplanation* enclosing, unsigned number)
    : AbstrCalcExplanation(resultItem->GetAbstrDomainUnit(), resultItem->GetAbstrValuesUnit()),
      m_Calculator(std::move(calculator)), m_Enclosing(enclosing), m_Number(number) {}

const AbstrDataItem* LispCalcExplanation::GetValueItem() const {
    TreeItem* result = m_Calculator->CreateResultingTreeItem(true, false);
    return result && result->IsDataItem() ? static_cast<const AbstrDataItem*>(result) : nullptr;
}

SharedStr LispCalcExplanation::NumberPath() const {
    SharedStr own = mySSPrintF("%d", m_Number);
    return m_Enclosing ? m_Enclosing->NumberPath() + SharedStr(".") + own : own;
}

void LispCalcExplanation::WriteBlock(OutStreamBase& out, bool, bool) const {
    LineBreak(out);
    out.WriteValue(
        mySSPrintF("SubExpr %s (in FLisp format): %s", NumberPath(), m_Calculator->GetAsSLispExprOrg()).c_str());
    LineBreak(out);
    WriteValuesTable(out, false);
}

// ---- the process-wide explanation

bool ExplainValue(const AbstrDataItem* item, OutStreamBase& out, std::size_t index, bool showAll, const char* context) {
    KEL_PRECONDITION(item);
    ExplainState& state = State();
    SharedStr errorText;
    bool done = true;
    try {
        unsigned timeStamp = item->GetLastChangeTS();
        if (state.item.get() != item || state.index != index || state.timeStamp != timeStamp) {
            // The old explanation goes at the end of this step, after the new one took its interests.
            ExplainState old = std::move(state);
            state = ExplainState();
            state.item = item;
            state.index = index;
            state.timeStamp = timeStamp;
            BuildState(state, item);
            QueuePair(state, state.explanations.front()->GetDomainUnit(), index);
            for (const auto& explanation : state.explanations)
                if (IsVoidUnit(explanation->GetDomainUnit()))
                    QueuePair(state, explanation->GetDomainUnit(), 0);
            old.Clear();
        }
        done = WorkQueue(state);
    } catch (const KelException& error) {
        errorText = error.GetAsText();
        done = true;
    }
    try {
        if (state.item)
            WritePage(state, out, showAll, errorText);
        else if (!errorText.empty())
            out.WriteValue(errorText.c_str());
    } catch (const KelException& error) {
        out.WriteValue(mySSPrintF("Error occured during %s: %s", context, error.GetAsText()).c_str());
        return true;
    }
    return done;
}

void ClearValueExplanation() {
    ExplainState old = std::move(State());
    State() = ExplainState();
    old.Clear();
}

void ClearValueExplanationOf(const TreeItem* root) {
    const TreeItem* explained = State().item.get();
    while (explained && explained->GetTreeParent())
        explained = explained->GetTreeParent();
    if (explained && explained == root)
        ClearValueExplanation();
}

} // namespace kel
