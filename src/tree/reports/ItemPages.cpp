/*
 * Writes three pages about a tree item to an OutStreamBase: the general page, the page of all
 * properties and the explore page. Each opens a PageHeader, which keeps the body element open, and
 * then fills XML_Table rows through small helpers that decide whether a label or value becomes a
 * link. For the general page, unit preparation may be suspended; the helpers then return false,
 * the rest is left out, and WriteGeneralPage reports the page as incomplete. The explore page
 * calls itself for used namespaces and parents, sharing one set of items already listed.
 */
#include "tree/reports/ItemPages.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "symbols/LispRef.h"
#include "tree/api/Tree.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/items/UsingCache.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/reports/XML_Table.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/AssociatedFile.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitClass.h"

#include <set>

namespace kel {

namespace {

constexpr const char c_BodyColor[] = "#DDD2D0";
// Sets off the rows that head a block: a unit, the calculation rule, a storage or a class.
constexpr const char c_RowColor[] = "#FFFFE0";
/// A bound on chains of referred items, which should end long before.
constexpr unsigned c_MaxChainLength = 10000;

using Row = XML_Table::Row;

/// The text of a value as a formatted stream writes it.
template <typename T>
SharedStr FormattedText(const T& value) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    out << value;
    // Built from the begin and end of the buffer, so the text needs no terminating zero.
    return SharedStr(buffer.GetData(), buffer.GetDataEnd());
}

// Same approach as FormattedText, but a Lisp expression writes itself through Print.
SharedStr LispText(LispPtr expr) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    expr.Print(out);
    return SharedStr(buffer.GetData(), buffer.GetDataEnd());
}

// The name as shown to the reader; EditLabelCell builds its link from GetFullName instead.
SharedStr FullNameOf(const TreeItem* item) {
    return SharedStr(item->GetFullNameAsSpelt().c_str());
}

/// The body of a page with the item's name as heading, linked to its general page; the body stays open for the
/// scope's life.
class PageHeader {
public:
    // The colour attribute has to be written while BODY is still the innermost element, thus
    // before the heading opens. The link and the heading are locals and close, in that order, when
    // the constructor ends; only m_Body stays open.
    PageHeader(OutStreamBase& out, const TreeItem* item) : m_Body(out, "BODY") {
        out.WriteAttr("bgcolor", c_BodyColor);
        XML_OutElement heading(out, "H2");
        XML_hRef link(out, MakeGeneralPageLink(item).c_str());
        out.WriteValue(item->GetName());
    }

private:
    XML_OutElement m_Body;
};

/// A link to the general page of the item, with its full name as text.
void GeneralPageLink(OutStreamBase& out, const TreeItem* item, const char* text = nullptr) {
    // A given text replaces the full name; either is cut at c_MaxLinkTextLength and then ends in
    // "...".
    SharedStr name = FullNameOf(item);
    XML_hRef link(out, MakeGeneralPageLink(item).c_str());
    out.WriteValueN(text ? text : name.c_str(), c_MaxLinkTextLength, "...");
}

void LineBreak(OutStreamBase& out) {
    XML_OutElement br(out, "BR", "", false);
}

/// The cell that lets the client edit the property of the other item (null: of the shown item).
void EditLabelCell(Row& row, const char* prop, const TreeItem* other, const char* label) {
    if (!label || !*label)
        label = prop;
    // A cache item gets the bare label, without an edit link.
    if (other && other->GetTSF(TSF_IsCacheItem)) {
        row.ValueCell(label);
        return;
    }
    // For the property Range of another unit this gives "kel:edit!Range:" followed by that unit's
    // full name; for the shown item it is just "kel:edit!Range".
    SharedStr link =
        other ? mySSPrintF("kel:edit!%s:%s", prop, other->GetFullName().GetStr()) : mySSPrintF("kel:edit!%s", prop);
    row.LinkCell(label, link.c_str());
}

void EditRow(XML_Table& table, const char* prop, const TreeItem* other, WeakStr value) {
    Row row(table);
    EditLabelCell(row, prop, other, prop);
    row.ValueCell(value.c_str());
}

