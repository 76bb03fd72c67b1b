/*
 * Counts per class how many elements of a data item fall in it, and turns the counts into
 * histogram bars. CreateCountItem sets up the count item as an expression, and FillSeries reads
 * its values in chunks. Until the count item exists, FillSeries returns false and GetTitles leaves
 * the bottom title unset.
 */
#include "client/views/ThemaInfo.h"

#include "client/app/KelSession.h"
#include "client/desktops/DesktopTexts.h"
#include "client/desktops/ItemText.h"
#include "client/views/ItemKinds.h"

#include "tree/api/DataValues.h"

#include <algorithm>

namespace kel {
namespace {

constexpr std::uint32_t c_UndefinedCount = 0xFFFFFFFFu;
constexpr const char* c_CountName = "HistogramCount";

} // namespace

ThemaInfo::ThemaInfo(const KEL_DataItem* item, const KEL_DataItem* classification)
    : m_Item(item), m_Classification(classification) {}

// The classes are the rows of the classification, or without one the item's values unit itself.
// CountRule makes the same choice, and the two must agree, as the rule's result has to fit this
// domain.
const KEL_Unit* ThemaInfo::ClassDomain() const {
    return m_Classification ? KEL_DataItem_GetDomainUnit(m_Classification) : KEL_DataItem_GetValuesUnit(m_Item);
}

// For an item /a/x with classification /b/c this gives "pcount(classify(/a/x,/b/c))", without one
// "pcount(/a/x)".
std::string ThemaInfo::CountRule() const {
    std::string counted = item::FullName(item::AsItem(m_Item));
    if (m_Classification)
        counted = "classify(" + counted + "," + item::FullName(item::AsItem(m_Classification)) + ")";
    return "pcount(" + counted + ")";
}

KEL_DataItem* ThemaInfo::CreateCountItem(KEL_TreeItem* parent) {
    // Counts have the index type of the counted domain.
    const KEL_ValueClass* domainType = KEL_Unit_GetValueType(KEL_DataItem_GetDomainUnit(m_Item));
    const KEL_Unit* countUnit = KEL_GetDefaultUnit(KEL_UnitClass_Find(KEL_ValueType_GetCrdClass(domainType)));
    std::string name = c_CountName;
    // A count item already under this parent keeps its name; the new one gets a name based on
    // "HistogramCount_".
    if (item::FindSubItem(parent, name))
        name = UniqueName(parent, name + "_");
    m_Count = KEL_CreateDataItem(parent, name.c_str(), ClassDomain(), countUnit, KEL_VC_SINGLE);
    if (m_Count)
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(item::AsItem(m_Count)), CountRule().c_str());
    return m_Count;
}

HistogramTitles ThemaInfo::GetTitles() const {
    HistogramTitles titles;
    titles.title = item::FullName(item::AsItem(m_Item));
    std::string descr = item::Property(item::AsItem(m_Item), "Descr");
    if (!descr.empty())
        titles.title += "\n" + descr;
    titles.left = "Count[" + item::Name(item::AsItem(KEL_DataItem_GetDomainUnit(m_Item))) + "]";
    if (m_Count)
        titles.bottom = item::Name(item::AsItem(KEL_DataItem_GetDomainUnit(m_Count)));
    return titles;
}

// When a calculation raises, bars keeps the chunks read before it. An undefined number of classes
// skips the loop and gives true with no bars.
bool ThemaInfo::FillSeries(std::vector<HistogramBar>& bars) const {
    bars.clear();
    if (!m_Count)
        return false;
    const KEL_TreeItem* count = item::AsItem(m_Count);
    // The interest spans the whole loop, so that it does not lapse between two chunks.
    ItemInterest hold(count);
    const KEL_Unit* classes = KEL_DataItem_GetDomainUnit(m_Count);
    const std::uint32_t n = KEL_Unit_GetCount(classes);
    std::vector<double> chunk(c_ChunkSize);
    for (std::uint32_t first = 0; first < n && n != c_UndefinedCount;) {
        // With chunks of 4 and 10 classes the lengths are 4, 4 and 2.
        const std::uint32_t length = std::min(c_ChunkSize, n - first);
        // A failed calculation raises here, after the interest count has been given back.
        KelSession::Call([&] { KEL_NumericAttr_GetValuesAsFloat64Array(m_Count, first, length, chunk.data()); });
        const KEL_DataItem* labels = item::AsDataItem(KEL_Unit_GetLabelAttr(classes));
        for (std::uint32_t j = 0; j < length; ++j) {
            const std::uint32_t i = first + j;
            std::string label;
            // Only classes with a count have their label looked up; an empty class shows its row
            // number, as does every class of a unit without labels.
            if (labels)
                label = chunk[j] != 0 ? ValueAsText(labels, i).toStdString() : std::to_string(i);
            bars.push_back({i, chunk[j], std::move(label)});
        }
        first += length;
    }
    return true;
}

} // namespace kel
