// "substr": a part of each text, by a byte offset and a length.
#include "operators/element/TextOperators.h"

namespace kel {

namespace {

using CountArray = DataArray<UInt32>;

/// The byte range [first, last) of a text of n bytes from `start` for `length` bytes, both cut back to the end of
/// the text; no sum is formed that could pass the 32-bit range.
struct SubRange {
    SizeT first;
    SizeT last;
};
constexpr SubRange CutRange(SizeT n, UInt32 start, UInt32 length) {
    const SizeT first = std::min(SizeT(start), n);
    return {first, first + std::min(SizeT(length), n - first)};
}

/// substr(text, start, length): a copy of the bytes of the text from `start` (counted from 0) for `length`
/// bytes, ending at the end of the text; a start beyond it gives the empty text. An undefined text, start or
/// length gives the undefined text. The result keeps the text's values unit.
class SubstrOperator final : public TextResultOper<TernaryOperator, same_values_unit_creator> {
public:
    explicit SubstrOperator(AbstrOperGroup& group)
        : TextResultOper(group, TextArray::GetStaticClass(), CountArray::GetStaticClass(),
                         CountArray::GetStaticClass()) {}

    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const bool textIsOne = flags & OneValueFlag(0);
        const bool startIsOne = flags & OneValueFlag(1);
        const bool lengthIsOne = flags & OneValueFlag(2);
        const sequence_array<char>& texts = static_cast<const TextArray&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
        const std::span<const UInt32> starts =
            static_cast<const CountArray&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
        const std::span<const UInt32> lengths =
            static_cast<const CountArray&>(*args[2]).GetDataRead(ArgTile(flags, 2, t));
        sequence_array<char>& r = static_cast<TextArray&>(result).GetDataWrite(t);
        const SizeT n = r.size();

        auto range = [&](SizeT i, SA_ConstReference<char> text) {
            return CutRange(text.size(), starts[startIsOne ? 0 : i], lengths[lengthIsOne ? 0 : i]);
        };
        std::uint64_t total = 0;
        for (SizeT i = 0; i < n; ++i) {
            const SubRange part = range(i, texts[textIsOne ? 0 : i]);
            total += part.last - part.first;
        }
        element::ReserveTextBytes(r, total);

        for (SizeT i = 0; i < n; ++i) {
            const SA_ConstReference<char> text = texts[textIsOne ? 0 : i];
            SA_Reference<char> out = r[i];
            if (!text.IsDefined() || !IsDefined(starts[startIsOne ? 0 : i]) ||
                !IsDefined(lengths[lengthIsOne ? 0 : i])) {
                out.assign(Undefined());
                continue;
            }
            const SubRange part = range(i, text);
            out.assign(text.begin() + part.first, text.begin() + part.last);
        }
    }
};

const SubstrOperator s_Substr{*AbstrOperGroup::FindOrCreate("substr")};

} // namespace

} // namespace kel
