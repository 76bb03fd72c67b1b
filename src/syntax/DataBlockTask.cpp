#include "syntax/DataBlockTask.h"

#include "syntax/DataBlockProd.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/text/Format.h"
#include "core/values/Convert.h"
#include "core/values/ElementRules.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/calculation/operators/OperPolicy.h"
#include "tree/calculation/operators/Operator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/DomainUnits.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace kel {

namespace {

/// The signed number of the sign and digits, or the undefined value beyond the range of Int64.
Int64 WideInt64(bool positive, std::uint64_t digits) {
    constexpr std::uint64_t most = std::uint64_t(std::numeric_limits<Int64>::max());
    if (positive)
        return digits <= most ? Int64(digits) : UNDEFINED_VALUE<Int64>();
    if (digits <= most)
        return -Int64(digits);
    return digits == most + 1 ? std::numeric_limits<Int64>::min() : UNDEFINED_VALUE<Int64>();
}

/// A number of a block as a Float32: an infinity or a NaN stays one, as a save of Float32 values writes them; a finite
/// number converts as any Float64 does, so that one beyond the largest Float32 is undefined.
Float32 BlockFloat32(Float64 value) {
    return std::isfinite(value) ? convert<Float32>(value) : Float32(value);
}
FPoint BlockFPoint(const DPoint& p) {
    return FPoint(BlockFloat32(p.first), BlockFloat32(p.second));
}

/// The elements of a data item under a write lock of a calculation result whose tile lock follows the values.
class DataItemBlockTarget final : public DataBlockTarget {
public:
    explicit DataItemBlockTarget(AbstrDataItem* item)
        : m_Item(item), m_Domain(item->GetAbstrDomainUnit()), m_Lock(item, DwlType::CalcResult, nullptr, false),
          m_Value(item->CreateAbstrValue()) {}

    void Commit() { m_Lock.Commit(); }

    std::uint32_t ElementCount() const override { return std::uint32_t(m_Domain->GetCount()); }
    SharedStr DomainName() const override { return UnitNameForMessages(m_Domain); }
    SharedStr WhyNoElements() const override { return kel::WhyNoElements(m_Domain); }
    std::int32_t TileOf(std::uint32_t index) const override {
        SizeT inTile = index;
        UInt32 tile = m_Domain->GetTileID(inTile);
        return tile == c_NoPosition ? -1 : std::int32_t(tile);
    }
    void LockTile(std::int32_t tile) override { m_Lock.LockTile(tile_id(tile)); }

