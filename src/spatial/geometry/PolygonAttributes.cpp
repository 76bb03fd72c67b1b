// One value per point sequence: the corners and centre of its box, its first and last point, the centroid of its
// ring, a point inside the ring, the length of the line and the signed area of the ring. The element functions
// below bind the ring functions to the sequences of one tile; they take a sequence as a span of points and whether
// it is defined, and share nothing, so tiles may run on any thread.
#include "operators/cast/ConvertFrame.h"
#include "operators/element/OperArgs.h"
#include "operators/element/UnaryAttrOper.h"
#include "spatial/geometry/RingFunctions.h"

#include <limits>

namespace kel {

namespace {

template <typename P>
using points_t = std::span<const P>;

template <typename P>
constexpr P UndefinedPoint() {
    return P(c_UndefinedNumber, c_UndefinedNumber);
}

template <typename P>
P ToPoint(const std::optional<DPoint>& p) {
    using T = typename P::field_type;
    return p ? P(ring::ToCoordinate<T>(p->first), ring::ToCoordinate<T>(p->second)) : UndefinedPoint<P>();
}

template <typename P>
struct lower_bound_func {
    using result_type = P;
    P operator()(points_t<P> points, bool defined) const {
        return defined ? ring::RingBox(points).lower : UndefinedPoint<P>();
    }
};

template <typename P>
struct upper_bound_func {
    using result_type = P;
    P operator()(points_t<P> points, bool defined) const {
        return defined ? ring::RingBox(points).upper : UndefinedPoint<P>();
    }
};

template <typename P>
struct center_bound_func {
    using result_type = P;
    using T = typename P::field_type;
    P operator()(points_t<P> points, bool defined) const {
        if (!defined)
            return UndefinedPoint<P>();
        const ring::Box<T> box = ring::RingBox(points);
        // The sum is formed in T before it is halved, also for float.
        return P(T(T(box.lower.first + box.upper.first) * T(0.5)), T(T(box.lower.second + box.upper.second) * T(0.5)));
    }
};

template <typename P>
struct first_node_func {
    using result_type = P;
    P operator()(points_t<P> points, bool) const { return points.empty() ? UndefinedPoint<P>() : points.front(); }
};

template <typename P>
struct last_node_func {
    using result_type = P;
    P operator()(points_t<P> points, bool) const { return points.empty() ? UndefinedPoint<P>() : points.back(); }
};

template <typename P>
struct centroid_func {
    using result_type = P;
    P operator()(points_t<P> points, bool) const { return ring::CentroidAs(points).value_or(UndefinedPoint<P>()); }
};

template <typename P>
struct mid_func {
    using result_type = P;
    P operator()(points_t<P> points, bool) const { return ToPoint<P>(ring::MidPoint(points)); }
};

template <typename P>
struct centroid_or_mid_func {
    using result_type = P;
    using T = typename P::field_type;
    P operator()(points_t<P> points, bool) const {
        if (points.size() < 3)
            return UndefinedPoint<P>();
        const P c = ring::CentroidAs(points).value_or(UndefinedPoint<P>());
        if (ring::IsInsideRing(c.first, c.second, points))
            return c;
        const auto mid = ring::MidPoint(points);
        return mid ? P(T(mid->first), T(mid->second)) : UndefinedPoint<P>();
    }
};

template <typename P>
struct arc_length_func {
    using result_type = typename P::field_type;
    result_type operator()(points_t<P> points, bool) const {
        return ring::ToCoordinate<result_type>(ring::ArcLength(points));
    }
};

template <typename P>
struct area_func {
    using result_type = typename P::field_type;
    result_type operator()(points_t<P> points, bool) const {
        return ring::ToCoordinate<result_type>(ring::RingArea(points));
    }
};

/// Applies F to every sequence of tile t of the first data object, in order.
template <typename P, typename F>
void SequenceTile(AbstrDataObject& result, const AbstrDataObject& arg, tile_id t) {
    using R = typename F::result_type;
    auto out = static_cast<DataArray<R>&>(result).GetDataWrite(t);
    const auto& in = static_cast<const DataArray<seq_vector<P>>&>(arg).GetDataRead(t);
    const F f;
    for (SizeT i = 0, n = SizeT(in.size()); i != n; ++i) {
        const auto seq = in[i];
        out[i] = f(points_t<P>(seq.begin(), seq.size()), seq.IsDefined());
    }
}

/// f(sequences): a point per sequence, in the coordinate unit of the sequences. The unary frame copies a tile it
/// reads by value, which for sequences would copy all their points, so these operators read the tile in place.
template <typename P, typename F>
class SequencePointOperator final : public UnaryOperator, public ElementCalc {
public:
    explicit SequencePointOperator(AbstrOperGroup& group)
        : UnaryOperator(group, DataArray<P>::GetStaticClass(), DataArray<seq_vector<P>>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateElementResult(*this, *this, result, args, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return same_values_unit_creator()(group, args);
    }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        SequenceTile<P, F>(result, *args[0], t);
    }
};

/// f(sequences, unit): a measure per sequence, with the given values unit.
template <typename P, typename F>
class SequenceMeasureOperator final : public BinaryOperator, public ElementCalc {
public:
    using T = typename F::result_type;
    explicit SequenceMeasureOperator(AbstrOperGroup& group)
        : BinaryOperator(group, DataArray<T>::GetStaticClass(), DataArray<seq_vector<P>>::GetStaticClass(),
                         Unit<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* data[1] = {ArgDataItem(args, 0)};
        return CreateElementResultWithUnit(*this, result, data, ArgUnit(args, 1), VC_Single, mustCalc);
    }
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup&, const ArgSeqType&) const override { return {}; }
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags,
                  tile_id t) const override {
        SequenceTile<P, F>(result, *args[0], t);
    }
};

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(name);
}

