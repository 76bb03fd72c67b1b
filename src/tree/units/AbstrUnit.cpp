#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitTiles.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/platform/Memory.h"
#include "core/streams/MemoryBuffers.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/TreeItemClass.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProjection.h"
#include "tree/units/UnitProps.h"

namespace kel {

// ---- services of the data-item layer

namespace {
DataItemServices& Services() {
    static DataItemServices s_Services;
    return s_Services;
}
} // namespace

void SetDataItemServices(const DataItemServices& services) {
    Services() = services;
}
const DataItemServices& GetDataItemServices() {
    return Services();
}

// ---- class and type

AbstrUnit::AbstrUnit() = default;
AbstrUnit::~AbstrUnit() = default;

const Class* AbstrUnit::GetStaticClass() {
    static Immortal<Class> s_Class(nullptr, TreeItem::GetStaticClass(), TokenID("AbstrUnit"));
    // The properties ask for the class while they are made: make them after it, once.
    static bool s_PropsMade = false;
    if (!s_PropsMade) {
        s_PropsMade = true;
        MakeAbstrUnitProps();
    }
    return &s_Class.get();
}

const ValueClass* AbstrUnit::GetValueType(ValueComposition composition) const {
    return GetUnitClass()->GetValueType(composition);
}

bool AbstrUnit::IsDefaultUnit() const {
    return GetUnitClass()->CreateDefault() == this;
}

// ---- registries of data items

SizeT AbstrUnit::Registry::Add(const TreeItem* item) {
    m_Items.push_back(item);
    ++m_NrListed;
    return SizeT(m_Items.size());
}

void AbstrUnit::Registry::Remove(const TreeItem* item, SizeT slot) {
    if (slot == 0 || slot > m_Items.size() || m_Items[slot - 1] != item)
        return;
    m_Items[slot - 1] = nullptr;
    if (--m_NrListed == 0)
        m_Items = {}; // the count falls back to 0 with the last item
}

SizeT AbstrUnit::CountOf(const std::unique_ptr<Registry>& registry) {
    return registry ? SizeT(registry->m_Items.size()) : 0;
}

const TreeItem* AbstrUnit::EntryOf(const std::unique_ptr<Registry>& registry, SizeT i) {
    KEL_PRECONDITION(i < CountOf(registry));
    return registry->m_Items[i];
}

SizeT AbstrUnit::GetNrDataItemsIn() const {
    return m_Registries ? CountOf(m_Registries->m_In) : 0;
}
const TreeItem* AbstrUnit::GetDataItemIn(SizeT i) const {
    KEL_PRECONDITION(m_Registries);
    return EntryOf(m_Registries->m_In, i);
}
SizeT AbstrUnit::GetNrDataItemsOut() const {
    return m_Registries ? CountOf(m_Registries->m_Out) : 0;
}
const TreeItem* AbstrUnit::GetDataItemOut(SizeT i) const {
    KEL_PRECONDITION(m_Registries);
    return EntryOf(m_Registries->m_Out, i);
}

SizeT AbstrUnit::AddDataItemIn(const TreeItem* item) const {
    if (!m_Registries)
        m_Registries = std::make_unique<Registries>();
    if (!m_Registries->m_In)
        m_Registries->m_In = std::make_unique<Registry>();
    return m_Registries->m_In->Add(item);
}
SizeT AbstrUnit::AddDataItemOut(const TreeItem* item) const {
    if (!m_Registries)
        m_Registries = std::make_unique<Registries>();
    if (!m_Registries->m_Out)
        m_Registries->m_Out = std::make_unique<Registry>();
    return m_Registries->m_Out->Add(item);
}
void AbstrUnit::RemoveDataItemIn(const TreeItem* item, SizeT slot) const {
    if (m_Registries && m_Registries->m_In)
        m_Registries->m_In->Remove(item, slot);
}
void AbstrUnit::RemoveDataItemOut(const TreeItem* item, SizeT slot) const {
    if (m_Registries && m_Registries->m_Out)
        m_Registries->m_Out->Remove(item, slot);
}

void AbstrUnit::OnDomainChange() const {
    const SizeT n = GetNrDataItemsOut();
    if (n == 0)
        return;
    UpdateMarker::ChangeSourceLock lock(this, "OnDomainChange");
    for (SizeT i = n; i-- != 0;) {
        if (i >= GetNrDataItemsOut())
            continue; // an item that adapted may have left, and the registry shrunk with it
        const TreeItem* item = GetDataItemOut(i);
        if (!item || !Services().adaptToNewDomain)
            continue;
        try {
            Services().adaptToNewDomain(item);
        } catch (const KelException&) {
            // The item has recorded its own failure; the others adapt all the same.
        }
    }
}

// ---- format, metric and projection as text

void AbstrUnit::SetFormat(TokenID format) {
    const bool changed = GetFormat() != format;
    m_Format = format;
    Flags().Set(TSF_FormatSet, !format.empty());
    // A rule that reads the format's text (PropValue) gives another result, though nothing else of the unit changed.
    if (changed)
        GetStoredProps().MarkChange(this, UpdateMarker::GetActiveTS());
}

TokenID AbstrUnit::GetFormat() const {
    return GetTSF(TSF_FormatSet) ? m_Format : TokenID::GetEmptyID();
}

SharedStr AbstrUnit::GetMetricStr() const {
    const UnitMetric* metric = GetMetric();
    return metric ? metric->AsString() : SharedStr("");
}

SharedStr AbstrUnit::GetProjectionStr() const {
    const UnitProjection* projection = GetProjection();
    return projection ? projection->AsString() : SharedStr("");
}

SharedStr AbstrUnit::GetFormattedMetricStr() const {
    SharedStr metric = GetMetricStr();
    if (metric.empty() || metric.view() == "%")
        return metric;
    return mySSPrintF(" [%s]", metric.c_str());
}

SharedStr AbstrUnit::GetMetricAndProjectionStr() const {
    return mySSPrintF("%s%s", GetMetricStr().c_str(), GetProjectionStr().c_str());
}

void AbstrUnit::DuplFrom(const AbstrUnit* other) {
    SetMetric(other->GetMetric());
    SetProjection(other->GetProjection());
}

// ---- labels

namespace {

/// The referred item of an item, passing over cache items.
const TreeItem* NextCandidate(const TreeItem* item) {
    const TreeItem* next = item->GetReferredItem();
    while (next && next->IsCacheItem())
        next = next->GetReferredItem();
    return next;
}

/// The sub-item of that name (also through the items that `item` refers to).
const TreeItem* SubItemNamed(const TreeItem* item, TokenID name) {
    return item->GetConstSubTreeItemByID(name);
}

} // namespace

const TreeItem* AbstrUnit::GetLabelAttr() const {
    static const TokenID s_Label("Label");
    static const TokenID s_LabelText("LabelText");
    const auto domainOf = Services().domainUnitOf;
    for (const TreeItem* u = this; u; u = NextCandidate(u)) {
        const TreeItem* found = SubItemNamed(u, s_Label);
        if (!found)
            found = SubItemNamed(u, s_LabelText);
        if (found && domainOf && domainOf(found) == u)
            return found;
    }
    return nullptr;
}

SharedStr AbstrUnit::GetLabelAtIndex(SizeT index) const {
    const TreeItem* label = GetLabelAttr();
    if (!label || !Services().valueTextAt)
        return SharedStr("");
    // Hold the label while it is read, and let nothing suspend the read.
    InterestPtr<const TreeItem> hold(label);
    SuspendTrigger::ConditionalBlocker noSuspension(true);
    return Services().valueTextAt(label, index);
}

SharedStr AbstrUnit::GetMissingValueLabel() const {
    static const TokenID s_MissingValueLabel("MissingValueLabel");
    const auto domainOf = Services().domainUnitOf;
    for (const TreeItem* u = this; u; u = NextCandidate(u)) {
        const TreeItem* found = SubItemNamed(u, s_MissingValueLabel);
        if (!found || !domainOf || !Services().valueTextAt)
            continue;
        const AbstrUnit* domain = domainOf(found);
        if (domain && domain->GetValueType()->GetValueClassID() == ValueClassID::VT_Void) {
            InterestPtr<const TreeItem> hold(found);
            SuspendTrigger::ConditionalBlocker noSuspension(true);
            return Services().valueTextAt(found, 0);
        }
    }
    return SharedStr("null");
}

ActorVisitState AbstrUnit::VisitLabelAttr(ActorVisitor& visitor) const {
    const TreeItem* label = GetLabelAttr();
    if (!label)
        return ActorVisitState::AVS_Ready;
    return visitor.Visit(label);
}

// ---- counts and tiles

void AbstrUnit::ValidateCount(UInt64 n) const {
    const UInt64 count = GetCount(true, c_AllTiles);
    // A count that cannot be known is said as such, not as the number that stands for it.
    if (count == c_UndefinedCount)
        throwItemError("Cardinality is undefined");
    if (count != n)
        throwItemErrorF("ValidateCount(%u) failed because current count is %u", n, count);
}

void AbstrUnit::CheckTileId(UInt32& tile) const {
    if (tile != c_AllTiles)
        return;
    if (IsTiled())
        throwItemError("Operation does not support tiled data");
    tile = 0;
}

IRect AbstrUnit::GetRangeAsIRect(UInt32 tile) const {
    IRect r;
    GetRangeAsIPoint(&r.first.first, &r.first.second, &r.second.first, &r.second.second, tile);
    return r;
}

DRect AbstrUnit::GetRangeAsDRect() const {
    DRect r(DPoint(std::numeric_limits<Float64>::max(), std::numeric_limits<Float64>::max()),
            DPoint(-std::numeric_limits<Float64>::max(), -std::numeric_limits<Float64>::max()));
    GetRangeAsDPoint(&r.first.first, &r.first.second, &r.second.first, &r.second.second);
    return r;
}

void AbstrUnit::SetRangeAsIRect(const IRect& r) {
    SetRangeAsIPoint(r.first.first, r.first.second, r.second.first, r.second.second);
}

void AbstrUnit::SetRangeAsDRect(const DRect& r) {
    SetRangeAsDPoint(r.first.first, r.first.second, r.second.first, r.second.second);
}

void AbstrUnit::StoreRangeBytes(std::vector<char>& bytes) const {
    VectorOutStreamBuff buffer;
    StoreRange(&buffer);
    bytes.assign(buffer.GetData(), buffer.GetDataEnd());
}

void AbstrUnit::LoadRangeBytes(const std::vector<char>& bytes) {
    MemoInpStreamBuff buffer(bytes.data(), bytes.data() + bytes.size());
    LoadRange(&buffer);
}

// ---- tree-item services

bool AbstrUnit::IsRangePresent() const {
    return IsDataInMem();
}

void AbstrUnit::MarkRangePresent() const {
    if (!IsDataInMem())
        SetDataInMem();
}

bool AbstrUnit::HasConfiguredRange() const {
    return GetTSF(TSF_HasConfigData);
}

void AbstrUnit::MarkConfiguredRange() {
    SetRangeData();
    m_DeclaredRange.clear();
}

void AbstrUnit::SetAsideConfiguredRange() {
    if (HasConfiguredRange() && IsRangePresent())
        StoreRangeBytes(m_DeclaredRange);
}

void AbstrUnit::RestoreConfiguredRange() {
    if (m_DeclaredRange.empty() || HasConfiguredRange())
        return;
    const std::vector<char> declared = std::move(m_DeclaredRange);
    LoadRangeBytes(declared);
    MarkConfiguredRange();
    StampChange();
}

void AbstrUnit::PrepareRange() const {
    // The meta information decides what the unit refers to; the data preparation of a calculated range joins
    // here once items calculate.
    UpdateMetaInfo();
    // A range that is there needs no preparation: both steps below are for a missing one. Asked several times for
    // every tile that is calculated, so this is the answer that costs least. A unit with a rule whose range was also
    // given in the configuration answers with the range of the item it refers to, which its rule must make first.
    if (IsDataInMem() && UltimateItem()->IsDataInMem())
        return;
    // The result unit of a calculation has no rule of its own: the calculation it is mapped to makes its range,
    // also when a client holds one of its sub-items and has not asked for the unit that refers to it. One that
    // nobody holds keeps an unknown count, as before it is calculated.
    if (HasCalcRule(this) || (IsCacheItem() && GetTSF(TSF_MappedToDC) && IsPartOfInterest()))
        PrepareData();
    // A unit below a storage holder takes its range from the storage, once.
    else if (!GetTSF(TSF_Reading) && !HasConfiguredRange() && IsDataReadable()) {
        ReadItem(true);
        if (WasFailed())
            ThrowFail();
    }
}

const TreeItem* AbstrUnit::ReferredItem() const {
    return GetReferredItem();
}

void AbstrUnit::StampChange() const {
    MarkTS(UpdateMarker::GetActiveTS());
}

// ---- tree-item operations

const char* AbstrUnit::GetDefaultUnitValueClassName() const {
    const UnitClass* unitClass = GetUnitClass();
    return unitClass->GetDefaultIfMade() == this ? GetValueType()->GetName() : nullptr;
}

TokenID AbstrUnit::GetScriptName(const TreeItem* context) const {
    if (IsDefaultUnit())
        return GetValueType()->GetID();
    return TreeItem::GetScriptName(context);
}

SharedStr AbstrUnit::GetSignature() const {
    return mySSPrintF("unit<%s>", GetValueType()->GetName());
}

void AbstrUnit::CopyProps(TreeItem* target, const CopyTreeContext& context) const {
    TreeItem::CopyProps(target, context);
    if (!target || !target->IsUnit())
        return;
    AbstrUnit* unit = static_cast<AbstrUnit*>(target);
    if (GetTSF(TSF_FormatSet) || unit->GetTSF(TSF_FormatSet))
        unit->SetFormat(GetFormat());
}

// ---- what AbstrUnit answers itself

void AbstrUnit::SetMaxRange() {
    MarkRangePresent();
}

void AbstrUnit::ForgetRange() {
    ClearDataInMem();
}

UInt32 AbstrUnit::GetTileID(SizeT&) const {
    return 0;
}

SizeT AbstrUnit::GetTileCount(UInt32) const {
    return GetCount(true, c_AllTiles);
}

SizeT AbstrUnit::GetCount(bool, UInt32) const {
    return 0;
}

AbstrUnit::Shape AbstrUnit::GetShape() const {
    const SizeT count = GetCount(true, c_AllTiles);
    PrepareRange();
    return {count, GetNrTiles()};
}

void AbstrUnit::SetMetric(const UnitMetric*) {}
void AbstrUnit::SetProjection(const UnitProjection*) {}

void AbstrUnit::throwIllegal(const char* method) const {
    throwIllegalAbstract(__FILE__, __LINE__, this, method);
}

IRect AbstrUnit::GetTileSizeAsIRect(UInt32) const {
    throwIllegal("GetTileSizeAsIRect");
}
SizeT AbstrUnit::GetTileFirstIndex(UInt32) const {
    throwIllegal("GetTileFirstIndex");
}

SizeT FirstIndexOfTile(const AbstrUnit* unit, UInt32 tile) {
    return unit->IsTiled() ? unit->GetTileFirstIndex(tile) : 0;
}
void AbstrUnit::MakeTiledUnitFromSize(SizeT, SizeT) {
    throwIllegal("MakeTiledUnitFromSize");
}
SizeT AbstrUnit::GetDimSize(UInt32) const {
    throwIllegal("GetDimSize");
}
std::unique_ptr<AbstrValue> AbstrUnit::CreateAbstrValueAtIndex(SizeT) const {
    throwIllegal("CreateAbstrValueAtIndex");
}
SizeT AbstrUnit::GetIndexForAbstrValue(const AbstrValue&) const {
    throwIllegal("GetIndexForAbstrValue");
}
void AbstrUnit::LoadRange(InpStreamBuff*) {
    throwIllegal("LoadRange");
}
void AbstrUnit::StoreRange(OutStreamBuff*) const {
    throwIllegal("StoreRange");
}
void AbstrUnit::SetCount(SizeT) {
    throwIllegal("SetCount");
}
void AbstrUnit::Split(UInt32, SizeT) {
    throwIllegal("Split");
}
void AbstrUnit::Merge(UInt32, SizeT) {
    throwIllegal("Merge");
}
void AbstrUnit::SetRangeAsFloat64(Float64, Float64) {
    throwIllegal("SetRangeAsFloat64");
}
void AbstrUnit::GetRangeAsFloat64(Float64*, Float64*) const {
    throwIllegal("GetRangeAsFloat64");
}
void AbstrUnit::GetRangeAsIPoint(Int32*, Int32*, Int32*, Int32*, UInt32) const {
    throwIllegal("GetRangeAsIPoint");
}
void AbstrUnit::SetRangeAsIPoint(Int32, Int32, Int32, Int32) {
    throwIllegal("SetRangeAsIPoint");
}
void AbstrUnit::GetRangeAsDPoint(Float64*, Float64*, Float64*, Float64*) const {
    throwIllegal("GetRangeAsDPoint");
}
void AbstrUnit::SetRangeAsDPoint(Float64, Float64, Float64, Float64) {
    throwIllegal("SetRangeAsDPoint");
}
SharedStr AbstrUnit::GetRangeAsStr() const {
    throwIllegal("GetRangeAsStr");
}

} // namespace kel
