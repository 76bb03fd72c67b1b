// The frame of every aggregation: it makes the result (a parameter for the whole domain, an attribute over the
// partition's values unit per partition), takes the locks, walks the tiles in order and skips undefined values;
// an accumulator owns only the arithmetic. An accumulator is a template over the value type T with
//
//     using State = ...;                    the running value of one partition (or of the whole domain)
//     using Result = ...;                   the value type of the result
//     static State Start();
//     static void Add(State&, T);          takes in one defined value
//     static Result Finish(const State&);
//
// and may add `static bool Decided(const State&)`, after which a whole-domain pass stops early, and
// `static void Merge(State& into, const State& later)`, which adds what a later run of values gathered. With a
// Merge, the values are cut into pieces of a fixed size (a tile, or a run of a large tile), each piece is gathered
// on its own (on its own thread when multi-threading is on) and the pieces are merged in element order; the cut
// depends only on the data, so a result does not change with the number of threads, nor with threads or none.
//
// Partition values become 32-bit slots (or c_NoPosition) block by block before the accumulator sees them, so that
// the loops exist once per value type and not once per pair of value and partition type.
#pragma once

#include "core/values/ValueTraits.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/UnitCreators.h"
#include "tree/calculation/operators/Operator.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace kel {

/// The slots of the partition values of one tile: the zero-based position of each value in the range of the
/// partition's values unit, or c_NoPosition for an undefined value and one outside the range or beyond the result.
class PartitionSlots {
public:
    virtual ~PartitionSlots() = default;
    /// The number of result elements that slots address.
    UInt32 Count() const { return m_Count; }
    /// Writes the slots of the partition values first .. first + out.size() of tile t; the caller holds the lock.
    virtual void Map(tile_id t, SizeT first, std::span<UInt32> out) const = 0;

protected:
    explicit PartitionSlots(UInt32 count) : m_Count(count) {}
    UInt32 m_Count;
};

/// The mapper of the partition data of one of the eight partition types; the count is also limited to `limit`,
/// the number of elements of the result's array.
std::unique_ptr<PartitionSlots> MakePartitionSlots(const AbstrDataItem* partition, SizeT limit);

/// The classes of the data arrays of the eight partition types.
std::array<const Class*, 8> PartitionClasses();

/// The data of the value arguments of one call (one or two), in argument order.
using AggregateArgs = std::span<const AbstrDataObject* const>;

/// What an aggregation adds to the frame: its values unit and the calculation over data objects whose read locks
/// (but no tile locks) the frame holds, into a result whose tiles are all locked for writing.
class AggregateCalc {
public:
    virtual UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const = 0;
    /// Whether the value argument at the position is a parameter (as a separator is): its domain is not unified
    /// and the calc reads it whole.
    virtual bool IsParameter(std::size_t) const { return false; }
    virtual void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const = 0;
    virtual void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                                 const PartitionSlots& slots, tile_id nrTiles) const = 0;

protected:
    ~AggregateCalc() = default;
};

/// CreateResult of the whole-domain form: a parameter with the calc's values unit; calculated under the locks. The
/// domains of all arguments are unified.
bool CreateTotalAggregate(const AggregateCalc& calc, const AbstrOperGroup& group, TreeItemDualRef& result,
                          const ArgSeqType& args, bool mustCalc);
/// CreateResult of the per-partition form (the partition is the last argument): the partition's domain unified
/// with the values' domains, the result over the partition's values unit.
bool CreatePartitionedAggregate(const AggregateCalc& calc, const AbstrOperGroup& group, TreeItemDualRef& result,
                                const ArgSeqType& args, bool mustCalc);

