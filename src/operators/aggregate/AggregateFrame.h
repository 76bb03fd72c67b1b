// The frame of every aggregation: it makes the result (a parameter for the whole domain, an attribute over the
// partition's values unit per partition), takes the locks, walks the tiles in order and skips undefined values;
// an accumulator owns only the arithmetic. An accumulator is a template over the value type T with
//
//     using State = ...;                    the running value of one partition (or of the whole domain)
//     using Result = ...;                   the value type of the result
//     static State Start();
//     static void Add(State&, T);          takes in one defined value (a pair: Add(State&, T, T))
//     static Result Finish(const State&);
//
// and may add `static bool Decided(const State&)`, after which a whole-domain pass stops early, and
// `static void Merge(State& into, const State& later)`, which adds what a later run of values gathered. With a
// Merge, the values are cut into runs of a fixed number of elements counted over the tiles in order, each run is
// gathered on its own (on its own thread when multi-threading is on) and the runs are merged in element order; the
// cut depends only on the number of values, so a result does not change with the tiles, with the number of
// threads, nor with threads or none.
//
// Partition values become 32-bit slots (or c_NoPosition) block by block before the accumulator sees them, so that
// the loops exist once per value type and not once per pair of value and partition type. The calculations that
// are no accumulator (modus, the lists, the text selections, the order statistics) implement AggregateCalc on the
// same operator class; modus and the order statistics walk their values through the same loop, AccumulatePiece,
// while the texts keep a loop of their own that reads each text in place instead of copying it.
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
    /// Checks of its own on the arguments, before the frame unifies domains or makes the result.
    virtual void CheckArgs(const ArgSeqType&, bool /*partitioned*/) const {}
    /// Whether the calc reads values of several tiles; one that reads them whole has them refused before the
    /// result is locked for writing.
    virtual bool TakesTiledValues(bool /*partitioned*/) const { return true; }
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
/// CreateResult of the per-partition form (the partition is the last of the operator's nrArgs arguments): the
/// partition's domain unified with the values' domains, the result over the partition's values unit.
bool CreatePartitionedAggregate(const AggregateCalc& calc, const AbstrOperGroup& group, TreeItemDualRef& result,
                                const ArgSeqType& args, arg_index nrArgs, bool mustCalc);

