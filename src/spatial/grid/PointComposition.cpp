// point(a, b) and point(a, b, unit) compose points from two coordinate attributes; pointrow(p) and pointcol(p) take
// them apart. A point stores its row first and its column second. point takes the row from a and the column from
// b, or the other way round while the configuration puts the column first (g_cfgColFirst); pointrow and pointcol
// do not depend on that setting.
#include "operators/cast/ConvertFrame.h"
#include "operators/element/BinaryAttrOper.h"
#include "operators/element/UnaryAttrOper.h"

namespace kel {

namespace {

/// A point from its row and column; the kernel gives the undefined point when either is undefined.
template <typename T>
struct make_point_func {
    using first_argument_type = T;
    using second_argument_type = T;
    using result_type = Point<T>;
    constexpr Point<T> operator()(T row, T col) const { return Point<T>(row, col); }
};

/// The row of a point, passed on as it stands: an undefined coordinate stays undefined.
template <typename T>
struct point_row_func {
    using argument_type = Point<T>;
    using result_type = T;
    static constexpr bool handles_undefined = true;
    constexpr T operator()(const Point<T>& p) const { return p.first; }
};

template <typename T>
struct point_col_func {
    using argument_type = Point<T>;
    using result_type = T;
    static constexpr bool handles_undefined = true;
    constexpr T operator()(const Point<T>& p) const { return p.second; }
};

/// The tile of point: the two coordinate arguments in the configured order.
template <typename T>
class PointCalc : public ElementCalc {
public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup&, const ArgSeqType&) const override { return {}; }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const auto& a = static_cast<const DataArray<T>&>(*args[0]);
        const auto& b = static_cast<const DataArray<T>&>(*args[1]);
        auto out = static_cast<DataArray<Point<T>>&>(result).GetDataWrite(t);
        const auto aView = a.GetDataRead(ArgTile(flags, 0, t));
        const auto bView = b.GetDataRead(ArgTile(flags, 1, t));
        const bool aIsOne = flags & OneValueFlag(0);
        const bool bIsOne = flags & OneValueFlag(1);
        if (g_cfgColFirst)
            element::BinaryTile<make_point_func<T>>(out, bView, aView, bIsOne, aIsOne);
        else
            element::BinaryTile<make_point_func<T>>(out, aView, bView, aIsOne, bIsOne);
    }

protected:
    ~PointCalc() = default;

    bool Create(TreeItemDualRef& result, const ArgSeqType& args, const AbstrUnit* valuesUnit, bool mustCalc) const {
        const AbstrDataItem* data[2] = {ArgDataItem(args, 0), ArgDataItem(args, 1)};
        return CreateElementResultWithUnit(*this, result, data, valuesUnit, VC_Single, mustCalc);
    }
};

/// point(a, b): the default unit of the point type.
template <typename T>
class PointOperator final : public BinaryOperator, public PointCalc<T> {
public:
    explicit PointOperator(AbstrOperGroup& group)
        : BinaryOperator(group, DataArray<Point<T>>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                         DataArray<T>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return this->Create(result, args, Unit<Point<T>>::GetStaticClass()->CreateDefault(), mustCalc);
    }
};

/// point(a, b, unit): exactly the given unit, range, metric and projection included.
template <typename T>
class PointInUnitOperator final : public TernaryOperator, public PointCalc<T> {
public:
    explicit PointInUnitOperator(AbstrOperGroup& group)
        : TernaryOperator(group, DataArray<Point<T>>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                          DataArray<T>::GetStaticClass(), Unit<Point<T>>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return this->Create(result, args, ArgUnit(args, 2), mustCalc);
    }
};

CommonOperGroup& PointGroup() {
    static CommonOperGroup group("point");
    return group;
}
CommonOperGroup& PointRowGroup() {
    static CommonOperGroup group("pointrow");
    return group;
}
CommonOperGroup& PointColGroup() {
    static CommonOperGroup group("pointcol");
    return group;
}

template <typename T>
struct PointOperators {
    PointOperator<T> m_Point{PointGroup()};
    PointInUnitOperator<T> m_PointInUnit{PointGroup()};
    UnaryAttrFuncOperator<point_row_func<T>, default_unit_creator<T>> m_Row{PointRowGroup()};
    UnaryAttrFuncOperator<point_col_func<T>, default_unit_creator<T>> m_Col{PointColGroup()};
};

const std::tuple<PointOperators<Float32>, PointOperators<Float64>, PointOperators<UInt32>, PointOperators<UInt16>,
                 PointOperators<Int32>, PointOperators<Int16>>
    s_PointOperators;

} // namespace

} // namespace kel
