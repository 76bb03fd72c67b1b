// min, max, first and last of texts, of the whole domain and per partition. Texts are ordered as the comparisons
// order them: bytewise with A-Z folded to lower case, no byte compared after the first place where both hold a
// zero byte, then the shorter first; of equal texts the earliest stays. Undefined texts are left out. Like the numeric
// forms, min of no texts answers four bytes 255 and max the empty text; first and last of no texts are undefined. The
// whole-domain forms refuse tiled data.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/AggregateGroups.h"
#include "operators/element/StrSearch.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace kel {

namespace {

using TextArray = DataArray<SharedStr>;

enum class Pick { Min, Max, First, Last };

/// a before b in the order of the text comparisons, so that min and max agree with "lt" and "eq".
bool FoldedLess(std::string_view a, std::string_view b) {
    return element::CompareTexts(a, b) < 0;
}

std::string_view ViewOf(SA_ConstReference<char> text) {
    return std::string_view(text.begin(), text.size());
}

/// Whether a text met later replaces the one held.
template <Pick P>
bool Replaces(std::string_view held, std::string_view later) {
    if constexpr (P == Pick::Min)
        return FoldedLess(later, held);
    else if constexpr (P == Pick::Max)
        return FoldedLess(held, later);
    else
        return P == Pick::Last;
}

/// The text that a selection starts from; none for first and last. The first text offered is always taken, so
/// that a min of texts that order after four bytes 255 ("\xFF\xFF\xFF\xFFa") answers one of them.
template <Pick P>
struct Held {
    std::string text = P == Pick::Min ? std::string(4, '\xFF') : std::string();
    bool defined = P == Pick::Min || P == Pick::Max;
    bool offered = false;

    void Offer(std::string_view later) {
        if (!offered || Replaces<P>(text, later)) {
            text.assign(later);
            defined = true;
            offered = true;
        }
    }
    void WriteTo(SA_Reference<char> out) const {
        if (defined)
            out.assign(text.data(), text.data() + text.size());
        else
            out.assign(Undefined());
    }
};

template <Pick P>
class StrSelectCalc final : public AggregateCalc {
public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return same_values_unit_creator()(group, args);
    }
    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        const auto& array = static_cast<const TextArray&>(*values[0]);
        aggregate::RefuseTiles(array, nrTiles);
        Held<P> held;
        // The tile lock keeps the texts in memory, also when they lie in a file.
        for (tile_id t = 0; t < nrTiles; ++t) {
            const TileLock lock(&array, t);
            const auto& texts = array.GetDataRead(t);
            // Within the elements of the tile: the data of a unit whose one tile covers only part of its range
            // reach past them.
            const SizeT n = std::min(SizeT(texts.size()), aggregate::HeldElements(array, t));
            for (SizeT i = 0; i < n; ++i) {
                if (!texts[i].IsDefined())
                    continue;
                held.Offer(ViewOf(texts[i]));
                if constexpr (P == Pick::First)
                    break;
            }
        }
        auto& out = static_cast<TextArray&>(result).GetDataWrite(c_AllTiles);
        held.WriteTo(out[0]);
    }
    /// Per tile the winner of each partition is found by its index; only those winners are copied.
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        auto& out = static_cast<TextArray&>(result).GetDataWrite(c_AllTiles);
        const UInt32 count = slots.Count();
        std::vector<Held<P>> held(count);
        std::vector<UInt32> tileBest(count);
        std::array<UInt32, aggregate::slot_block> slot;
        const auto& array = static_cast<const TextArray&>(*values[0]);
        for (tile_id t = 0; t < nrTiles; ++t) {
            TileLock valuesLock(&array, t);
            TileLock partitionLock(&partition, t);
            const auto& texts = array.GetDataRead(t);
            std::fill(tileBest.begin(), tileBest.end(), c_NoPosition);
            const SizeT n = std::min(SizeT(texts.size()), aggregate::HeldElements(array, t));
            for (SizeT first = 0; first < n; first += aggregate::slot_block) {
                const SizeT m = std::min(aggregate::slot_block, n - first);
                slots.Map(t, first, std::span<UInt32>(slot.data(), m));
                for (SizeT i = 0; i < m; ++i) {
                    const UInt32 s = slot[i];
                    const SizeT e = first + i;
                    if (s >= count || !texts[e].IsDefined())
                        continue;
                    UInt32& best = tileBest[s];
                    if (best == c_NoPosition || Replaces<P>(ViewOf(texts[best]), ViewOf(texts[e])))
                        best = UInt32(e);
                }
            }
            for (UInt32 k = 0; k < count; ++k)
                if (tileBest[k] != c_NoPosition)
                    held[k].Offer(ViewOf(texts[tileBest[k]]));
        }
        for (UInt32 k = 0; k < count; ++k)
            held[k].WriteTo(out[k]);
        for (SizeT k = count; k < out.size(); ++k)
            Held<P>().WriteTo(out[k]);
    }
};

/// The nine text operators of one group.
template <Pick P>
AggregationSet StrSelectOperators(AbstrOperGroup& group) {
    AggregationSet set;
    set.AddForms<StrSelectCalc<P>>(group, TextArray::GetStaticClass(), {TextArray::GetStaticClass()});
    return set;
}

const AggregationSet s_StrMin = StrSelectOperators<Pick::Min>(MinGroup());
const AggregationSet s_StrMax = StrSelectOperators<Pick::Max>(MaxGroup());
const AggregationSet s_StrFirst = StrSelectOperators<Pick::First>(FirstGroup());
const AggregationSet s_StrLast = StrSelectOperators<Pick::Last>(LastGroup());

} // namespace

} // namespace kel