namespace aggregate {

/// The number of partition values that become slots at once.
constexpr SizeT slot_block = 2048;

/// Calls f(slot, value, tile, index) for every defined value whose slot addresses one of the count partitions (slot
/// 0 of one for the whole domain, without slots), tile by tile under the locks of the values, the partition and a
/// further argument (a weight, or null).
template <typename T, typename F>
void ForEachSlotted(const DataArray<T>& values, const AbstrDataObject* partition, const AbstrDataObject* further,
                    const PartitionSlots* slots, UInt32 count, tile_id nrTiles, F&& f) {
    std::array<UInt32, slot_block> slot;
    for (tile_id t = 0; t < nrTiles; ++t) {
        TileLock valuesLock(&values, t);
        TileLock partitionLock(partition, t);
        TileLock furtherLock(further, t);
        decltype(auto) view = values.GetDataRead(t);
        const SizeT n = SizeT(view.size());
        for (SizeT first = 0; first < n; first += slot_block) {
            const SizeT m = std::min(slot_block, n - first);
            if (slots)
                slots->Map(t, first, std::span<UInt32>(slot.data(), m));
            for (SizeT i = 0; i < m; ++i) {
                const T v = view[first + i];
                const UInt32 s = slots ? slot[i] : 0;
                if ((s < count) & IsDefined(v))
                    f(s, v, t, first + i);
            }
        }
    }
}

template <typename Acc>
concept can_decide = requires(const typename Acc::State& s) {
    { Acc::Decided(s) } -> std::convertible_to<bool>;
};

template <typename Acc>
concept can_merge = requires(typename Acc::State& a, const typename Acc::State& b) {
    Acc::Merge(a, b);
};

/// A run of values that one thread gathers: elements first .. first + count of tile t.
struct Piece {
    tile_id t;
    SizeT first, count;
};

/// The most elements of one piece; a constant, so that the cut does not depend on the machine.
constexpr SizeT piece_size = SizeT(1) << 18;

/// The tiles of the values cut into pieces of at most piece_size elements, in element order.
std::vector<Piece> CutIntoPieces(const AbstrDataObject& values, tile_id nrTiles);

/// The total elements of the pieces.
SizeT PiecesSize(const std::vector<Piece>& pieces);

/// Pieces when a merged pass applies: two pieces or more, whether threads run or not; otherwise none.
std::vector<Piece> PiecesForMerge(const AbstrDataObject& values, tile_id nrTiles);

/// The state of each piece by f(piece), gathered in parallel, merged in piece order.
template <typename Acc, typename F>
typename Acc::State MergedOverPieces(const std::vector<Piece>& pieces, F&& f) {
    const auto parts = CollectPerTile(tile_id(pieces.size()), [&](tile_id k) { return f(pieces[k]); });
    typename Acc::State state = Acc::Start();
    for (const auto& part : parts)
        Acc::Merge(state, part);
    return state;
}

template <typename Acc, typename T>
typename Acc::State TotalOfPiece(const DataArray<T>& values, const Piece& piece) {
    typename Acc::State state = Acc::Start();
    TileLock lock(&values, piece.t);
    decltype(auto) view = values.GetDataRead(piece.t);
    const SizeT end = piece.first + piece.count;
    for (SizeT i = piece.first; i < end; ++i) {
        const T v = view[i];
        if (IsDefined(v))
            Acc::Add(state, v);
    }
    return state;
}

template <typename Acc, typename T>
void AddPiecePartitioned(std::vector<typename Acc::State>& states, const DataArray<T>& values,
                         const AbstrDataObject& partition, const PartitionSlots& slots, const Piece& piece) {
    std::array<UInt32, slot_block> slot;
    const UInt32 count = UInt32(states.size());
    typename Acc::State* state = states.data();
    TileLock valuesLock(&values, piece.t);
    TileLock partitionLock(&partition, piece.t);
    decltype(auto) view = values.GetDataRead(piece.t);
    const SizeT end = piece.first + piece.count;
    for (SizeT first = piece.first; first < end; first += slot_block) {
        const SizeT m = std::min(slot_block, end - first);
        slots.Map(piece.t, first, std::span<UInt32>(slot.data(), m));
        for (SizeT i = 0; i < m; ++i) {
            const T v = view[first + i];
            const UInt32 s = slot[i];
            if ((s < count) & IsDefined(v))
                Acc::Add(state[s], v);
        }
    }
}

/// The per-partition states gathered per piece by addPiece(states, piece) in parallel and merged slot by slot in
/// piece order; only when the partial states together take no more memory than the values (of valueSize bytes
/// each) themselves; else false, and nothing is done.
template <typename Acc, typename F>
bool MergedPartitioned(std::vector<typename Acc::State>& states, const AbstrDataObject& values, SizeT valueSize,
                       tile_id nrTiles, F&& addPiece) {
    const std::vector<Piece> pieces = PiecesForMerge(values, nrTiles);
    if (pieces.empty() || SizeT(states.size()) * pieces.size() * sizeof(typename Acc::State) >
                              std::size_t(PiecesSize(pieces)) * valueSize)
        return false;
    auto parts = CollectPerTile(tile_id(pieces.size()), [&](tile_id k) {
        std::vector<typename Acc::State> part(states.size(), Acc::Start());
        addPiece(part, pieces[k]);
        return part;
    });
    for (const auto& part : parts)
        for (SizeT k = 0; k < SizeT(states.size()); ++k)
            Acc::Merge(states[k], part[k]);
    return true;
}

template <typename Acc, typename T>
typename Acc::State TotalOf(const DataArray<T>& values, tile_id nrTiles) {
    typename Acc::State state = Acc::Start();
    for (tile_id t = 0; t < nrTiles; ++t) {
        TileLock lock(&values, t);
        decltype(auto) view = values.GetDataRead(t);
        const SizeT n = SizeT(view.size());
        for (SizeT i = 0; i < n; ++i) {
            const T v = view[i];
            if (IsDefined(v))
                Acc::Add(state, v);
        }
        if constexpr (can_decide<Acc>)
            if (Acc::Decided(state))
                break;
    }
    return state;
}

template <typename Acc, typename T>
void AddPartitioned(std::vector<typename Acc::State>& states, const DataArray<T>& values,
                    const AbstrDataObject& partition, const PartitionSlots& slots, tile_id nrTiles) {
    std::array<UInt32, slot_block> slot;
    const UInt32 count = UInt32(states.size());
    typename Acc::State* state = states.data();
    for (tile_id t = 0; t < nrTiles; ++t) {
        TileLock valuesLock(&values, t);
        TileLock partitionLock(&partition, t);
        decltype(auto) view = values.GetDataRead(t);
        const SizeT n = SizeT(view.size());
        for (SizeT first = 0; first < n; first += slot_block) {
            const SizeT m = std::min(slot_block, n - first);
            slots.Map(t, first, std::span<UInt32>(slot.data(), m));
            for (SizeT i = 0; i < m; ++i) {
                const T v = view[first + i];
                const UInt32 s = slot[i];
                if ((s < count) & IsDefined(v))
                    Acc::Add(state[s], v);
            }
        }
    }
}

/// The same for pairs of values at the same position; a pair with an undefined side is dropped.
template <typename Acc, typename T>
typename Acc::State TotalOfPairs(const DataArray<T>& xs, const DataArray<T>& ys, tile_id nrTiles) {
    typename Acc::State state = Acc::Start();
    for (tile_id t = 0; t < nrTiles; ++t) {
        TileLock xLock(&xs, t);
        TileLock yLock(&ys, t);
        decltype(auto) x = xs.GetDataRead(t);
        decltype(auto) y = ys.GetDataRead(t);
        const SizeT n = SizeT(x.size());
        for (SizeT i = 0; i < n; ++i)
            if (IsDefined(x[i]) & IsDefined(y[i]))
                Acc::Add(state, x[i], y[i]);
    }
    return state;
}

template <typename Acc, typename T>
typename Acc::State TotalOfPairsPiece(const DataArray<T>& xs, const DataArray<T>& ys, const Piece& piece) {
    typename Acc::State state = Acc::Start();
    TileLock xLock(&xs, piece.t);
    TileLock yLock(&ys, piece.t);
    decltype(auto) x = xs.GetDataRead(piece.t);
    decltype(auto) y = ys.GetDataRead(piece.t);
    const SizeT end = piece.first + piece.count;
    for (SizeT i = piece.first; i < end; ++i)
        if (IsDefined(x[i]) & IsDefined(y[i]))
            Acc::Add(state, x[i], y[i]);
    return state;
}

template <typename Acc, typename T>
void AddPiecePartitionedPairs(std::vector<typename Acc::State>& states, const DataArray<T>& xs, const DataArray<T>& ys,
                              const AbstrDataObject& partition, const PartitionSlots& slots, const Piece& piece) {
    std::array<UInt32, slot_block> slot;
    const UInt32 count = UInt32(states.size());
    typename Acc::State* state = states.data();
    TileLock xLock(&xs, piece.t);
    TileLock yLock(&ys, piece.t);
    TileLock partitionLock(&partition, piece.t);
    decltype(auto) x = xs.GetDataRead(piece.t);
    decltype(auto) y = ys.GetDataRead(piece.t);
    const SizeT end = piece.first + piece.count;
    for (SizeT first = piece.first; first < end; first += slot_block) {
        const SizeT m = std::min(slot_block, end - first);
        slots.Map(piece.t, first, std::span<UInt32>(slot.data(), m));
        for (SizeT i = 0; i < m; ++i) {
            const T a = x[first + i];
            const T b = y[first + i];
            const UInt32 s = slot[i];
            if ((s < count) & IsDefined(a) & IsDefined(b))
                Acc::Add(state[s], a, b);
        }
    }
}

template <typename Acc, typename T>
void AddPartitionedPairs(std::vector<typename Acc::State>& states, const DataArray<T>& xs, const DataArray<T>& ys,
                         const AbstrDataObject& partition, const PartitionSlots& slots, tile_id nrTiles) {
    std::array<UInt32, slot_block> slot;
    const UInt32 count = UInt32(states.size());
    typename Acc::State* state = states.data();
    for (tile_id t = 0; t < nrTiles; ++t) {
        TileLock xLock(&xs, t);
        TileLock yLock(&ys, t);
        TileLock partitionLock(&partition, t);
        decltype(auto) x = xs.GetDataRead(t);
        decltype(auto) y = ys.GetDataRead(t);
        const SizeT n = SizeT(x.size());
        for (SizeT first = 0; first < n; first += slot_block) {
            const SizeT m = std::min(slot_block, n - first);
            slots.Map(t, first, std::span<UInt32>(slot.data(), m));
            for (SizeT i = 0; i < m; ++i) {
                const T a = x[first + i];
                const T b = y[first + i];
                const UInt32 s = slot[i];
                if ((s < count) & IsDefined(a) & IsDefined(b))
                    Acc::Add(state[s], a, b);
            }
        }
    }
}

} // namespace aggregate