// One cell across both columns that holds nothing but the given empty element: "HR" draws a line,
// "BR" leaves a gap.
void SeparatorRow(XML_Table& table, const char* tag) {
    Row row(table);
    OutStreamBase& out = table.GetStream();
    XML_OutElement cell(out, "TD");
    out.WriteAttr("COLSPAN", 2u);
    XML_OutElement separator(out, tag, "", false);
}

// States without a case of their own fall to the default and read as work in progress.
const char* ProgressLabel(std::uint32_t state) {
    switch (state) {
    case PS_None:
    case PS_MetaInfo: return "Invalidated";
    case PS_PrimaryData: return "Calculated";
    case PS_Validation:
    case PS_Commit: return "Validated";
    default: return "Calculating";
    }
}

/// The item's referred item, passing over cache items; null at the end of the chain.
const TreeItem* NextReferred(const TreeItem* item) {
    const TreeItem* referred = item->GetReferredItem();
    // The counter ends the walk even if cache items refer to each other in a circle.
    for (unsigned n = 0; referred && referred->GetTSF(TSF_IsCacheItem) && n != c_MaxChainLength; ++n)
        referred = referred->GetReferredItem();
    // The cache flag is tested again because the loop may have stopped at its bound while still on
    // a cache item. An item that leads back to itself gives null, so that callers who follow the
    // chain come to an end.
    return referred && referred != item && !referred->GetTSF(TSF_IsCacheItem) ? referred : nullptr;
}

// Writes no row at all when the item has no cdf property.
void CdfRow(XML_Table& table, const TreeItem* item) {
    TokenID cdf = cdfPropDefPtr->GetValue(item);
    if (cdf.empty())
        return;
    Row row(table);
    EditLabelCell(row, "cdf", nullptr, "ClassDiagram");
    row.LinkCell(cdf.GetStr(), (SharedStr("kel:dp.general:") + SharedStr(cdf.GetStr())).c_str());
}

/// The range text of a unit of one or two dimensions; empty for other units.
SharedStr RangeText(XML_Table& table, const AbstrUnit* unit, std::uint32_t state) {
    // Besides returning the range text, this writes the Metric or Projection row itself, which
    // therefore stands above the Range row that the caller adds. That row appears even when the
    // range turns out not to be calculated.
    const ValueClass* type = unit->GetUnitClass()->GetValueType();
    std::uint32_t nrDims = unit->GetNrDims();
    if (nrDims == 1 && !type->IsNumeric())
        return SharedStr();
    if (nrDims != 1 && nrDims != 2)
        return SharedStr();
    SharedStr geometry = nrDims == 1 ? unit->GetMetricStr() : unit->GetProjectionStr();
    if (!geometry.empty())
        EditRow(table, nrDims == 1 ? "Metric" : "Projection", unit, geometry);
    // The state is tested first, so a unit that has not got beyond its meta information is not
    // asked to prepare data just for this page.
    if (state <= PS_MetaInfo || !unit->PrepareDataUsage(DRL_Update))
        return SharedStr("Not Calculated");
    if (nrDims == 1) {
        Float64 lower, upper;
        unit->GetRangeAsFloat64(&lower, &upper);
        // Written as a negated comparison so that a NaN bound also counts as unbounded. Bounds 3
        // and 2 give "unbounded", while 3 and 3 are still a range.
        if (!(upper >= lower))
            return SharedStr("unbounded");
        return mySSPrintF("From %s to %s", FormattedText(lower), FormattedText(upper));
    }
    Float64 lowerRow, lowerCol, upperRow, upperCol;
    unit->GetRangeAsDPoint(&lowerRow, &lowerCol, &upperRow, &upperCol);
    // Both dimensions must be in order; one reversed or NaN bound makes the whole range unbounded.
    if (!(upperRow >= lowerRow && upperCol >= lowerCol))
        return SharedStr("unbounded");
    return mySSPrintF("From {%s, %s} to {%s, %s}", FormattedText(lowerRow), FormattedText(lowerCol),
                      FormattedText(upperRow), FormattedText(upperCol));
}

