// Why a value of an attribute is what it is: the item with the selected value, the data items that supply it with
// their values at the elements that matter, and the sub-expressions of its rule. Values are read only when their
// item has its data ready, so an explanation is built over several calls; one explanation exists per process.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/objects/SharedPtr.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kel {

class AbstrCalculator;
class AbstrDataItem;
class AbstrUnit;
class AbstrValue;
class OutStreamBase;
class TreeItem;

/// One explained item or sub-expression, with the values at the selected elements of its domain.
class AbstrCalcExplanation {
public:
    static constexpr std::size_t c_MaxEntries = 5;

    struct Entry {
        std::size_t index;
        bool read = false;
        std::unique_ptr<AbstrValue> value; ///< null when the entry holds a text: "<null>", "<OutOfRange>", an error
        SharedStr text;
    };

    AbstrCalcExplanation(const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit);
    virtual ~AbstrCalcExplanation();
    AbstrCalcExplanation(const AbstrCalcExplanation&) = delete;
    AbstrCalcExplanation& operator=(const AbstrCalcExplanation&) = delete;

    /// The item that rows link to; none by default.
    virtual const TreeItem* GetLinkItem() const { return nullptr; }
    /// The item whose values are read; null when it cannot be made yet.
    virtual const AbstrDataItem* GetValueItem() const = 0;
    virtual void WriteBlock(OutStreamBase& out, bool firstBlock, bool showAll) const = 0;

    const AbstrUnit* GetDomainUnit() const { return m_DomainUnit; }
    const AbstrUnit* GetValuesUnit() const { return m_ValuesUnit; }
    Entry* FindEntry(std::size_t index);
    /// Adds the index when it is new and there is room; the entry, or null.
    Entry* AddEntry(std::size_t index);

protected:
    void WriteValuesTable(OutStreamBase& out, bool firstBlock) const;

private:
    const AbstrUnit* m_DomainUnit;
    const AbstrUnit* m_ValuesUnit;
    std::vector<Entry> m_Entries;
    // Set again by each display of a value: the labels stay with the explanation while its values are shown.
    mutable InterestPtr<const TreeItem> m_DomainLabels, m_ValuesLabels;
};

/// The explanation of a data item.
class DataCalcExplanation final : public AbstrCalcExplanation {
public:
    explicit DataCalcExplanation(const AbstrDataItem* item);

    const TreeItem* GetLinkItem() const override;
    const AbstrDataItem* GetValueItem() const override { return m_Item.get(); }
    void WriteBlock(OutStreamBase& out, bool firstBlock, bool showAll) const override;

private:
    SharedPtr<const AbstrDataItem> m_Item;
};

/// The explanation of a sub-expression of a rule, numbered within its enclosing one.
class LispCalcExplanation final : public AbstrCalcExplanation {
public:
    LispCalcExplanation(const SharedPtr<AbstrCalculator>& calculator, const LispCalcExplanation* enclosing,
                        unsigned number);

    const AbstrDataItem* GetValueItem() const override;
    void WriteBlock(OutStreamBase& out, bool firstBlock, bool showAll) const override;
    const AbstrCalculator* GetCalculator() const { return m_Calculator.get(); }

private:
    LispCalcExplanation(SharedPtr<AbstrCalculator> calculator, const AbstrDataItem* resultItem,
                        const LispCalcExplanation* enclosing, unsigned number);
    SharedStr NumberPath() const;

    SharedPtr<AbstrCalculator> m_Calculator;
    const LispCalcExplanation* m_Enclosing;
    unsigned m_Number;
};

/// Writes the explanation of the element of the item into the HTML writer, continuing the work of earlier calls
/// for the same item and element. False when a supplier has no data ready yet: the caller asks again later.
/// `context` names the call in error texts ("EplainAttrValue" or "EplainGridValue").
bool ExplainValue(const AbstrDataItem* item, OutStreamBase& out, std::size_t index, bool showAll, const char* context);
/// Forgets the explanation and releases everything it held.
void ClearValueExplanation();
/// Forgets the explanation when it explains an item of the tree of this root: a configuration that closes keeps
/// nothing held, and the explanation of another configuration stays.
void ClearValueExplanationOf(const TreeItem* root);

} // namespace kel
