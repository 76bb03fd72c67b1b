// "replace": every occurrence of a search text in each text replaced by another text.
#include "operators/element/StrSearch.h"
#include "operators/element/TextOperators.h"

#include <cstring>
#include <vector>

namespace kel {

namespace {

/// The length of t with its c occurrences of a search text of nf bytes replaced by nr bytes each.
std::uint64_t ReplacedLength(SizeT nt, SizeT nf, SizeT nr, UInt32 c) {
    return std::uint64_t(nt) - std::uint64_t(nf) * c + std::uint64_t(nr) * c;
}

/// replace(text, search, replacement): the text with every occurrence of the search text, found from the left
/// without overlap and exactly (case matters), replaced; text copied in is not searched again. An empty search
/// text leaves the text as it is. An undefined argument gives the undefined text. The result keeps the text's
/// values unit. A result element or tile of 4294967295 characters or more fails with "Overflow in
/// multiplication" before anything of the tile is written.
class ReplaceOperator final : public TextResultOper<TernaryOperator, same_values_unit_creator> {
public:
    explicit ReplaceOperator(AbstrOperGroup& group)
        : TextResultOper(group, TextArray::GetStaticClass(), TextArray::GetStaticClass(), TextArray::GetStaticClass()) {
    }

    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const bool isOne[3] = {bool(flags & OneValueFlag(0)), bool(flags & OneValueFlag(1)),
                               bool(flags & OneValueFlag(2))};
        const sequence_array<char>* arg[3];
        for (std::uint32_t k = 0; k < 3; ++k)
            arg[k] = &static_cast<const TextArray&>(*args[k]).GetDataRead(ArgTile(flags, k, t));
        sequence_array<char>& r = static_cast<TextArray&>(result).GetDataWrite(t);
        const SizeT n = r.size();
        auto get = [&](std::uint32_t k, SizeT i) { return (*arg[k])[isOne[k] ? 0 : i]; };

        // The occurrences of each element, counted once for the sizes and used again while writing.
        std::vector<UInt32> counts(n);
        std::uint64_t total = 0;
        for (SizeT i = 0; i < n; ++i) {
            const SA_ConstReference<char> text = get(0, i);
            const SA_ConstReference<char> search = get(1, i);
            const SA_ConstReference<char> replacement = get(2, i);
            if (!text.IsDefined() || !search.IsDefined() || !replacement.IsDefined())
                continue;
            counts[i] = element::CountText(element::AsView(text), element::AsView(search));
            const std::uint64_t length = ReplacedLength(text.size(), search.size(), replacement.size(), counts[i]);
            element::CheckTextBytes(length);
            total += length;
        }
        element::CheckTextBytes(total);
        r.data_reserve(SizeT(total));

        for (SizeT i = 0; i < n; ++i) {
            const SA_ConstReference<char> text = get(0, i);
            const SA_ConstReference<char> search = get(1, i);
            const SA_ConstReference<char> replacement = get(2, i);
            SA_Reference<char> out = r[i];
            if (!text.IsDefined() || !search.IsDefined() || !replacement.IsDefined()) {
                out.assign(Undefined());
                continue;
            }
            if (counts[i] == 0) {
                out.assign(text.begin(), text.end());
                continue;
            }
            out.resize(SizeT(ReplacedLength(text.size(), search.size(), replacement.size(), counts[i])));
            Write(out.begin(), element::AsView(text), element::AsView(search), element::AsView(replacement));
        }
    }

private:
    /// Copies the text into dst with every occurrence of `search` (not empty) replaced, in block copies.
    static void Write(char* dst, std::string_view text, std::string_view search, std::string_view replacement) {
        std::size_t copied = 0;
        for (std::size_t at = element::FindText(text, search); at != std::string_view::npos;
             at = element::FindText(text, search, copied)) {
            std::memcpy(dst, text.data() + copied, at - copied);
            dst += at - copied;
            if (!replacement.empty())
                std::memcpy(dst, replacement.data(), replacement.size());
            dst += replacement.size();
            copied = at + search.size();
        }
        if (copied < text.size())
            std::memcpy(dst, text.data() + copied, text.size() - copied);
    }
};

const ReplaceOperator s_Replace{*AbstrOperGroup::FindOrCreate("replace")};

} // namespace

} // namespace kel