/// The calculation of the accumulator Acc over values of type T.
template <template <typename> class AccT, typename T, typename UC>
class AggregateCalcOf final : public AggregateCalc {
public:
    using Acc = AccT<T>;
    using R = typename Acc::Result;

    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return UC()(group, args);
    }
    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        const auto& data = static_cast<const DataArray<T>&>(*values[0]);
        typename Acc::State state;
        // What may stop early stays serial over the whole domain.
        if constexpr (aggregate::can_merge<Acc> && !aggregate::can_decide<Acc>) {
            const auto pieces = aggregate::PiecesForMerge(data, nrTiles);
            state = pieces.empty() ? aggregate::TotalOf<Acc>(data, nrTiles)
                                   : aggregate::MergedOverPieces<Acc>(pieces, [&](const aggregate::Piece& piece) {
                                         return aggregate::TotalOfPiece<Acc>(data, piece);
                                     });
        } else
            state = aggregate::TotalOf<Acc>(data, nrTiles);
        static_cast<DataArray<R>&>(result).GetDataWrite(c_AllTiles)[0] = Acc::Finish(state);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        // Asked first, so that a tiled result fails before a tile of the arguments is read.
        auto out = static_cast<DataArray<R>&>(result).GetDataWrite(c_AllTiles);
        std::vector<typename Acc::State> states(slots.Count(), Acc::Start());
        const auto& data = static_cast<const DataArray<T>&>(*values[0]);
        bool merged = false;
        if constexpr (aggregate::can_merge<Acc>)
            merged = aggregate::MergedPartitioned<Acc>(
                states, data, sizeof(T), nrTiles, [&](auto& part, const aggregate::Piece& piece) {
                    aggregate::AddPiecePartitioned<Acc>(part, data, partition, slots, piece);
                });
        if (!merged)
            aggregate::AddPartitioned<Acc>(states, data, partition, slots, nrTiles);
        const UInt32 n = UInt32(states.size());
        for (UInt32 k = 0; k < n; ++k)
            out[k] = Acc::Finish(states[k]);
        // Elements that no slot addresses (beyond the range of the partition unit) hold no partition.
        for (SizeT k = n; k < SizeT(out.size()); ++k)
            out[k] = Acc::Finish(Acc::Start());
    }
};

