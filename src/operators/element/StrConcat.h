// The concatenation of texts, the String member of "add".
#pragma once

#include "operators/element/ElementFrame.h"

namespace kel {

/// a + b for two texts: the bytes of a followed by those of b; undefined when either is. A result tile's bytes
/// are counted and reserved once, and a tile that would reach 4 GB fails with "Overflow in multiplication" (the
/// bytes of a one value times the elements) or "Overflow in addition" before anything is written.
class StrConcatOperator final : public BinaryOperator, public ElementCalc {
public:
    explicit StrConcatOperator(AbstrOperGroup& group);

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override;
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override;
    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override;
};

} // namespace kel