/// The element type, range and count of the unit; false when work was suspended.
bool UnitDetails(XML_Table& table, const AbstrUnit* unit) {
    const ValueClass* type = unit->GetUnitClass()->GetValueType();
    table.NameValueRow("ElementType", type->GetName());
    // Inside a template only the element type is shown, and the block counts as complete.
    if (unit->GetTSF(TSF_InTemplate))
        return true;
    // Read once, before RangeText may prepare the unit, so the range and the count are judged by
    // the same state.
    std::uint32_t state = KEL_TreeItem_GetProgressState(unit);
    SharedStr range;
    bool rangeFailed = false;
    // A failure becomes the text of the Range row instead of ending the page. The count is then
    // left out, as it is for element types that are not integral.
    try {
        range = RangeText(table, unit, state);
    } catch (const KelException& error) {
        range = error.GetAsText();
        rangeFailed = true;
    }
    if (!range.empty())
        EditRow(table, "Range", unit, range);
    if (rangeFailed || !type->IsIntegral())
        return !SuspendTrigger::DidSuspend();
    SharedStr count;
    try {
        // Suspension is tested first: if working out the range was suspended, the count does not
        // start new work and reads "Not Calculated".
        if (SuspendTrigger::DidSuspend() || state < PS_PrimaryData || !unit->PrepareDataUsage(DRL_Update))
            count = SharedStr("Not Calculated");
        else
            count = FormattedText(unit->GetCount(false));
    } catch (const KelException& error) {
        count = error.GetAsText();
    }
    table.NameValueRow("NrElements", count.c_str());
    return !SuspendTrigger::DidSuspend();
}

/// A unit with its label; false when work was suspended.
bool UnitBlock(XML_Table& table, const char* label, const AbstrUnit* unit) {
    // A missing unit writes nothing and counts as complete, so the caller goes on with the next
    // block.
    if (!unit)
        return true;
    SeparatorRow(table, "HR");
    {
        Row row(table, c_RowColor);
        EditLabelCell(row, label, nullptr, label);
        // The default unit of a unit class is shown by the name of its value type, without a link
        // to a page.
        if (unit->GetUnitClass()->CreateDefault() == unit)
            row.ValueCell(unit->GetUnitClass()->GetValueType()->GetName());
        else
            row.LinkCell(FullNameOf(unit).c_str(), MakeGeneralPageLink(unit).c_str());
    }
    return UnitDetails(table, unit);
}

bool DataItemBlocks(XML_Table& table, const AbstrDataItem* item) {
    table.NameValueRow("ValuesType", item->GetDataObj()->GetValuesType()->GetName());
    CdfRow(table, item);
    const AbstrUnit* valuesUnit = item->GetAbstrValuesUnit();
    // The units are only shown when the item got through its meta information without failing.
    if (!item->IsFailed(PS_MetaInfo)) {
        if (!UnitBlock(table, "DomainUnit", item->GetAbstrDomainUnit()))
            return false;
        if (!UnitBlock(table, "ValuesUnit", valuesUnit))
            return false;
        const TreeItem* referred = item->GetReferredItem();
        // Follows the whole chain of referred items and adds a block for the values unit of each
        // data item on it. Unlike NextReferred, this does not pass over cache items. An item that
        // refers to itself ends the chain, and the bound ends longer circles.
        for (unsigned n = 0; referred && n != c_MaxChainLength; ++n) {
            if (referred->IsDataItem() && !UnitBlock(table, "Derived ValuesUnit",
                                                     static_cast<const AbstrDataItem*>(referred)->GetAbstrValuesUnit()))
                return false;
            const TreeItem* next = referred->GetReferredItem();
            referred = next != referred ? next : nullptr;
        }
    }
    CdfRow(table, valuesUnit);
    return true;
}