/// The calculation of the accumulator Acc over pairs of values of type T, from two arguments.
template <template <typename> class AccT, typename T, typename UC>
class PairAggregateCalcOf final : public AggregateCalc {
public:
    using Acc = AccT<T>;
    using R = typename Acc::Result;

    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return UC()(group, args);
    }
    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        const auto& xs = static_cast<const DataArray<T>&>(*values[0]);
        const auto& ys = static_cast<const DataArray<T>&>(*values[1]);
        typename Acc::State state;
        if constexpr (aggregate::can_merge<Acc>) {
            const auto pieces = aggregate::PiecesForMerge(xs, nrTiles);
            state = pieces.empty() ? aggregate::TotalOfPairs<Acc>(xs, ys, nrTiles)
                                   : aggregate::MergedOverPieces<Acc>(pieces, [&](const aggregate::Piece& piece) {
                                         return aggregate::TotalOfPairsPiece<Acc>(xs, ys, piece);
                                     });
        } else
            state = aggregate::TotalOfPairs<Acc>(xs, ys, nrTiles);
        static_cast<DataArray<R>&>(result).GetDataWrite(c_AllTiles)[0] = Acc::Finish(state);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        auto out = static_cast<DataArray<R>&>(result).GetDataWrite(c_AllTiles);
        std::vector<typename Acc::State> states(slots.Count(), Acc::Start());
        const auto& xs = static_cast<const DataArray<T>&>(*values[0]);
        const auto& ys = static_cast<const DataArray<T>&>(*values[1]);
        bool merged = false;
        if constexpr (aggregate::can_merge<Acc>)
            merged = aggregate::MergedPartitioned<Acc>(
                states, xs, 2 * sizeof(T), nrTiles, [&](auto& part, const aggregate::Piece& piece) {
                    aggregate::AddPiecePartitionedPairs<Acc>(part, xs, ys, partition, slots, piece);
                });
        if (!merged)
            aggregate::AddPartitionedPairs<Acc>(states, xs, ys, partition, slots, nrTiles);
        const UInt32 n = UInt32(states.size());
        for (UInt32 k = 0; k < n; ++k)
            out[k] = Acc::Finish(states[k]);
        for (SizeT k = n; k < SizeT(out.size()); ++k)
            out[k] = Acc::Finish(Acc::Start());
    }
};