namespace aggregate {

/// The number of partition values that become slots at once.
constexpr SizeT slot_block = 2048;

/// A run of values: elements first .. first + count of tile t (of the whole array for c_AllTiles), or from first
/// to the end of the tile for the count whole_tile.
struct Piece {
    tile_id t;
    SizeT first, count;
    /// Which run of piece_size elements, counted over the tiles in order, the piece lies in.
    SizeT run = 0;
};

constexpr SizeT whole_tile = ~SizeT(0);

/// The most elements of one piece of a merged pass; a constant, so that the cut does not depend on the machine.
constexpr SizeT piece_size = SizeT(1) << 18;

/// Every tile as one piece, in tile order; the loop reads their sizes under the tile locks.
std::vector<Piece> WholeTiles(tile_id nrTiles);

/// Raises "Operation does not support tiled data" for values of more than one tile.
void RefuseTiles(const AbstrDataObject& values, tile_id nrTiles);

/// The values as one piece read at once, or no piece when their domain has no tile: tiled values fail with
/// "Operation does not support tiled data".
std::vector<Piece> WholeArray(const AbstrDataObject& values);

/// The tiles of the values cut into pieces in element order, when that gives two pieces or more; otherwise none.
/// The cuts lie at the tile boundaries and at every multiple of piece_size elements counted over the tiles, so
/// that the runs between the multiples are the same however the values are tiled. A pass that may stop early
/// takes the same pieces one after the other.
std::vector<Piece> PiecesForMerge(const AbstrDataObject& values, tile_id nrTiles);

/// The pieces grouped by their run, in order. A state gathered per run and merged in run order does not depend on
/// the tiles nor on the threads (so that a float sum comes out the same either way); one run is a plain pass.
std::vector<std::span<const Piece>> Runs(const std::vector<Piece>& pieces);

/// The total elements of the pieces.
SizeT PiecesSize(const std::vector<Piece>& pieces);

/// The elements that tile t of the values' domain holds (its one tile for c_AllTiles), or whole_tile where the data
/// of the tile are all its own. The data of a unit whose one tile covers only part of its range reach past that
/// tile; the elements there lie in no tile and have no value.
SizeT HeldElements(const AbstrDataObject& values, tile_id t);

/// Whether the values at the positions K of the tuple are defined.
template <typename Values, std::size_t... K>
bool AllDefined(const Values& values, std::index_sequence<K...>) {
    return (IsDefined(std::get<K>(values)) & ...);
}

/// Calls add(target, slot, values...) for each element of the piece whose first `Tested` values are defined and
/// whose slot addresses one of the count partitions; without slots the slot is 0. Answers the target. The tiles of
/// the values and the partition are locked while it runs. This is the one loop of the aggregations: the value and
/// the slot are always tested, so no mode found elsewhere can make it address outside the partitions. The target
/// (a whole-domain state, or the address of the partitions' states) is held by value while the loop runs, so that
/// it stays in registers.
template <std::size_t Tested, typename Target, typename F, typename... T>
Target AccumulatePiece(const Piece& piece, const AbstrDataObject* partition, const PartitionSlots* slots, UInt32 count,
                       Target target, F add, const DataArray<T>&... values) {
    static_assert(Tested <= sizeof...(T));
    const std::array<TileLock, sizeof...(T)> locks{TileLock(&values, piece.t)...};
    const TileLock partitionLock(partition, piece.t);
    constexpr auto tested = std::make_index_sequence<Tested>();
    // Within the views also where the data hold fewer elements than the piece says, and within the tile.
    const SizeT held = HeldElements(std::get<0>(std::tie(values...)), piece.t);
    const auto each = [&](const auto&... view) {
        const SizeT size = std::min({SizeT(view.size())..., held});
        const SizeT end = piece.count == whole_tile ? size : std::min(size, piece.first + piece.count);
        Target local = target;
        if (!slots) {
            for (SizeT i = piece.first; i < end; ++i) {
                const std::tuple<T...> v{T(view[i])...};
                if (AllDefined(v, tested))
                    std::apply([&](const T&... x) { add(local, UInt32(0), x...); }, v);
            }
            return local;
        }
        std::array<UInt32, slot_block> slot;
        for (SizeT first = piece.first; first < end; first += slot_block) {
            const SizeT m = std::min(slot_block, end - first);
            slots->Map(piece.t, first, std::span<UInt32>(slot.data(), m));
            for (SizeT i = 0; i < m; ++i) {
                const UInt32 s = slot[i];
                const std::tuple<T...> v{T(view[first + i])...};
                if ((s < count) & AllDefined(v, tested))
                    std::apply([&](const T&... x) { add(local, s, x...); }, v);
            }
        }
        return local;
    };
    return each(values.GetDataRead(piece.t)...);
}

/// The same loop calling f(slot, values...).
template <std::size_t Tested, typename F, typename... T>
void ForEachInPiece(const Piece& piece, const AbstrDataObject* partition, const PartitionSlots* slots, UInt32 count,
                    F&& f, const DataArray<T>&... values) {
    AccumulatePiece<Tested>(
        piece, partition, slots, count, &f, [](auto* g, UInt32 s, const auto&... v) { (*g)(s, v...); }, values...);
}

template <typename Acc>
concept can_decide = requires(const typename Acc::State& s) {
    { Acc::Decided(s) } -> std::convertible_to<bool>;
};

template <typename Acc>
concept can_merge = requires(typename Acc::State& a, const typename Acc::State& b) {
    Acc::Merge(a, b);
};

/// An accumulator whose outcome the last values decide (`static constexpr bool from_end = true`, with Decided): a
/// whole-domain pass reads its values from the end and stops once it is decided.
template <typename Acc>
concept reads_from_end = can_decide<Acc> && requires {
    requires Acc::from_end;
};

template <typename First, typename... Rest>
const First& FrontOf(const First& first, const Rest&...) {
    return first;
}

/// The whole-domain state of the accumulator over the pieces, which may stop once it is decided.
template <typename Acc, typename... T>
typename Acc::State TotalOfPieces(std::span<const Piece> pieces, const DataArray<T>&... values) {
    typename Acc::State state = Acc::Start();
    for (const Piece& piece : pieces) {
        state = AccumulatePiece<sizeof...(T)>(
            piece, nullptr, nullptr, 1, state,
            [](typename Acc::State& into, UInt32, const auto&... v) { Acc::Add(into, v...); }, values...);
        if constexpr (can_decide<Acc>)
            if (Acc::Decided(state))
                break;
    }
    return state;
}

/// Adds the values of the pieces to the state of their partition.
template <typename Acc, typename... T>
void AddPieces(std::vector<typename Acc::State>& states, std::span<const Piece> pieces,
               const AbstrDataObject& partition, const PartitionSlots& slots, const DataArray<T>&... values) {
    for (const Piece& piece : pieces)
        AccumulatePiece<sizeof...(T)>(
            piece, &partition, &slots, UInt32(states.size()), states.data(),
            [](typename Acc::State* into, UInt32 s, const auto&... v) { Acc::Add(into[s], v...); }, values...);
}

/// The whole-domain state of an accumulator that reads from the end: the defined values of the tiles from the last
/// tile back, each tile from its end, until the state is decided.
template <typename Acc, typename T>
typename Acc::State TotalFromEnd(tile_id nrTiles, const DataArray<T>& values) {
    typename Acc::State state = Acc::Start();
    for (tile_id t = nrTiles; t-- > 0;) {
        const TileLock lock(&values, t);
        const auto view = values.GetDataRead(t);
        for (SizeT i = std::min(SizeT(view.size()), HeldElements(values, t)); i-- > 0;) {
            const T v(view[i]);
            if (!IsDefined(v))
                continue;
            Acc::Add(state, v);
            if (Acc::Decided(state))
                return state;
        }
    }
    return state;
}

/// The whole-domain state: with a Merge (and no early stop) gathered piece by piece, on worker threads when
/// multi-threading is on, and merged in piece order; one that can be decided early goes piece by piece in order,
/// so that it stops within a large tile, or from the end; else in one pass.
template <typename Acc, typename... T>
typename Acc::State Total(tile_id nrTiles, const DataArray<T>&... values) {
    const auto& cut = FrontOf(values...);
    if constexpr (reads_from_end<Acc> && sizeof...(T) == 1) {
        return TotalFromEnd<Acc>(nrTiles, values...);
    } else if constexpr (can_decide<Acc>) {
        const std::vector<Piece> pieces = PiecesForMerge(cut, nrTiles);
        if (!pieces.empty())
            return TotalOfPieces<Acc>(pieces, values...);
    } else if constexpr (can_merge<Acc>) {
        const std::vector<Piece> pieces = PiecesForMerge(cut, nrTiles);
        const std::vector<std::span<const Piece>> runs = Runs(pieces);
        if (runs.size() >= 2) {
            const auto parts =
                CollectPerTile(tile_id(runs.size()), [&](tile_id k) { return TotalOfPieces<Acc>(runs[k], values...); });
            typename Acc::State state = Acc::Start();
            for (const auto& part : parts)
                Acc::Merge(state, part);
            return state;
        }
    }
    return TotalOfPieces<Acc>(WholeTiles(nrTiles), values...);
}

/// The state of each of the slots' partitions. With a Merge, where the partial states of all runs together take no
/// more memory than the values themselves, gathered per run (on worker threads when multi-threading is on) and
/// merged slot by slot in run order; otherwise in one pass in element order, with threads too. Either way a float
/// result depends neither on the tiles nor on the threads, nor on threads or none.
template <typename Acc, typename... T>
std::vector<typename Acc::State> Partitioned(tile_id nrTiles, const AbstrDataObject& partition,
                                             const PartitionSlots& slots, const DataArray<T>&... values) {
    using State = typename Acc::State;
    std::vector<State> states(slots.Count(), Acc::Start());
    const auto& cut = FrontOf(values...);
    if constexpr (can_merge<Acc>) {
        const std::vector<Piece> pieces = PiecesForMerge(cut, nrTiles);
        const std::vector<std::span<const Piece>> runs = Runs(pieces);
        const std::size_t valueBytes = (sizeof(T) + ...);
        const std::size_t partBytes = std::max<std::size_t>(states.size() * sizeof(State), 1);
        const std::size_t affordable = std::size_t(PiecesSize(pieces)) * valueBytes / partBytes;
        // Fewer groups of runs than runs would give other float sums with threads than without, or cost a pass over
        // scratch states per group without threads: with more partitions, one pass is nearly as fast as groups on
        // threads, which wait on memory more than on the adding.
        if (runs.size() >= 2 && affordable >= runs.size()) {
            const auto parts = CollectPerTile(tile_id(runs.size()), [&](tile_id k) {
                std::vector<State> part(states.size(), Acc::Start());
                AddPieces<Acc>(part, runs[k], partition, slots, values...);
                return part;
            });
            for (const auto& part : parts)
                for (std::size_t k = 0; k < states.size(); ++k)
                    Acc::Merge(states[k], part[k]);
            return states;
        }
    }
    AddPieces<Acc>(states, WholeTiles(nrTiles), partition, slots, values...);
    return states;
}

/// The value arguments as arrays of type T, handed to f.
template <typename T, std::size_t N, typename F>
decltype(auto) WithArrays(AggregateArgs values, F&& f) {
    return [&]<std::size_t... K>(std::index_sequence<K...>)->decltype(auto) {
        return f(static_cast<const DataArray<T>&>(*values[K])...);
    }
    (std::make_index_sequence<N>());
}

} // namespace aggregate