// Tells where the item's values come from, by the first case that fits: its own expression, a file
// when it has no calculator, a data block in the script, or a rule given by its parent. The first
// and last cases may set an item to follow, and the chain from there is written below.
void CalculationRuleRow(XML_Table& table, const TreeItem* item) {
    OutStreamBase& out = table.GetStream();
    Row row(table, c_RowColor);
    row.LinkCell("CalculationRule", "kel:Edit Definition");
    // Stays open until the function returns, so the lines about referred items land in the same
    // cell as the rule.
    Row::Cell cell(row);
    const TreeItem* follow = nullptr;
    SharedStr expr = item->GetExpr();
    if (!expr.empty()) {
        out.WriteValue(expr.c_str());
        // A rule that starts with '=' yields another expression, which is shown below it. In a
        // template it is not evaluated, so the calculator is not asked for there.
        if (expr.c_str()[0] == '=') {
            LineBreak(out);
            if (item->GetTSF(TSF_InTemplate))
                out.WriteValue("which isn't evaluated here since this item is part of a template definition");
            else {
                out.WriteValue("which evaluates to:");
                LineBreak(out);
                out.WriteValue(item->GetCalculator()->GetExprText().c_str());
            }
        }
        follow = NextReferred(item);
    } else if (!item->HasCalculator()) {
        SharedStr file = AssociatedFileName(item);
        out.WriteValue("Read from ");
        out.WriteValue(file.empty() ? "<none>" : AbstrStorageManager::MaskPassword(file).c_str());
    } else if (const AbstrCalculator* block = item->GetCalculator(); block->IsDataBlockTask()) {
        // The values that the script gives in a block are the item's own, not a rule of its parent.
        out.WriteValueN(block->GetExprText().c_str(), c_MaxLinkTextLength, "...");
    } else {
        const AbstrCalculator* calculator = item->GetCalculator();
        const TreeItem* result = calculator->CreateResultingTreeItem(false, true);
        // Without a result the calculator raises its failure; WriteGeneralPage catches it and the
        // page ends at this row.
        if (!result)
            calculator->ThrowFail();
        // A result that is a real tree item can be linked to, and its source item starts the
        // chain. A cache item has no page to link to here, so the calculator's expression is shown
        // instead.
        if (!result->GetTSF(TSF_IsCacheItem)) {
            out.WriteValue("assigned by ");
            if (const TreeItem* parent = item->GetTreeParent())
                GeneralPageLink(out, parent, "parent");
            out.WriteValue(" to ");
            GeneralPageLink(out, result);
            follow = result->GetSourceItem();
        } else
            out.WriteValue(mySSPrintF("defined by parent as: %s", calculator->GetAsSLispExprOrg()).c_str());
    }
    // One line for each further item. After NextReferred returns null the loop stops.
    for (unsigned n = 0; follow && n != c_MaxChainLength; ++n) {
        LineBreak(out);
        out.WriteValue("which refers to");
        GeneralPageLink(out, follow);
        follow = NextReferred(follow);
    }
}

// A null expression gives no row.
void LispRow(XML_Table& table, const char* label, LispPtr expr) {
    if (!expr)
        return;
    Row row(table);
    row.ValueCell(label);
    row.ValueCell(LispText(expr).c_str());
}

void StorageBlock(XML_Table& table, const TreeItem* item, bool showAll) {
    const TreeItem* parent = item->GetStorageParent(false);
    const AbstrStorageManager* manager = parent ? parent->GetStorageManager() : nullptr;
    if (!manager)
        return;
    bool readOnly = manager->IsReadOnly();
    bool calculated = item->HasCalculator();
    // A calculated item does not take its values from the storage, and a read-only storage cannot
    // receive them, so there is nothing to tell about the two together.
    if (readOnly && calculated)
        return;
    SeparatorRow(table, "BR");
    {
        Row row(table, c_RowColor);
        // For units and data items the label gives the direction: a calculated item is written to
        // the storage (DataTarget), another is read from it (DataSource). Other items just say
        // "Storage".
        bool holdsData = item->IsUnit() || item->IsDataItem();
        row.ValueCell(holdsData ? (calculated ? "DataTarget" : "DataSource") : "Storage");
        // A connection text may hold a password: the page shows it masked, as the messages do.
        row.LinkCell(AbstrStorageManager::MaskPassword(SharedStr(manager->GetName())).c_str(),
                     AbstrStorageManager::MaskPassword(manager->GetUrl()).c_str());
    }
    {
        Row row(table);
        row.ValueCell("assigned to");
        row.LinkCell(FullNameOf(parent).c_str(), MakeGeneralPageLink(parent).c_str());
    }
    // The type belongs to the item that holds the storage, whereas the SQL text below is read from
    // the shown item itself.
    TokenID type = storageTypePropDefPtr->GetValue(parent);
    if (!type.empty())
        table.NameValueRow("StorageType", type.GetStr());
    table.NameValueRow("ReadOnly", FormattedText(std::uint32_t(readOnly ? 1 : 0)).c_str());
    SharedStr sql = sqlStringPropDefPtr->GetValue(item);
    if (showAll || !sql.empty())
        EditRow(table, "SqlString", nullptr, sql);
}

