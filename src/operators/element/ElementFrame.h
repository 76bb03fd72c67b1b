// The frame of every element-wise operator of one, two or three data items: it chooses the result's domain, lets
// a unit creator decide the values unit, makes the result item, takes the locks and runs one tile loop in which
// the operator computes a tile. The operator owns only the arithmetic of one tile.
#pragma once

#include "operators/element/UnitCreators.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/operators/Operator.h"

#include <cstdint>
#include <span>

namespace kel {

/// Facts about the arguments of one calculation, four bits per argument position i (shifted by 4 * i); bit 1: the
/// argument is one value (its domain is Void).
using ElementArgFlags = std::uint32_t;

constexpr ElementArgFlags OneValueFlag(std::uint32_t position) {
    return ElementArgFlags(1) << (4 * position);
}

/// The tile of argument `position` that goes with result tile t: tile 0 of a one value.
constexpr tile_id ArgTile(ElementArgFlags flags, std::uint32_t position, tile_id t) {
    return (flags & OneValueFlag(position)) ? 0 : t;
}

/// What an element operator adds to the frame.
class ElementCalc {
public:
    /// The values unit of the result, called once when the result item is made and FindArgValuesUnit found none.
    virtual UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const = 0;
    /// The values unit of the result where it is an argument's, which the argument holds while the result item is
    /// made, so that the frame takes no reference of its own; null where CreateValuesUnit decides. Asked first, once,
    /// when the result item is made; it raises what CreateValuesUnit would raise.
    virtual const AbstrUnit* FindArgValuesUnit(const AbstrOperGroup&, const ArgSeqType&) const { return nullptr; }
    virtual ValueComposition GetResultComposition() const { return VC_Single; }
    /// Computes tile t of the result from the argument data objects; runs on any thread, for different tiles at
    /// once, under the tile locks that the frame holds.
    virtual void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                          tile_id t) const = 0;
    /// The number of elements in which the calc may cut a tile so that threads compute its blocks at once (a
    /// multiple of 32, so that the blocks of a packed result share no word); 0 when it computes whole tiles only.
    virtual SizeT GetBlockSize() const { return 0; }
    /// Computes the elements [first, first + count) of tile t, like CalcTile; only called when GetBlockSize is not 0.
    virtual void CalcBlock(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                           tile_id t, SizeT first, SizeT count) const;

protected:
    ~ElementCalc() = default;
};

/// The one body of CreateResult of the element operators:
/// 1. The result domain is the domain of the first argument that is not one value, else that of the last argument;
///    the domains of all arguments that are not one value are unified with it (a failure raises).
/// 2. Without a result item: the values unit from the calc, then a nameless cache item over the domain.
/// 3. When `mustCalc`: read locks on the arguments, a write lock on the result, every tile of the domain computed
///    (in parallel when multi-threading is on, then also in blocks of a large tile for a calc that has a block
///    size), then the commit. An error leaves the result uncommitted and failed.
bool CreateElementResult(const Operator& oper, const ElementCalc& calc, TreeItemDualRef& result, const ArgSeqType& args,
                         bool mustCalc);

} // namespace kel
