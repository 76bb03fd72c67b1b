// "IsNull", "IsDefined", "isPositive", "isNegative" and "isZero": a Bool for every element. Undefined elements
// are tested like any other value: they are null, not defined, and neither positive, negative nor zero.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/UnaryAttrOper.h"
#include "operators/element/UnaryFunctions.h"

namespace kel {

namespace {

/// The definedness test of texts and point sequences: only the element's index range is looked at, so an empty
/// text or a sequence without points is defined.
template <typename T, bool WantDefined>
class SequenceDefinedOperator final : public UnaryOperator, public ElementCalc {
public:
    explicit SequenceDefinedOperator(AbstrOperGroup& group)
        : UnaryOperator(group, DataArray<Bool>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return default_unit_creator<Bool>()(group, args);
    }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        const auto& values = static_cast<const DataArray<T>&>(*args[0]).GetDataRead(t);
        auto out = static_cast<DataArray<Bool>&>(result).GetDataWrite(t);
        element::WriteTile<Bool>(element::Slice(out, 0, element::HeldBy(SizeT(out.size()), values)),
                                 [&values](SizeT i) { return Bool(UInt8(values[i].IsDefined() == WantDefined)); });
    }
};

using ZeroTestTypes =
    type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>;

/// A group of definedness tests: the fixed-size types through the kernel, texts and sequences by their ranges. It
/// lists the numbers, String, the points, FPolygon and DPolygon; each member goes in front of the list, so they
/// are made the other way round.
template <template <typename> class F, bool WantDefined>
class DefinednessGroup : public CommonOperGroup {
public:
    explicit DefinednessGroup(const char* name)
        : CommonOperGroup(name), m_DPolygon(*this), m_FPolygon(*this), m_Points(*this), m_Text(*this),
          m_Numbers(*this) {}

private:
    SequenceDefinedOperator<DPolygon, WantDefined> m_DPolygon;
    SequenceDefinedOperator<FPolygon, WantDefined> m_FPolygon;
    UnaryAttrFuncInstances<F, default_unit_creator_for, PointTypes> m_Points;
    SequenceDefinedOperator<SharedStr, WantDefined> m_Text;
    UnaryAttrFuncInstances<F, default_unit_creator_for, NumericTypes> m_Numbers;
};

struct ValuePredicates {
    DefinednessGroup<is_undefined_func, false> isNull{"IsNull"};
    DefinednessGroup<is_defined_func, true> isDefined{"IsDefined"};
    CogUnaryInstantiation<is_positive_func, default_unit_creator_for, NumericTypes> isPositive{"isPositive"};
    CogUnaryInstantiation<is_negative_func, default_unit_creator_for, NumericTypes> isNegative{"isNegative"};
    CogUnaryInstantiation<is_zero_func, default_unit_creator_for, ZeroTestTypes> isZero{"isZero"};
};

const ValuePredicates s_ValuePredicates;

} // namespace

} // namespace kel