    bool TakesWideIntegers() const override {
        return ReadsWideIntegers(m_Item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID());
    }
    void SetFloat64(std::uint32_t index, double value) override {
        if (auto* values = dynamic_cast<DataArray<Float32>*>(m_Lock.operator->()); values && !std::isfinite(value))
            values->SetIndexedValue(index, Float32(value));
        else
            m_Lock->SetValueAsFloat64(index, value);
    }
    void SetWideInteger(std::uint32_t index, bool positive, std::uint64_t digits) override {
        if (auto* values = dynamic_cast<DataArray<Int64>*>(m_Lock.operator->()))
            values->SetIndexedValue(index, WideInt64(positive, digits));
        else if (auto* values = dynamic_cast<DataArray<UInt64>*>(m_Lock.operator->()))
            values->SetIndexedValue(index, positive || !digits ? digits : UNDEFINED_VALUE<UInt64>());
        else
            m_Lock->SetValueAsFloat64(index, positive ? double(digits) : -double(digits));
    }
    void SetBool(std::uint32_t index, bool value) override { m_Lock->SetValueAsFloat64(index, value ? 1 : 0); }
    void SetPoint(std::uint32_t index, DPoint value) override {
        if (auto* values = dynamic_cast<DataArray<FPoint>*>(m_Lock.operator->()))
            values->SetIndexedValue(index, BlockFPoint(value));
        else
            m_Lock->SetValueAsDPoint(index, value);
    }
    void SetSequence(std::uint32_t index, const std::vector<DPoint>& points) override {
        if (auto* values = dynamic_cast<DataArray<DPolygon>*>(m_Lock.operator->()))
            WriteSequence(*values, index, points);
        else if (auto* values = dynamic_cast<DataArray<FPolygon>*>(m_Lock.operator->())) {
            FPolygon narrowed;
            narrowed.reserve(points.size());
            for (const DPoint& p : points)
                narrowed.push_back(BlockFPoint(p));
            WriteSequence(*values, index, narrowed);
        } else
            ThrowItemError(mySSPrintF("DoArrayAssignment: element %d holds a sequence of points, which an item of "
                                      "%s cannot hold",
                                      index, m_Item->GetAbstrValuesUnit()->GetValueType()->GetName()));
    }
    void SetString(std::uint32_t index, WeakStr value) override {
        m_Value->AssignFromCharPtrs(value.begin(), value.end());
        m_Lock->SetAbstrValue(index, *m_Value);
    }
    void SetNull(std::uint32_t index) override { m_Lock->SetNull(index); }
    bool UndefinesUnwritten() const override {
        const ValueClassID id = m_Item->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
        const bool packedBits =
            id == ValueClassID::VT_Bool || id == ValueClassID::VT_UInt2 || id == ValueClassID::VT_UInt4;
        return std::uint32_t(id) <= std::uint32_t(ValueClassID::VT_DPoint) && !packedBits;
    }

private:
    /// Into the element's place in its tile, whose lock the block holds: a sequence without points stays a defined,
    /// empty one, as a save wrote it, apart from the undefined ones that it wrote as null.
    template <typename P>
    void WriteSequence(DataArray<seq_vector<P>>& values, std::uint32_t index, const std::vector<P>& points) {
        SizeT inTile = index;
        const UInt32 tile = m_Domain->GetTileID(inTile);
        auto&& view = values.GetDataWrite(tile == c_NoPosition ? c_AllTiles : tile_id(tile));
        view[inTile].assign(points.data(), points.data() + points.size());
    }

    void RaiseItemError(WeakStr message) override {
        // The values of a block are written into a result of no name; the item of the block adds its own.
        if (m_Item->IsCacheItem())
            throwErrorD("DataBlock", message.c_str());
        m_Item->throwItemError(message);
    }

