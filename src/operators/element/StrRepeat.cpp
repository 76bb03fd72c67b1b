// "repeat": a text written a number of times, one copy after the other.
#include "operators/element/TextOperators.h"

#include <cstring>

namespace kel {

namespace {

using CountArray = DataArray<UInt32>;

/// repeat(text, count): count copies of the text. An undefined count gives the undefined text, an undefined text
/// with a defined count the empty one. A result element or tile of 4294967295 characters or more fails with
/// "Overflow in multiplication" before anything of the tile is written.
class RepeatOperator final : public TextResultOper<BinaryOperator, default_unit_creator<SharedStr>> {
public:
    explicit RepeatOperator(AbstrOperGroup& group)
        : TextResultOper(group, TextArray::GetStaticClass(), CountArray::GetStaticClass()) {}

    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const bool textIsOne = flags & OneValueFlag(0);
        const bool countIsOne = flags & OneValueFlag(1);
        const sequence_array<char>& texts = static_cast<const TextArray&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
        const std::span<const UInt32> counts =
            static_cast<const CountArray&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
        sequence_array<char>& r = static_cast<TextArray&>(result).GetDataWrite(t);
        const SizeT n = r.size();

        std::uint64_t total = 0;
        for (SizeT i = 0; i < n; ++i) {
            const UInt32 count = counts[countIsOne ? 0 : i];
            if (!IsDefined(count))
                continue;
            const std::uint64_t bytes = std::uint64_t(count) * texts[textIsOne ? 0 : i].size();
            element::CheckTextBytes(bytes);
            total += bytes;
        }
        element::CheckTextBytes(total);
        r.data_reserve(SizeT(total));

        for (SizeT i = 0; i < n; ++i) {
            const UInt32 count = counts[countIsOne ? 0 : i];
            SA_Reference<char> out = r[i];
            if (!IsDefined(count)) {
                out.assign(Undefined());
                continue;
            }
            const SA_ConstReference<char> text = texts[textIsOne ? 0 : i];
            const SizeT length = text.size();
            out.resize(count * length);
            // The first copy, then the copies made so far doubled until the element is full.
            char* dst = out.begin();
            if (length == 0 || count == 0)
                continue;
            std::memcpy(dst, text.begin(), length);
            for (std::size_t filled = length, size = std::size_t(count) * length; filled < size;) {
                const std::size_t step = std::min(filled, size - filled);
                std::memcpy(dst + filled, dst, step);
                filled += step;
            }
        }
    }
};

CommonOperGroup& RepeatGroup() {
    static CommonOperGroup group("repeat");
    return group;
}

const RepeatOperator s_Repeat{RepeatGroup()};

} // namespace

} // namespace kel
