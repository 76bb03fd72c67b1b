#include "tree/data/AbstrDataItem.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/data/AsideDataBlocks.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataItemProps.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/ArrayUnits.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitClass.h"

#include <cstring>
#include <mutex>
#include <typeinfo>

namespace kel {

namespace {

bool EqualNoCase(const char* a, const char* b) {
    return CompareCaseInsensitive(a, std::strlen(a), b, std::strlen(b)) == 0;
}

const char* const c_CompositionWords[] = {"single", "poly", "arc"};

/// Data in memory smaller than this is not worth dropping to save memory.
constexpr std::uint64_t c_MinDroppedBytes = 101;

/// The bytes that the values of all nrTiles tiles of the object hold.
std::uint64_t NrBytesOfAllTiles(const AbstrDataObject& object, tile_id nrTiles) {
    if (nrTiles == 1)
        return object.GetNrTileBytes(c_AllTiles);
    std::uint64_t bytes = 0;
    for (tile_id t = 0; t != nrTiles; ++t)
        bytes += object.GetNrTileBytes(t);
    return bytes;
}

/// Determining a check mode is done by one thread at a time; the others find it known when they get the lock.
std::mutex s_CheckModeSection;

} // namespace

ValueComposition DetermineValueComposition(const char* text) {
    if (!text || !*text || EqualNoCase(text, "single"))
        return VC_Single;
    if (EqualNoCase(text, "arc"))
        return VC_Sequence;
    if (EqualNoCase(text, "polygon") || EqualNoCase(text, "poly"))
        return VC_Polygon;
    return VC_Unknown;
}

const char* GetValueCompositionWord(ValueComposition composition) {
    return std::uint32_t(composition) < std::size(c_CompositionWords) ? c_CompositionWords[composition] : nullptr;
}

TokenID GetValueCompositionID(ValueComposition composition) {
    const char* word = GetValueCompositionWord(composition);
    return word ? TokenID(word) : TokenID::GetUndefinedID();
}

AbstrDataItem::AbstrDataItem() = default;

AbstrDataItem::~AbstrDataItem() {
    ForgetAsideDataBlock(this);
    if (GetKeepDataState())
        SetKeepDataState(false);
    if (IsDataInMem())
        ClearData();
    if (m_DataObject)
        m_DataObject->ReleaseUnits(this);
}

const Class* AbstrDataItem::GetStaticClass() {
    static TreeItemClass s_Class(&CreateNew, TreeItem::GetStaticClass(), TokenID("AbstrDataItem"));
    // Units ask the data items that use them for domains and labels through services that come with the class.
    static const bool s_ServicesInstalled = (GetDataItemUnitServices(), true);
    (void)s_ServicesInstalled;
    // The properties ask for the class while they are made: make them after it, once.
    static bool s_PropsMade = false;
    if (!s_PropsMade) {
        s_PropsMade = true;
        MakeAbstrDataItemProps();
    }
    return &s_Class;
}

PersistentObject* AbstrDataItem::CreateNew() {
    return new AbstrDataItem;
}

AbstrDataItem* AbstrDataItem::CreateWithDataObject(const DataItemClass* cls) {
    // The data object follows the item in the block, at the next multiple of its alignment, a power of two.
    const std::size_t align = cls->ObjectAlign();
    const std::size_t offset = (sizeof(AbstrDataItem) + align - 1) & ~(align - 1);
    static_assert(alignof(AbstrDataItem) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    KEL_CHECK(align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* block = AllocateModelObject(offset + cls->ObjectSize());
    AbstrDataItem* item = nullptr;
    try {
        item = ::new (block) AbstrDataItem;
    } catch (...) {
        FreeModelObject(block);
        throw;
    }
    // From here on the item owns the block, and its delete frees it.
    try {
        AbstrDataObject* object = cls->PlaceDataObject(reinterpret_cast<char*>(item) + offset);
        object->SetOwner(item);
        item->m_DataObject = std::unique_ptr<AbstrDataObject, DataObjectDeleter>(object, DataObjectDeleter{object});
        item->InitNamelessUnshared();
    } catch (...) {
        delete item;
        throw;
    }
    return item;
}

void DataObjectDeleter::operator()(AbstrDataObject* object) const {
    if (object == embedded)
        object->~AbstrDataObject();
    else
        delete object;
}

const Class* AbstrDataItem::GetDynamicClass() const {
    return GetStaticClass();
}

const Class* AbstrDataItem::GetDynamicObjClass() const {
    return GetDataObj()->GetDynamicClass();
}

const Class* AbstrDataItem::GetCurrentObjClass() const {
    return m_DataObject ? m_DataObject->GetDynamicClass() : GetStaticClass();
}

TokenID AbstrDataItem::GetXmlClassID() const {
    return DataItemClass::GetStaticClass()->GetID();
}

PersistentObject* AbstrDataItem::_GetAs(const Class* c) {
    if (PersistentObject* self = TreeItem::_GetAs(c))
        return self;
    return GetDataObj()->_GetAs(c);
}

void AbstrDataItem::AdoptDataObject(const DataItemClass* cls, const AbstrUnit* domainUnit,
                                    const AbstrUnit* valuesUnit) {
    if (m_DataObject) {
        m_DataObject->SetOwner(this);
        m_DataObject->InitDataObj(this, domainUnit, valuesUnit);
    } else
        m_DataObject.reset(cls->CreateDataObject(this, domainUnit, valuesUnit));
}

AbstrDataObject* AbstrDataItem::MakeDataObj() const {
    const TreeItem* parent = GetTreeParent();
    KEL_CHECK(parent);
    if (parent->GetProgress() > PS_MetaInfo) {
        parent->UpdateMetaInfo();
        if (m_DataObject)
            return m_DataObject.get();
    }
    const AbstrUnit* valuesUnit = FindUnit(m_ValuesUnitName, "Values");
    const AbstrUnit* domainUnit = FindUnit(m_DomainUnitName, "Domain");
    std::unique_ptr<AbstrDataObject> object(CreateDataObject(this, domainUnit, valuesUnit, GetValueComposition()));
    if (!m_DataObject)
        m_DataObject.reset(object.release());
    return m_DataObject.get();
}

const AbstrUnit* AbstrDataItem::FindUnit(TokenID name, const char* role) const {
    if (!name.IsDefined())
        throwItemErrorF("Undefined %s unit", role);
    const AbstrUnit* unit = UnitClass::GetUnitOrDefault(GetTreeParent(), name);
    if (!unit)
        throwItemErrorF("Cannot find %s unit %s", role, name.GetStr());
    return unit;
}

TokenID AbstrDataItem::UnitScriptName(TokenID given, const AbstrUnit* (AbstrDataObject::*unit)() const) const {
    if (given.IsDefined() && given != TokenID::GetEmptyID()) {
        // Units not looked up yet are found by the given name when the script is read again as they would be now.
        const TreeItem* context = GetTreeParent();
        if (!m_DataObject || !context || ValueClass::FindByScriptName(given))
            return given;
        // An item made since can stand nearer under the first part of the name, as the containers do that a view
        // makes beside the items it shows: the given name would then find that item in the written script.
        const AbstrUnit* used = ((*m_DataObject).*unit)();
        try {
            if (context->FindItem(given) == used)
                return given;
            return used->GetScriptName(this);
        } catch (const KelException&) {
            return given; // the names cannot be followed from here: the script's own stays
        }
    }
    const AbstrUnit* own = (GetDataObj()->*unit)();
    try {
        return own->GetScriptName(this);
    } catch (const KelException&) {
        // The names cannot be followed from here, as when a Using above finds nothing: the full name, which a reader
        // follows from the root.
        return own->GetFullName();
    }
}

TokenID AbstrDataItem::GetDomainUnitScriptName() const {
    return UnitScriptName(m_DomainUnitName, &AbstrDataObject::GetAbstrDomainUnit);
}

TokenID AbstrDataItem::GetValuesUnitScriptName() const {
    return UnitScriptName(m_ValuesUnitName, &AbstrDataObject::GetAbstrValuesUnit);
}

const AbstrDataObject* AbstrDataItem::GetRefObj() const {
    return static_cast<const AbstrDataItem*>(GetCurrUltimateItem())->GetDataObj();
}

const AbstrDataObject* AbstrDataItem::GetCurrRefObj() const {
    return static_cast<const AbstrDataItem*>(GetCurrUltimateItem())->GetDataObj();
}

AbstrValue* AbstrDataItem::CreateAbstrValue() const {
    return GetDataObj()->CreateAbstrValue();
}

ValueComposition AbstrDataItem::GetValueComposition() const {
    return Flags().GetValueComposition();
}

bool AbstrDataItem::HasVoidDomainGuarantee() const {
    if (m_DataObject)
        return m_DataObject->GetAbstrDomainUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_Void;
    static const TokenID s_Void("void");
    return m_DomainUnitName == s_Void;
}

DataCheckMode AbstrDataItem::GetRawCheckMode() const {
    const auto* ultimate = static_cast<const AbstrDataItem*>(GetCurrUltimateItem());
    if (!ultimate->Flags().IsDataCheckModeKnown()) {
        std::lock_guard lock(s_CheckModeSection);
        if (!ultimate->Flags().IsDataCheckModeKnown())
            ultimate->Flags().SetDataCheckMode(ultimate->DetermineCheckMode());
    }
    return ultimate->Flags().GetDataCheckMode();
}

DataCheckMode AbstrDataItem::DetermineCheckMode() const {
    const AbstrDataObject* object = GetDataObj();
    tile_id nrTiles = GetAbstrDomainUnit()->GetNrTiles();
    std::uint32_t mode = DCM_None;
    for (tile_id t = 0; t != nrTiles && mode != DCM_CheckBoth; ++t) {
        TileLock lock(object, t);
        mode |= object->DetermineCheckMode(t, DataCheckMode(mode));
    }
    return DataCheckMode(mode);
}

DataCheckMode AbstrDataItem::GetCheckMode() const {
    DataCheckMode mode = GetRawCheckMode();
    GetCurrRefObj()->RefineCheckMode(mode);
    return mode;
}

void AbstrDataItem::XML_DumpData(OutStreamBase* out) const {
    GetDataObj()->XML_DumpObjData(out, this);
}

ActorVisitState AbstrDataItem::VisitSuppliers(ActorVisitor& visitor) const {
    if (visitor.Visit(GetAbstrDomainUnit()) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    if (visitor.Visit(GetAbstrValuesUnit()) == AVS_SuspendedOrFailed)
        return AVS_SuspendedOrFailed;
    return TreeItem::VisitSuppliers(visitor);
}

void AbstrDataItem::StartInterest() const {
    // Taking the domain may invalidate the item through a circle of rules before the item takes what it refers to.
    InterestStartMark starting(this);
    const AbstrUnit* domain = GetAbstrDomainUnit();
    const AbstrUnit* values = GetAbstrValuesUnit();
    // A unit that refuses its interest has failed, and the values over it or of it cannot be had: its failure
    // becomes the item's, also where the item's rule does not name the unit and so would not fail with it.
    auto failForUnit = [this](const AbstrUnit* unit, const KelException& error) {
        if (!WasFailed())
            FailForRefusedInterest(unit, error.GetAsText());
    };
    try {
        domain->IncInterestCount();
    } catch (const KelException& error) {
        failForUnit(domain, error);
        throw;
    }
    try {
        values->IncInterestCount();
    } catch (const KelException& error) {
        domain->DecInterestCount();
        failForUnit(values, error);
        throw;
    } catch (...) {
        domain->DecInterestCount();
        throw;
    }
    try {
        TreeItem::StartInterest();
    } catch (...) {
        values->DecInterestCount();
        domain->DecInterestCount();
        throw;
    }
}

void AbstrDataItem::StopInterest() const {
    if (m_DataObject) {
        m_DataObject->GetAbstrDomainUnit()->DecInterestCount();
        m_DataObject->GetAbstrValuesUnit()->DecInterestCount();
    }
    TreeItem::StopInterest();
}

bool AbstrDataItem::IsFilledInPlace() const {
    // Only the fill marks the item as present, and the fill made the controller: nothing needs to be made here.
    const AbstrCalculator* calculator = GetCurrCalculator();
    if (!calculator || calculator->GetRole() != CalcRole::Calculator || !IsDataInMem())
        return false;
    const DataController* controller = calculator->GetCurrDataController();
    return controller && controller->IsCompound();
}

bool AbstrDataItem::TryCleanupMemImpl() const {
    // An item filled in place has no values to let go; its mark of presence keeps it from being filled again.
    if (!IsDataInMem() || GetInterestCount() || GetKeepDataState() || IsFilledInPlace())
        return false;
    // Only data that can be obtained again may go.
    bool droppable =
        !GetTSF(TSF_HasConfigData) && (IsCacheItem() || IsLoadable() || GetCurrCalculator() || HasCalculator());
    if (GetTSF(TSF_DsAllocated)) {
        // Values in the calculation cache: a file of its own that may go is dropped, any other is closed and
        // opened again by the next read lock.
        DataStoreManager* cache = DataStoreManager::Curr();
        if (!cache)
            return true;
        bool shared = GetTSF(TSF_IsDcResult);
        if (!shared && droppable && !(IsCacheItem() && GetTreeParent()))
            cache->DropData(this);
        else
            cache->CloseData(this);
    } else if (droppable && m_DataObject &&
               NrBytesOfAllTiles(*m_DataObject, GetAbstrDomainUnit()->GetNrTiles()) >= c_MinDroppedBytes) {
        // The values of a sub-item of a calculated result come back only by calculating the whole result again,
        // so they stay with the result, as its range does; large ones live in swap files, which close and open.
        const bool subItemOfResult = IsCacheItem() && GetTreeParent();
        if (!subItemOfResult)
            ClearData();
    }
    return true;
}

bool AbstrDataItem::IsTiled() const {
    return GetAbstrDomainUnit()->GetNrTiles() > 1;
}

void AbstrDataItem::Unify(const TreeItem* refItem, const char* leftRole, const char* rightRole) const {
    if (!refItem->IsDataItem())
        return;
    const auto* other = static_cast<const AbstrDataItem*>(refItem);
    const AbstrUnit* domain = GetAbstrDomainUnit();
    const AbstrUnit* values = GetAbstrValuesUnit();
    const AbstrUnit* otherDomain = other->GetAbstrDomainUnit();
    const AbstrUnit* otherValues = other->GetAbstrValuesUnit();
    // A unit unifies with itself: a rule's result over the item's own units, the usual case, has nothing to check.
    if (domain == otherDomain && values == otherValues)
        return;
    SharedStr reason;
    if (!domain->UnifyDomain(otherDomain, UM_Throw, &reason))
        return;
    values->UnifyValues(otherValues, UnifyMode(UM_Throw | UM_AllowDefaultThis), &reason);
    (void)leftRole;
    (void)rightRole;
}

SharedStr AbstrDataItem::GetSignature() const {
    return mySSPrintF("%s<%s>", HasVoidDomainGuarantee() ? "parameter" : "attribute",
                      GetValuesUnitScriptName().GetStr());
}

SharedStr AbstrDataItem::GetDescr() const {
    SharedStr own = TreeItem::GetDescr();
    if (!own.empty() || IsPassor() || !m_DataObject)
        return own;
    const AbstrUnit* values = m_DataObject->GetAbstrValuesUnit();
    return values ? values->GetDescr() : own;
}

bool AbstrDataItem::_CheckResultType(const TreeItem* result) const {
    // A result whose values are of the item's own class over the item's own units passes every check below; the
    // meta information asks this of every rule's result, and nearly every one is such a result. Data objects of
    // one type are of one class, and the type is known without a call.
    if (result->IsDataItem()) {
        const AbstrDataObject* own = GetDataObj();
        const AbstrDataObject* other = static_cast<const AbstrDataItem*>(result)->GetDataObj();
        if (typeid(*own) == typeid(*other) && own->GetAbstrDomainUnit() == other->GetAbstrDomainUnit() &&
            own->GetAbstrValuesUnit() == other->GetAbstrValuesUnit())
            return true;
    }
    if (!TreeItem::_CheckResultType(result))
        return false;
    const auto* other = static_cast<const AbstrDataItem*>(result);
    const AbstrUnit* domain = GetAbstrDomainUnit();
    const AbstrUnit* otherDomain = other->GetAbstrDomainUnit();
    SharedStr reason;
    if (domain != otherDomain) {
        if (!otherDomain->GetUnitClass()->IsDerivedFrom(domain->GetUnitClass()))
            reason = SharedStr("Domain incompatibiliy due to different ValueTypes");
        else if (domain->GetValueType()->GetValueClassID() != ValueClassID::VT_Void &&
                 domain->GetValueType()->GetBitSize() >= 8 && domain->UltimateItem() != otherDomain->UltimateItem())
            reason = SharedStr("Domain incompatibiliy due to missing or different calculation rule");
        if (!reason.empty()) {
            Fail(mySSPrintF("Domain is incompatible with the result of the calculation '%s' because\n%s",
                            GetCalcRuleText(), reason),
                 PS_MetaInfo);
            return false;
        }
    }
    if (!GetAbstrValuesUnit()->UnifyValues(other->GetAbstrValuesUnit(), UM_AllowDefaultThis, &reason)) {
        Fail(mySSPrintF("ValuesUnit is incompatible with the result of the calculation '%s' because\n%s",
                        GetCalcRuleText(), reason),
             PS_MetaInfo);
        return false;
    }
    return true;
}

void AbstrDataItem::ClearData() const {
    if (m_DataObject)
        m_DataObject->ReleaseTiles();
    TreeItem::ClearData();
}

void AbstrDataItem::CopyProps(TreeItem* dest, const CopyTreeContext& context) const {
    TreeItem::CopyProps(dest, context);
    if (!dest->IsDataItem())
        return;
    auto* target = static_cast<AbstrDataItem*>(dest);
    if (target->m_DomainUnitName.IsDefined())
        return;
    // An item made with units rather than unit names, as the exported functions make one, is copied with the names
    // that its units have from where it stands: a copy in a template's instance then finds its units as the copy
    // of a scripted item does, instead of none.
    auto nameOf = [&](TokenID name, const AbstrUnit* (AbstrDataObject::*unit)() const) {
        if ((name.IsDefined() && name != TokenID::GetEmptyID()) || !m_DataObject)
            return name;
        return ((*m_DataObject).*unit)()->GetScriptName(this);
    };
    if (IsCacheItem() && m_DataObject && BindsToResultUnits(target, context))
        return;
    TokenID domainName = nameOf(m_DomainUnitName, &AbstrDataObject::GetAbstrDomainUnit);
    TokenID valuesName = nameOf(m_ValuesUnitName, &AbstrDataObject::GetAbstrValuesUnit);
    // A copy by expression (a client's, or one that loop and for_each make of their template) lands elsewhere in the
    // tree, where the names that the source gives its units ("." for the unit that holds it) may find another unit or
    // none: a unit outside the copied tree is named in full. The instances of a template call keep the names as the
    // template gives them.
    if (context.GetMode() == DCM_ClientCopy) {
        const TreeItem* root = context.GetSourceRoot();
        auto outsideName = [&](TokenID name, const AbstrUnit* (AbstrDataObject::*unitOf)() const) {
            const AbstrUnit* unit = nullptr;
            try {
                if (m_DataObject)
                    unit = ((*m_DataObject).*unitOf)();
                else if (name.IsDefined() && name != TokenID::GetEmptyID() && GetTreeParent())
                    unit = UnitClass::GetUnitOrDefault(GetTreeParent(), name);
            } catch (const KelException&) {
                return name; // the names cannot be followed from here: the source's own stay
            }
            if (!unit || unit->IsDefaultUnit() || root->DoesContain(unit))
                return name;
            TokenID full = unit->GetFullName();
            return full.empty() ? name : full;
        };
        domainName = outsideName(domainName, &AbstrDataObject::GetAbstrDomainUnit);
        valuesName = outsideName(valuesName, &AbstrDataObject::GetAbstrValuesUnit);
    }
    target->SetUnitNames(domainName, valuesName, GetValueComposition());
}

bool AbstrDataItem::BindsToResultUnits(AbstrDataItem* target, const CopyTreeContext& context) const {
    // The units of a calculated result that are results themselves have no name that the copy could find them by.
    // The copy is bound to the units as objects; the result's root unit and the units below it are those of the
    // copy's root, which stands for the result in the tree.
    const AbstrUnit* domain = m_DataObject->GetAbstrDomainUnit();
    const AbstrUnit* values = m_DataObject->GetAbstrValuesUnit();
    if (!domain->IsCacheItem() && !values->IsCacheItem())
        return false;
    auto inCopy = [&](const AbstrUnit* unit) -> const AbstrUnit* {
        const TreeItem* root = context.GetSourceRoot();
        TreeItem* copyRoot = context.GetCopyRoot();
        if (!unit->IsCacheItem() || !copyRoot || !root->DoesContain(unit))
            return unit;
        const TreeItem* counterpart =
            unit == root ? copyRoot : copyRoot->GetSubTreeItemByID(TokenID(context.GetAbsOrRelName(unit)));
        return counterpart && counterpart->IsUnit() ? static_cast<const AbstrUnit*>(counterpart) : unit;
    };
    target->SetUnitNames(TokenID::GetEmptyID(), TokenID::GetEmptyID(), GetValueComposition());
    target->AdoptDataObject(static_cast<const DataItemClass*>(m_DataObject->GetDynamicClass()), inCopy(domain),
                            inCopy(values));
    return true;
}

SizeT AbstrDataItem::HeldElements() const {
    // Values that lie in a file of the calculation cache show their count only while their tile is open: unopened,
    // the tile would count none.
    const TileLock open(GetDataObj(), 0);
    return GetDataObj()->GetNrTileElements(0);
}

void AbstrDataItem::FitConfigDataToDomain() const {
    if (!GetTSF(TSF_HasConfigData))
        return;
    const AbstrUnit* domain = GetAbstrDomainUnit();
    if (domain->GetNrTiles() != 1)
        return;
    // Values of the item's own that lie in a closed file of the calculation cache are opened as the file holds
    // them, so that they follow a domain that changed meanwhile as those in memory do: opened at the domain's new
    // count, a file of fewer values is refused as cut short.
    if (!IsDataInMem()) {
        DataStoreManager* cache = DataStoreManager::Curr();
        if (!GetTSF(TSF_DsAllocated) || GetLockCount() != 0 || !cache || !cache->OpenData(this, TileCounts::AsStored))
            return;
    }
    const SizeT count = domain->GetCount(false, c_AllTiles);
    if (count == c_UndefinedCount || HeldElements() == count)
        return;
    const_cast<AbstrDataItem*>(this)->AdaptDataToDomainChange();
    // Values that could not follow their domain are not read as if they did.
    if (WasFailed())
        ThrowFail();
    const SizeT held = HeldElements();
    if (held != count)
        throwItemErrorF("%d values do not fit the %d elements of domain %s", held, count, domain->GetName());
}

void AbstrDataItem::AdaptDataToDomainChange() {
    if (!IsDataInMem() && !GetTSF(TSF_DsAllocated))
        return;
    const bool dataBlock = m_Calculator && m_Calculator->IsDataBlockTask();
    if (!GetCalcRuleText().empty() && !dataBlock)
        return;
    try {
        // A data block gives all its values again. Values of the item's own, such as those that a client wrote over
        // its block, cover the elements that the domain had: those that it gains were given none, and are undefined,
        // as those that a short data block leaves, rather than zeros that read as if they had been written.
        const bool ownValues = !dataBlock && IsDataInMem() && GetAbstrDomainUnit()->GetNrTiles() == 1;
        // Counted as they lie: a file of the cache counts none while it is not open, and every value would be
        // taken for one that the domain gained.
        const SizeT held = ownValues ? HeldElements() : 0;
        DataWriteLock lock(this, DwlType::UpdatePrimaryData);
        if (ownValues)
            for (SizeT i = held, n = lock->GetNrTileElements(0); i < n; ++i)
                lock->SetNull(i);
        lock.Commit();
    } catch (const KelException& error) {
        Fail(error.GetAsText(), PS_PrimaryData);
    }
}

} // namespace kel