    AbstrDataItem* m_Item;
    const AbstrUnit* m_Domain;
    DataWriteLock m_Lock;
    std::unique_ptr<AbstrValue> m_Value;
};

/// The text of element 0 of a parameter of the block's call.
SharedStr ParamText(const AbstrDataItem* textItem) {
    if (!textItem->HasVoidDomainGuarantee())
        textItem->throwItemError("Should have a void domain");
    DataReadLock textLock(textItem, true);
    return textItem->GetDataObj()->GetValueAsSharedStr(0);
}

/// Makes the result of a block over the two units with the composition, and fills it from the text when asked.
bool CreateDataBlockResult(TreeItemDualRef& result, const ArgSeqType& args, ValueComposition composition,
                           bool mustCalc) {
    const auto* domain = static_cast<const AbstrUnit*>(args[0]);
    const auto* values = static_cast<const AbstrUnit*>(args[1]);
    const auto* textItem = static_cast<const AbstrDataItem*>(args[2]);
    if (!textItem->HasVoidDomainGuarantee())
        textItem->throwItemError("Should have a void domain");
    if (!result.GetOld())
        result.SetNew(CreateCacheDataItem(domain, values, composition));
    if (!mustCalc)
        return true;
    const SharedStr text = ParamText(textItem);
    FillDataBlockItem(static_cast<AbstrDataItem*>(result.GetOld()), {text.begin(), text.end()});
    return true;
}

/// DataArray(domain unit, values unit, block text): the result over the two units, filled from the text.
class DataArrayOperator final : public TernaryOperator {
public:
    explicit DataArrayOperator(AbstrOperGroup& group)
        : TernaryOperator(group, AbstrDataItem::GetStaticClass(), AbstrUnit::GetStaticClass(),
                          AbstrUnit::GetStaticClass(), DataArray<SharedStr>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateDataBlockResult(result, args, VC_Single, mustCalc);
    }
};

/// DataArray(domain unit, values unit, block text, composition): the same for an item of point sequences, whose
/// composition ("poly" or "arc") the result takes, so that the block's sequences have a place in it.
class SequenceDataArrayOperator final : public Operator {
public:
    explicit SequenceDataArrayOperator(AbstrOperGroup& group)
        : Operator(group, AbstrDataItem::GetStaticClass(), m_ArgClasses, 4),
          m_ArgClasses{AbstrUnit::GetStaticClass(), AbstrUnit::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(),
                       DataArray<SharedStr>::GetStaticClass()} {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const SharedStr word = ParamText(static_cast<const AbstrDataItem*>(args[3]));
        return CreateDataBlockResult(result, args, DetermineValueComposition(word.c_str()), mustCalc);
    }

private:
    const Class* m_ArgClasses[4];
};

// The values of a data block stand in the configuration: a copy in the calculation cache would only outlive the
// items it names, which a later configuration, or a desktop saved again, may no longer have.
CommonOperGroup s_DataArrayGroup("DataArray", oper_policy::dynamic_result_class | oper_policy::dont_cache);
DataArrayOperator s_DataArrayOperator(s_DataArrayGroup);
SequenceDataArrayOperator s_SequenceDataArrayOperator(s_DataArrayGroup);

} // namespace

DataBlockTask::DataBlockTask(AbstrDataItem* item, const char* textBegin, const char* textEnd, std::uint32_t valueCount)
    : AbstrCalculator(item, CalcRole::Calculator), m_BlockText(textBegin, textEnd), m_ValueCount(valueCount) {
    item->DisableStorage(true);
}

DataBlockTask::DataBlockTask(AbstrDataItem* item, const DataBlockTask& source)
    : AbstrCalculator(item, CalcRole::Calculator), m_BlockText(source.m_BlockText), m_ValueCount(source.m_ValueCount) {
    item->DisableStorage(true);
}

SharedStr DataBlockTask::GetExprText() const {
    return SharedStr(m_BlockText->GetStrngStr(), m_BlockText->GetStrngEnd());
}

LispRef DataBlockTask::GetLispExpr() const {
    const auto* item = static_cast<const AbstrDataItem*>(GetHolder());
    LispRef domain = item->GetAbstrDomainUnit()->GetAsLispRef(std::uint32_t(oper_arg_policy::calc_as_result));
    LispRef values = item->GetAbstrValuesUnit()->GetAsLispRef(std::uint32_t(oper_arg_policy::calc_as_result));
    // The block of an item of point sequences names its composition; that of single values stays as it was.
    LispRef rest = LispPtr::null;
    if (const ValueComposition composition = item->GetValueComposition(); composition != VC_Single) {
        const char* word = GetValueCompositionWord(composition);
        rest = LispRef(LispRef(word, word + std::char_traits<char>::length(word)), LispPtr::null);
    }
    return LispRef(LispRef("DataArray"), LispRef(domain, LispRef(values, LispRef(m_BlockText, rest))));
}

const Class* DataBlockTask::GetStaticClass() {
    static Class cls(nullptr, AbstrCalculator::GetStaticClass(), TokenID("DataBlockTask"));
    return &cls;
}

const Class* DataBlockTask::GetDynamicClass() const {
    return GetStaticClass();
}

void FillDataBlockItem(AbstrDataItem* item, CharPtrRange blockText) {
    DataItemBlockTarget target(item);
    FillDataBlock(target, blockText);
    target.Commit();
}

} // namespace kel
