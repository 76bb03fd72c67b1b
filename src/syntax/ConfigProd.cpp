/*
 * Builds the item tree from the grammar's events, with a current item and a stack of open items as
 * the shared state. A heading makes an item below the top of the stack, and the property, storage,
 * namespace, range and data block events that follow act on it. Opening a block moves the current
 * item onto the stack and closing it moves it back, so a finished parse leaves its result as the
 * current item. An include runs a nested load and takes over the item that it returns.
 */
#include "syntax/ConfigProd.h"

#include "syntax/ConfigLoader.h"
#include "syntax/DataBlockTask.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/values/ValueTraits.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/SourceLocation.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitClass.h"

namespace kel {

// A context becomes the bottom of the stack, so the first heading makes a sub-item of it; an empty
// stack is what marks the root level.
ConfigProd::ConfigProd(TreeItem* context) : m_Context(context) {
    if (context)
        m_OpenItems.emplace_back(context);
}

ConfigProd::~ConfigProd() {
    if (!m_Done) {
        if (m_CurrentItem && m_CurrentItem.get() != m_Context)
            m_CurrentItem->EnableAutoDelete();
        // Goes from the innermost open item outward, so that sub-items are let go before the items
        // that hold them.
        for (auto i = m_OpenItems.rbegin(); i != m_OpenItems.rend(); ++i)
            if (*i && i->get() != m_Context)
                (*i)->EnableAutoDelete();
    }
}

void ConfigProd::ValueType(TokenID name) {
    m_ValueType = ValueClass::FindByScriptName(name);
    if (!m_ValueType)
        throwErrorD("Unknown ValueType", name.GetStr());
}

void ConfigProd::ItemBegin(const ItemHeading& heading) {
    // An entity counts in UInt32, whatever type an earlier event stored; this has to be set before
    // CreateHeadingItem picks the unit class by it.
    if (heading.entity)
        m_ValueType = ValueWrap<UInt32>::GetStaticClass();
    m_WideIntegers = ReadsWideIntegers(heading.valuesUnit);
    CreateHeadingItem(heading);
}

void ConfigProd::CreateHeadingItem(const ItemHeading& heading) {
    const bool hasDomain = heading.domainUnit != TokenID();
    const bool hasComposition = heading.composition != HeadingComposition::none;
    if (m_OpenItems.empty()) {
        if (heading.kind != SignatureType::container)
            ThrowError(SharedStr("root of configuration tree must be a container"));
        // An item that is already current at root level is kept: no second root is made, and only
        // its location is set anew below.
        if (!m_CurrentItem)
            m_CurrentItem = TreeItem::CreateConfigRoot(heading.name);
    } else {
        TreeItem* parent = m_OpenItems.back().get();
        // Tested before anything is made, so a duplicate name leaves the first item as it was and
        // the error is raised on the parent.
        if (parent->GetSubTreeItemByID(heading.name.GetID()))
            parent->throwItemErrorF("SubItem '%s' is already defined", heading.name.GetID().GetStr());
        switch (heading.kind) {
        case SignatureType::container:
            if (hasComposition)
                throwKelErrD("Illegal ValueComposition at container definition");
            if (hasDomain)
                throwKelErrD("Illegal domain-unit at container definition");
            m_CurrentItem = parent->CreateItem(heading.name);
            break;
        case SignatureType::unit:
            if (hasDomain)
                throwKelErrD("Illegal domain-unit at unit definition");
            if (hasComposition)
                throwKelErrD("Units with non-singular ValueComposition are now obsolete");
            // Relies on a value type stored by ValueType or, for an entity, by ItemBegin.
            if (m_ValueType->IsSequence())
                throwKelErrD("Illegal composite type at unit definition");
            m_CurrentItem = UnitClass::Find(m_ValueType)->CreateUnit(parent, heading.name);
            break;
        case SignatureType::attribute:
        case SignatureType::parameter: {
            if (heading.kind == SignatureType::parameter && hasDomain && heading.domainUnit != TokenID("void"))
                throwKelErrD("Illegal domain-unit at parameter definition");
            // A parameter gets the domain "void" whether its heading names it or not; an attribute
            // keeps the domain it names, and gets "." without one.
            TokenID domain = heading.kind == SignatureType::parameter ? TokenID("void")
                             : hasDomain                              ? heading.domainUnit
                                                                      : TokenID(".");
            // The cast carries the number over, so both enumerations must give a composition the
            // same value; none is replaced before it gets that far.
            ValueComposition composition = hasComposition ? ValueComposition(heading.composition) : VC_Single;
            m_CurrentItem = CreateAbstrDataItem(parent, heading.name, domain, heading.valuesUnit, composition);
            break;
        }
        }
    }
    SharedStr fileName = CurrentIncludeFileName();
    m_CurrentItem->SetLocation(new SourceLocation(fileName, heading.where.line, heading.where.column));
}

// Between the start of a block and its first sub-item there is no current item; the nearest open
// one then stands in, and null remains only when nothing was made or given.
TreeItem* ConfigProd::InnermostItem() const {
    if (m_CurrentItem)
        return m_CurrentItem.get();
    for (auto i = m_OpenItems.rbegin(); i != m_OpenItems.rend(); ++i)
        if (*i)
            return i->get();
    return nullptr;
}

void ConfigProd::Property(TokenID name, WeakStr text) {
    TreeItem* item = m_CurrentItem.get();
    // The search starts at the item's dynamic class, so the names that are accepted depend on the
    // kind of item.
    AbstrPropDef* def = item->GetDynamicClass()->FindPropDef(name);
    if (!def)
        item->throwItemErrorF("Unknown property '%s'", name.GetStr());
    def->SetValueAsCharArray(item, text.c_str());
}

void ConfigProd::Storage(TokenID type, TokenID fileName) {
    // The item's own storage call reports its errors directly, not through the exported frame.
    m_CurrentItem->SetStorageManager(fileName.GetStr(), type.GetStr(), false);
}

void ConfigProd::Using(TokenID path) {
    m_CurrentItem->AddUsingUrl(path);
}

void ConfigProd::UnitRange() {
    TreeItem* item = m_CurrentItem.get();
    if (!item->IsUnit())
        item->throwItemErrorF("cannot be casted to type %s", "AbstrUnit");
    AbstrUnit* unit = static_cast<AbstrUnit*>(item);
    const ValueClass* type = unit->GetValueType();
    // Bit units count a fixed number of values: their range cannot be set, like that of a non-numeric unit.
    if ((!type->IsNumeric() && type->GetNrDims() != 2) || (type->GetNrDims() == 1 && !unit->IsRanged()))
        ThrowError(mySSPrintF("DoUnitRangeProp: this unit does not allow range assignment because its ValueType is %s",
                              type->GetName()));
    // The range kind of nrofrows is always a number: one dimension.
    if (type->GetNrDims() != 1)
        ThrowError(mySSPrintF("DoUnitRangeProp: the provided range is incompatible with the ValueType %s of this unit",
                              type->GetName()));
    // The bound that ends the rows must be a value of the type: a larger one would become the undefined value and
    // the unit would silently count fewer rows (or none) than asked for.
    // Bytes and 16-bit numbers count every value of their type (256 rows of UInt8), the last one past their bounds.
    const bool countsEveryValue = type->IsIntegral() && !type->IsSigned() && type->GetBitSize() < 32;
    // For UInt8 the limit is 255 + 1 = 256: nrofrows = 256 passes and 257 raises. Signed types,
    // and those of 32 bits or more, stop at their maximum itself.
    const Float64 maxRows = type->GetMaxValueAsFloat64() + (countsEveryValue ? 1 : 0);
    if (m_RangeUpper > maxRows)
        ThrowError(mySSPrintF("DoUnitRangeProp: nrofrows = %.0f exceeds the %.0f rows that a unit of ValueType %s can "
                              "count",
                              m_RangeUpper, maxRows, type->GetName()));
    unit->SetRangeAsFloat64(m_RangeLower, m_RangeUpper);
    // The range is the unit's configured data: copies of the unit (its template's instances) take it over.
    unit->MarkConfiguredRange();
}

void ConfigProd::DataBlock(CharPtrRange text, std::uint32_t valueCount) {
    TreeItem* item = m_CurrentItem.get();
    if (!item->IsDataItem())
        item->throwItemError("DataBlockAssignment: assignee must be a DataItem");
    // Only the text and the number of values are handed on; the task becomes the item's
    // calculator.
    item->SetCalculator(new DataBlockTask(static_cast<AbstrDataItem*>(item), text.begin(), text.end(), valueCount));
}

void ConfigProd::BlockStart() {
    m_OpenItems.push_back(std::move(m_CurrentItem));
    m_CurrentItem = nullptr;
}

void ConfigProd::BlockEnd() {
    // The last sub-item gives way to the item that holds the block, and the next heading again
    // finds the parent on top. Each call needs its own BlockStart, as the stack is not tested for
    // being empty.
    m_CurrentItem = std::move(m_OpenItems.back());
    m_OpenItems.pop_back();
}

void ConfigProd::Include(TokenID fileName) {
    // Inside a block the included item goes below the block's item. At root level without a
    // current item the context is null, and the included file makes a new root.
    TreeItem* context = m_OpenItems.empty() ? m_CurrentItem.get() : m_OpenItems.back().get();
    if (LoadsDesktops()) {
        // Null is accepted here, since a desktop file that fails has already been reported and
        // left out.
        m_CurrentItem = AppendDesktopFile(fileName.GetStr(), context);
        return;
    }
    TreeItem* result = AppendTreeFromConfiguration(fileName.GetStr(), context);
    // Assigned before the test, so that on null the error names the including item, found on the
    // stack.
    m_CurrentItem = result;
    if (!result)
        ThrowError(mySSPrintF("Parse error in included config file %s", fileName.GetStr()));
}

void ConfigProd::ThrowError(WeakStr message) {
    TreeItem* item = InnermostItem();
    throwErrorF("Semantic", "%s\n%s", message, item ? item->GetSourceName() : SharedStr());
}

} // namespace kel
