/*
 * Maps UInt32 unit values to 0-based positions: the bound from LowerBoundOf goes into
 * ValuePositions, whose result RefuseOutOfRange can test against CountOf.
 */
#include "spatial/network/NetworkArgs.h"

#include "core/errors/KelException.h"

namespace kel::network {

ItemName TraceBackName() {
    static const ItemName name("TraceBack");
    return name;
}

void AdoptWithSubItems(TreeItemDualRef& holder, TreeItem* result) {
    if (!holder.GetOld())
        holder.SetNew(result);
}

std::uint32_t LowerBoundOf(const AbstrUnit* unit) {
    const auto* typed = dynamic_cast<const Unit<UInt32>*>(unit);
    if (!typed)
        return 0;
    return typed->GetRange(typed->IsTiled() && typed->GetNrTiles() == 1 ? 0 : c_AllTiles).first;
}

std::uint32_t CountOf(const AbstrUnit* unit) {
    return CheckedCount(HeldCount(unit));
}

std::span<const std::uint32_t> ValuePositions(std::span<const std::uint32_t> values, std::uint32_t lower,
                                              std::vector<std::uint32_t>& store) {
    // The result views the input here and store otherwise, so whichever it views must outlive it
    // unchanged.
    if (lower == 0)
        return values;
    store.resize(values.size());
    // Undefined stays as it is, since subtracting could make it a valid position. Values below
    // lower wrap: with lower 10, 12 gives 2 and 7 gives 4294967293.
    for (std::size_t i = 0; i != values.size(); ++i)
        store[i] = IsDefined(values[i]) ? values[i] - lower : values[i];
    return store;
}

void RefuseOutOfRange(const AbstrDataItem* item, unsigned position, std::span<const std::uint32_t> positions,
                      std::uint32_t count) {
    for (const std::uint32_t p : positions)
        if (p >= count)
            RefuseArgument(item, position, "Out of range or undefined values not allowed");
}

std::uint32_t CheckedCount(std::uint64_t n) {
    // 0xFFFFFFFF is refused too, which keeps c_NoLink from being a count.
    if (n > 0xFFFFFFFEull)
        throwKelErrD("Overflow in multiplication");
    return std::uint32_t(n);
}

} // namespace kel::network
