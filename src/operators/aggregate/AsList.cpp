// asList(texts, separator[, partition]), asItemList(texts[, partition]) and asExprList(values[, partition]): the
// defined values joined in tile and element order, each preceded by the separator (element 0 of the second
// argument, an attribute of any domain or a parameter; none when it has no element) when the text so far is not
// empty, so leading empty texts leave no trace in asList and asItemList. asItemList joins with "," and asExprList
// with ";"; only asExprList quotes and escapes texts, and it writes numbers without regard to the process locale
// (Float32 with 6, Float64 with 9 significant digits). An empty list is the defined empty text. asList keeps the
// values unit of its texts and takes tiled texts also over the whole domain; the other two have the default String
// unit and refuse tiled values over the whole domain. A result that the string storage cannot hold fails the item.
#include "operators/aggregate/AggregateFrame.h"

#include "core/text/Quotes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

namespace kel {

namespace {

using TextArray = DataArray<SharedStr>;

/// The largest text, and the largest total of texts, that one string array holds.
constexpr std::uint64_t max_text_bytes = std::numeric_limits<SizeT>::max() - 1;

enum class Join { List, Items, Exprs };

template <typename V>
void AppendNumber(std::string& list, V v) {
    char buffer[64];
    std::to_chars_result end;
    if constexpr (std::is_same_v<V, Float32>)
        end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    else if constexpr (std::is_same_v<V, Float64>)
        end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 9);
    else
        end = std::to_chars(buffer, buffer + sizeof buffer, v);
    if constexpr (std::is_floating_point_v<V>)
        std::transform(buffer, end.ptr, buffer,
                       [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
    list.append(buffer, end.ptr);
}

/// Appends one defined value, after the separator when the list is not empty.
template <Join J, typename Value>
void Append(std::string& list, std::string_view separator, const Value& value) {
    if (!list.empty())
        list.append(separator);
    if constexpr (!std::is_arithmetic_v<Value>) {
        if constexpr (J == Join::Exprs) {
            const SharedStr quoted = AsDataStr(CharPtrRange(value.begin(), value.end()));
            list.append(quoted.begin(), quoted.end());
        } else {
            list.append(value.begin(), value.size());
        }
    } else {
        AppendNumber(list, value);
    }
}

void WriteLists(TextArray& result, const std::vector<std::string>& lists) {
    auto& out = result.GetDataWrite(c_AllTiles);
    std::uint64_t total = 0;
    for (const std::string& list : lists)
        total += list.size();
    if (total > max_text_bytes)
        throwKelErrD("The joined texts do not fit in the string storage");
    out.data_reserve(SizeT(total));
    for (SizeT k = 0; k < SizeT(lists.size()); ++k)
        out[k].assign(lists[k].data(), lists[k].data() + lists[k].size());
    for (SizeT k = SizeT(lists.size()); k < out.size(); ++k)
        out[k].assign(nullptr, nullptr);
}

/// The joiner of values of type V; for asList the separator is the second argument.
template <Join J, typename V>
class JoinCalc final : public AggregateCalc {
    static constexpr bool Separated = J == Join::List;
    using Array = DataArray<V>;

public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        if constexpr (Separated)
            return same_values_unit_creator()(group, args);
        else
            return default_unit_creator<SharedStr>()(group, args);
    }
    /// The separator is element 0 of its data, whatever its domain.
    bool IsParameter(std::size_t position) const override { return Separated && position == 1; }

    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        const auto& texts = static_cast<const Array&>(*values[0]);
        const std::string separator = SeparatorOf(values);
        std::vector<std::string> lists(1);
        auto add = [&](tile_id t) {
            const auto& tile = texts.GetDataRead(t);
            // Within the elements of the tile: the data of a unit whose one tile covers only part of its range
            // reach past them.
            const SizeT n = std::min(SizeT(tile.size()), aggregate::HeldElements(texts, t));
            for (SizeT i = 0; i < n; ++i)
                if (IsDefinedValue(tile[i]))
                    Append<J>(lists[0], separator, tile[i]);
            CheckSizes(lists);
        };
        if constexpr (!Separated)
            aggregate::RefuseTiles(texts, nrTiles);
        for (tile_id t = 0; t < nrTiles; ++t) {
            TileLock lock(&texts, t);
            add(t);
        }
        WriteLists(static_cast<TextArray&>(result), lists);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        const auto& texts = static_cast<const Array&>(*values[0]);
        const std::string separator = SeparatorOf(values);
        std::vector<std::string> lists(slots.Count());
        std::array<UInt32, aggregate::slot_block> slot;
        for (tile_id t = 0; t < nrTiles; ++t) {
            TileLock valuesLock(&texts, t);
            TileLock partitionLock(&partition, t);
            const auto& tile = texts.GetDataRead(t);
            const SizeT n = std::min(SizeT(tile.size()), aggregate::HeldElements(texts, t));
            for (SizeT first = 0; first < n; first += aggregate::slot_block) {
                const SizeT m = std::min(aggregate::slot_block, n - first);
                slots.Map(t, first, std::span<UInt32>(slot.data(), m));
                for (SizeT i = 0; i < m; ++i)
                    if (slot[i] < lists.size() && IsDefinedValue(tile[first + i]))
                        Append<J>(lists[slot[i]], separator, tile[first + i]);
            }
            CheckSizes(lists);
        }
        WriteLists(static_cast<TextArray&>(result), lists);
    }

private:
    static std::string SeparatorOf(AggregateArgs values) {
        if constexpr (Separated) {
            const AbstrDataObject& data = *values[1];
            const tile_id nrTiles = data.GetAbstrDomainUnit()->GetNrTiles();
            aggregate::RefuseTiles(data, nrTiles);
            if (!nrTiles)
                return {};
            const TileLock lock(&data, 0);
            const auto& texts = static_cast<const TextArray&>(data).GetDataRead(0);
            if (texts.size() == 0 || !texts[0].IsDefined())
                return {};
            return std::string(texts[0].begin(), texts[0].size());
        } else {
            return J == Join::Items ? "," : ";";
        }
    }
    template <typename E>
    static bool IsDefinedValue(const E& e) {
        if constexpr (std::is_arithmetic_v<E>)
            return IsDefined(e);
        else
            return e.IsDefined();
    }
    static void CheckSizes(const std::vector<std::string>& lists) {
        for (const std::string& list : lists)
            if (list.size() > max_text_bytes)
                throwKelErrD("The joined texts do not fit in the string storage");
    }
};

CommonOperGroup& AsListGroup() {
    static CommonOperGroup group("asList");
    return group;
}
CommonOperGroup& AsItemListGroup() {
    static CommonOperGroup group("asItemList");
    return group;
}
CommonOperGroup& AsExprListGroup() {
    static CommonOperGroup group("asExprList");
    return group;
}

/// asExprList has no whole-domain form for the 64-bit integers. Its group lists the forms per partition of String
/// values, then those of numbers partition type by partition type, each with the number types from UInt8 to
/// Float64, and then the whole-domain forms from String to UInt32 as below; each operator goes in front of the
/// group's list, so the lists below are in the order of making.
using ExprTotalTypes = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, Float32, Float64, SharedStr>;
using ExprPartNumberTypes = type_list<Float64, Float32, Int64, Int32, Int16, Int8, UInt64, UInt32, UInt16, UInt8>;

AggregationSet JoinOperators() {
    AggregationSet set;
    const Class* text = ArrayClass<SharedStr>();
    set.AddForms<JoinCalc<Join::List, SharedStr>>(AsListGroup(), text, {text, text});
    set.AddForms<JoinCalc<Join::Items, SharedStr>>(AsItemListGroup(), text, {text});
    ForEachType(ExprTotalTypes{}, [&]<typename V>(type_tag<V>) {
        set.AddTotal<JoinCalc<Join::Exprs, V>>(AsExprListGroup(), text, {ArrayClass<V>()});
    });
    const std::array<const Class*, 8> partitions = PartitionClasses();
    for (auto p = partitions.rbegin(); p != partitions.rend(); ++p)
        ForEachType(ExprPartNumberTypes{}, [&]<typename V>(type_tag<V>) {
            set.AddPartitioned<JoinCalc<Join::Exprs, V>>(AsExprListGroup(), text, {ArrayClass<V>()},
                                                         std::span<const Class* const>(&*p, 1));
        });
    for (auto p = partitions.rbegin(); p != partitions.rend(); ++p)
        set.AddPartitioned<JoinCalc<Join::Exprs, SharedStr>>(AsExprListGroup(), text, {text},
                                                             std::span<const Class* const>(&*p, 1));
    return set;
}

const AggregationSet s_JoinOperators = JoinOperators();

} // namespace

} // namespace kel