// Returns false as soon as a unit block was suspended, leaving out the rows after it; the table
// and the body are closed by their destructors. With showAll, empty properties get a row too, so
// that they can be edited.
bool GeneralPageBody(const TreeItem* item, OutStreamBase& out, bool showAll) {
    PageHeader header(out, item);
    XML_Table table(out);
    EditRow(table, "FullName", nullptr, FullNameOf(item));
    // A failed item keeps the progress at which it failed, whose label would read as done: it is called failed.
    const bool failed = item->IsFailed();
    table.NameValueRow("Status",
                       mySSPrintF("%s at %d", failed ? "Failed" : ProgressLabel(KEL_TreeItem_GetProgressState(item)),
                                  item->GetLastChangeTS())
                           .c_str());
    if (failed)
        table.NameValueRow("FailReason", item->GetFailReason().c_str());
    SharedStr label = labelPropDefPtr->GetValue(item);
    if (showAll || !label.empty())
        EditRow(table, "Label", nullptr, label);
    SharedStr descr = item->GetDescr();
    if (showAll || !descr.empty())
        EditRow(table, "Descr", nullptr, descr);
    if (item->IsDataItem() && !DataItemBlocks(table, static_cast<const AbstrDataItem*>(item)))
        return false;
    if (item->IsUnit()) {
        if (!UnitDetails(table, static_cast<const AbstrUnit*>(item)))
            return false;
        CdfRow(table, item);
    }
    SeparatorRow(table, "HR");
    CalculationRuleRow(table, item);
    if (item->HasCalculator())
        LispRow(table, "ParseResult", item->GetCalculator()->GetOrgLispExpr());
    LispRow(table, "CacheEntry", item->GetAsLispRef(0));
    StorageBlock(table, item, showAll);
    return true;
}

// Data items get two cells more than other items: the domain unit's name and the metric of the
// values unit.
void ItemRow(XML_Table& table, const TreeItem* sub) {
    Row row(table);
    row.LinkCell(sub->GetName(), MakeExplorePageLink(sub).c_str());
    row.ValueCell(sub->GetDescr().c_str());
    row.ValueCell(AssociatedFileType(sub).c_str());
    if (sub->IsDataItem()) {
        const auto* data = static_cast<const AbstrDataItem*>(sub);
        row.ValueCell(data->GetAbstrDomainUnit()->GetDisplayName().c_str());
        row.ValueCell(data->GetAbstrValuesUnit()->GetFormattedMetricStr().c_str());
    }
}