/// The calculation of the accumulator AccT<T> over N values of type T at the same position (one, or two for a
/// pair); an element with an undefined value takes no part.
template <template <typename> class AccT, typename T, typename UC, std::size_t N = 1>
class AggregateCalcOf final : public AggregateCalc {
public:
    using Acc = AccT<T>;
    using R = typename Acc::Result;

    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return UC()(group, args);
    }
    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        const auto state = aggregate::WithArrays<T, N>(
            values, [&](const auto&... arrays) { return aggregate::Total<Acc>(nrTiles, arrays...); });
        static_cast<DataArray<R>&>(result).GetDataWrite(c_AllTiles)[0] = Acc::Finish(state);
    }
    /// Pairs per partition take no tiled values.
    bool TakesTiledValues(bool partitioned) const override { return N == 1 || !partitioned; }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        // Asked first, so that a tiled result fails before a tile of the arguments is read.
        auto out = static_cast<DataArray<R>&>(result).GetDataWrite(c_AllTiles);
        const auto states = aggregate::WithArrays<T, N>(values, [&](const auto&... arrays) {
            return aggregate::Partitioned<Acc>(nrTiles, partition, slots, arrays...);
        });
        const UInt32 n = UInt32(states.size());
        for (UInt32 k = 0; k < n; ++k)
            out[k] = Acc::Finish(states[k]);
        // Elements that no slot addresses (beyond the range of the partition unit) hold no partition.
        for (SizeT k = n; k < SizeT(out.size()); ++k)
            out[k] = Acc::Finish(Acc::Start());
    }
};