/// An aggregation operator: Base is the operator class of its arity and Calc the calculation; a partitioned one
/// takes the partition as its last argument. Its classes: the result, then those of the arguments.
template <typename Base, typename Calc, bool Partitioned>
class AggregateOperator final : public Base {
public:
    template <typename... ArgClasses>
    AggregateOperator(AbstrOperGroup& group, const Class* resultClass, ArgClasses... argClasses)
        : Base(group, resultClass, argClasses...) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        if constexpr (Partitioned)
            return CreatePartitionedAggregate(m_Calc, this->GetGroup(), result, args, mustCalc);
        else
            return CreateTotalAggregate(m_Calc, this->GetGroup(), result, args, mustCalc);
    }

private:
    Calc m_Calc;
};

template <typename T>
const Class* ArrayClass() {
    return DataArray<T>::GetStaticClass();
}

/// The operators of an aggregation in its group: for each value type of the list the whole-domain form and one
/// per-partition form for each partition type.
class AggregationSet {
public:
    template <template <typename> class AccT, typename UC, typename... Ts>
    static AggregationSet Of(AbstrOperGroup& group, type_list<Ts...>) {
        AggregationSet set;
        (set.Add<AccT, Ts, UC>(group), ...);
        return set;
    }
    /// Pair aggregations: the whole-domain forms for the first list, the per-partition forms for the second.
    template <template <typename> class AccT, typename UC, typename... Ts, typename... Ps>
    static AggregationSet OfPairs(AbstrOperGroup& group, type_list<Ts...>, type_list<Ps...>) {
        AggregationSet set;
        (set.m_Operators.push_back(
             std::make_unique<AggregateOperator<BinaryOperator, PairAggregateCalcOf<AccT, Ts, UC>, false>>(
                 group, ArrayClass<typename AccT<Ts>::Result>(), ArrayClass<Ts>(), ArrayClass<Ts>())),
         ...);
        (set.AddPartitionedPairs<AccT, Ps, UC>(group), ...);
        return set;
    }

private:
    template <template <typename> class AccT, typename T, typename UC>
    void Add(AbstrOperGroup& group) {
        using Calc = AggregateCalcOf<AccT, T, UC>;
        const Class* resultClass = ArrayClass<typename AccT<T>::Result>();
        m_Operators.push_back(
            std::make_unique<AggregateOperator<UnaryOperator, Calc, false>>(group, resultClass, ArrayClass<T>()));
        for (const Class* partitionClass : PartitionClasses())
            m_Operators.push_back(std::make_unique<AggregateOperator<BinaryOperator, Calc, true>>(
                group, resultClass, ArrayClass<T>(), partitionClass));
    }

    template <template <typename> class AccT, typename T, typename UC>
    void AddPartitionedPairs(AbstrOperGroup& group) {
        for (const Class* partitionClass : PartitionClasses())
            m_Operators.push_back(
                std::make_unique<AggregateOperator<TernaryOperator, PairAggregateCalcOf<AccT, T, UC>, true>>(
                    group, ArrayClass<typename AccT<T>::Result>(), ArrayClass<T>(), ArrayClass<T>(), partitionClass));
    }

    std::vector<std::unique_ptr<Operator>> m_Operators;
};

/// Registers the aggregation AccT under the group for every value type of the list, with the unit creator UC.
template <template <typename> class AccT, typename UC, typename List>
AggregationSet RegisterAggregation(AbstrOperGroup& group, List types) {
    return AggregationSet::Of<AccT, UC>(group, types);
}

} // namespace kel