// Lists the sub-items of one item, then does the same for the namespaces it uses and for its
// parent. The origin is the item that led here, null for the first, and the relation describes the
// link between them.
void Explore(OutStreamBase& out, const TreeItem* item, const TreeItem* origin, const char* relation, bool showAll,
             std::set<const TreeItem*>& explored) {
    PageHeader header(out, item);
    {
        XML_Table table(out);
        if (origin) {
            Row row(table);
            row.ValueCell(relation);
            row.LinkCell(origin->GetName(), MakeExplorePageLink(origin).c_str());
        }
        // The item is entered before any recursion, so circles end: when a parent uses its own
        // child, the second visit to either writes only the heading, the origin row and this note.
        // The table is closed first to put the note below it.
        if (!explored.insert(item).second) {
            table.Close();
            out.WriteValue("(repetition of sub items omitted)");
            return;
        }
        // Must come before the sub-items are walked.
        item->MakeSubItemsReady();
        auto rowUnlessHidden = [&](const TreeItem* sub) {
            if (showAll || !sub->GetTSF(TSF_InHidden))
                ItemRow(table, sub);
        };
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            rowUnlessHidden(sub);
        // Sub-items that come from referred items are listed as well, nearest first, in the same
        // table. The walk stops at the item itself or at the bound.
        const TreeItem* referred = item->GetCurrRefItem();
        for (unsigned n = 0; referred && referred != item && n != c_MaxChainLength; ++n) {
            for (const TreeItem* sub = referred->GetFirstVisibleSubItem(); sub; sub = sub->GetNextVisibleItem())
                rowUnlessHidden(sub);
            referred = referred->GetCurrRefItem();
        }
    }
    UsingCache* usings = item->GetOrCreateUsingCache();
    unsigned nrUsings = usings->GetNrUsings();
    // Also guards the loop below: with an unsigned count of 0, nrUsings - 1 would wrap to a huge
    // index.
    if (nrUsings == 0)
        return;
    // Goes from the last entry down to 1 and leaves out entry 0: with three usings it visits 2 and
    // 1, with one it visits none.
    for (unsigned i = nrUsings - 1; i >= 1; --i)
        if (const TreeItem* ns = usings->GetUsing(i))
            Explore(out, ns, item, "is used by", showAll, explored);
    if (const TreeItem* parent = item->GetTreeParent())
        Explore(out, parent, item, "is parent of", showAll, explored);
}

} // namespace

// Returns whether the page is complete; on false the caller should ask again.
bool WriteGeneralPage(const TreeItem* item, OutStreamBase& out, bool showAll) {
    // Comes before any row is made, because UnitDetails reads DidSuspend to decide whether the
    // page is complete.
    SuspendTrigger::Resume();
    // The status row comes first, but the rows after it may make the item fail: a page that calls the item
    // invalidated while it failed meanwhile is not complete, so that the caller asks again and shows the failure.
    const bool failedBefore = item->IsFailed();
    // Keeps this value when GeneralPageBody throws, as the assignment is then not reached. The
    // result then depends on whether the item failed in the meantime.
    bool complete = true;
    try {
        complete = GeneralPageBody(item, out, showAll);
    } catch (...) {
        // The page ends where it stands; the client shows what was written.
    }
    return complete && (failedBefore || !item->IsFailed());
}

void WriteAllPropsPage(const TreeItem* item, OutStreamBase& out, bool showAll) {
    PageHeader header(out, item);
    XML_Table table(out);
    // Goes from the item's own class up to the outermost base class, with a heading row for each
    // and the properties that class defines below it.
    for (const Class* cls = item->GetDynamicClass(); cls; cls = cls->GetBaseClass()) {
        {
            Row row(table, c_RowColor);
            row.ValueCell("CLASS");
            row.ValueCell(cls->GetName());
        }
        for (const AbstrPropDef* def = cls->GetLastPropDef(); def; def = def->GetPrevPropDef()) {
            SharedStr value = def->GetValueAsSharedStr(item);
            // A password is replaced only when there is one: the mask shows that it is set, while
            // an empty one stays empty and is left out unless showAll is given. A storage name
            // keeps its text apart from the password in it.
            if (def == passwordPropDefPtr && !value.empty())
                value = SharedStr(c_PasswordMask);
            else if (def == storageNamePropDefPtr)
                value = AbstrStorageManager::MaskPassword(value);
            if (showAll || !value.empty())
                EditRow(table, def->GetName(), nullptr, value);
        }
    }
}

void WriteExplorePage(const TreeItem* item, OutStreamBase& out, bool showAll) {
    // Lives for one page, so an item is listed in full once per page and again on the next
    // request.
    std::set<const TreeItem*> explored;
    Explore(out, item, nullptr, nullptr, showAll, explored);
}

} // namespace kel