/// The operator of an aggregation in its group: the value arguments and, for a per-partition one, the partition
/// as the last argument. The frame of all of them, whatever the calculation and the number of values.
template <typename Calc>
class AggregateOperator final : public Operator {
public:
    AggregateOperator(AbstrOperGroup& group, const Class* resultClass, std::initializer_list<const Class*> valueClasses,
                      const Class* partitionClass)
        : Operator(group, resultClass, m_ArgClasses.data(), arg_index(valueClasses.size() + (partitionClass ? 1 : 0))),
          m_Partitioned(partitionClass != nullptr) {
        KEL_PRECONDITION(valueClasses.size() < m_ArgClasses.size());
        std::copy(valueClasses.begin(), valueClasses.end(), m_ArgClasses.begin());
        m_ArgClasses[valueClasses.size()] = partitionClass;
    }
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        m_Calc.CheckArgs(args, m_Partitioned);
        if (m_Partitioned)
            return CreatePartitionedAggregate(m_Calc, this->GetGroup(), result, args, this->GetNrArguments(), mustCalc);
        return CreateTotalAggregate(m_Calc, this->GetGroup(), result, args, mustCalc);
    }

private:
    std::array<const Class*, 4> m_ArgClasses{};
    Calc m_Calc;
    bool m_Partitioned;
};

template <typename T>
const Class* ArrayClass() {
    return DataArray<T>::GetStaticClass();
}