/// The groups in the order in which they are announced.
struct PolygonAttributeGroups {
    AbstrOperGroup& lowerBound = GroupNamed("lower_bound");
    AbstrOperGroup& upperBound = GroupNamed("upper_bound");
    AbstrOperGroup& centerBound = GroupNamed("center_bound");
    AbstrOperGroup& firstNode = GroupNamed("first_node");
    AbstrOperGroup& lastNode = GroupNamed("last_node");
    AbstrOperGroup& centroid = GroupNamed("centroid");
    AbstrOperGroup& mid = GroupNamed("mid");
    AbstrOperGroup& centroidOrMid = GroupNamed("centroid_or_mid");
    AbstrOperGroup& arcLength = GroupNamed("arc_length");
    AbstrOperGroup& area = GroupNamed("area");
};

const PolygonAttributeGroups& Groups() {
    static const PolygonAttributeGroups groups;
    return groups;
}

template <typename P>
struct PolygonAttributeOperators {
    SequencePointOperator<P, lower_bound_func<P>> lowerBound{Groups().lowerBound};
    SequencePointOperator<P, upper_bound_func<P>> upperBound{Groups().upperBound};
    SequencePointOperator<P, center_bound_func<P>> centerBound{Groups().centerBound};
    SequencePointOperator<P, first_node_func<P>> firstNode{Groups().firstNode};
    SequencePointOperator<P, last_node_func<P>> lastNode{Groups().lastNode};
    SequencePointOperator<P, centroid_func<P>> centroid{Groups().centroid};
    SequencePointOperator<P, mid_func<P>> mid{Groups().mid};
    SequencePointOperator<P, centroid_or_mid_func<P>> centroidOrMid{Groups().centroidOrMid};
    SequenceMeasureOperator<P, arc_length_func<P>> arcLength{Groups().arcLength};
    SequenceMeasureOperator<P, area_func<P>> area{Groups().area};
};

const PolygonAttributeOperators<DPoint> s_DoubleOperators;
const PolygonAttributeOperators<FPoint> s_FloatOperators;

} // namespace

} // namespace kel