/// The operators of aggregations, kept for as long as the set lives.
class AggregationSet {
public:
    /// The whole-domain form of Calc.
    template <typename Calc>
    void AddTotal(AbstrOperGroup& group, const Class* resultClass, std::initializer_list<const Class*> valueClasses) {
        m_Operators.push_back(std::make_unique<AggregateOperator<Calc>>(group, resultClass, valueClasses, nullptr));
    }
    /// The per-partition forms of Calc, one for each of the partition classes.
    template <typename Calc>
    void AddPartitioned(AbstrOperGroup& group, const Class* resultClass,
                        std::initializer_list<const Class*> valueClasses,
                        std::span<const Class* const> partitionClasses) {
        for (const Class* partitionClass : partitionClasses)
            m_Operators.push_back(
                std::make_unique<AggregateOperator<Calc>>(group, resultClass, valueClasses, partitionClass));
    }
    /// Both: the whole-domain form and one for each of the eight partition types, made so that the group lists
    /// them the other way round: those per partition type in the order of PartitionClasses, then the whole-domain
    /// form.
    template <typename Calc>
    void AddForms(AbstrOperGroup& group, const Class* resultClass, std::initializer_list<const Class*> valueClasses) {
        AddTotal<Calc>(group, resultClass, valueClasses);
        const std::array<const Class*, 8> partitions = PartitionClasses();
        for (auto p = partitions.rbegin(); p != partitions.rend(); ++p)
            AddPartitioned<Calc>(group, resultClass, valueClasses, std::span<const Class* const>(&*p, 1));
    }

    /// The accumulator AccT under the group for every value type of the list, with the unit creator UC. The group
    /// then lists, from its first operator on and value type by value type in list order, the forms of the eight
    /// partition types in the order of PartitionClasses and then the whole-domain form: each operator goes in
    /// front of the group's list, so they are made in the reverse order.
    template <template <typename> class AccT, typename UC, typename... Ts>
    static AggregationSet Of(AbstrOperGroup& group, type_list<Ts...>) {
        AggregationSet set;
        const std::array<void (*)(AggregationSet&, AbstrOperGroup&), sizeof...(Ts)> makers{
            [](AggregationSet& into, AbstrOperGroup& g) {
                into.AddForms<AggregateCalcOf<AccT, Ts, UC>>(g, ArrayClass<typename AccT<Ts>::Result>(),
                                                             {ArrayClass<Ts>()});
            }...};
        for (auto maker = makers.rbegin(); maker != makers.rend(); ++maker)
            (*maker)(set, group);
        return set;
    }
    /// Pair aggregations: the whole-domain forms for the first list, made in list order, then the per-partition
    /// forms for the second, by partition type against the order of PartitionClasses and within that by value
    /// type against list order. Each operator goes in front of the group's list, so the group lists, from its
    /// first operator on, partition type by partition type in the order of PartitionClasses, the forms of the
    /// second list's value types in list order, and last the whole-domain forms against the first list's order.
    template <template <typename> class AccT, typename UC, typename... Ts, typename... Ps>
    static AggregationSet OfPairs(AbstrOperGroup& group, type_list<Ts...>, type_list<Ps...>) {
        AggregationSet set;
        (set.AddTotal<AggregateCalcOf<AccT, Ts, UC, 2>>(group, ArrayClass<typename AccT<Ts>::Result>(),
                                                        {ArrayClass<Ts>(), ArrayClass<Ts>()}),
         ...);
        const std::array<void (*)(AggregationSet&, AbstrOperGroup&, const Class*), sizeof...(Ps)> makers{
            [](AggregationSet& into, AbstrOperGroup& g, const Class* partitionClass) {
                into.AddPartitioned<AggregateCalcOf<AccT, Ps, UC, 2>>(
                    g, ArrayClass<typename AccT<Ps>::Result>(), {ArrayClass<Ps>(), ArrayClass<Ps>()},
                    std::span<const Class* const>(&partitionClass, 1));
            }...};
        const std::array<const Class*, 8> partitions = PartitionClasses();
        for (auto p = partitions.rbegin(); p != partitions.rend(); ++p)
            for (auto maker = makers.rbegin(); maker != makers.rend(); ++maker)
                (*maker)(set, group, *p);
        return set;
    }

private:
    std::vector<std::unique_ptr<Operator>> m_Operators;
};

/// Registers the aggregation AccT under the group for every value type of the list, with the unit creator UC.
template <template <typename> class AccT, typename UC, typename List>
AggregationSet RegisterAggregation(AbstrOperGroup& group, List types) {
    return AggregationSet::Of<AccT, UC>(group, types);
}

} // namespace kel
