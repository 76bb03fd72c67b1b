// asList(texts, separator[, partition]) and asItemList(texts[, partition]): the defined texts joined in tile and
// element order, each preceded by the separator (", " is not implied: asItemList uses ",") when the text so far is
// not empty, so leading empty texts leave no trace. Nothing is quoted. An empty list is the defined empty text.
// asList keeps the values unit of its texts and takes tiled texts also over the whole domain; asItemList has the
// default String unit and refuses tiled texts over the whole domain. A result that the string storage cannot hold
// fails the item.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/element/OperArgs.h"

#include <string>
#include <string_view>

namespace kel {

namespace {

using TextArray = DataArray<SharedStr>;

/// The largest text, and the largest total of texts, that one string array holds.
constexpr std::uint64_t max_text_bytes = std::numeric_limits<SizeT>::max() - 1;

void Append(std::string& list, std::string_view separator, SA_ConstReference<char> text) {
    if (!list.empty())
        list.append(separator);
    list.append(text.begin(), text.size());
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

/// The joiner; `Separated` when the separator is the second argument, else the list separator ",".
template <bool Separated>
class JoinCalc final : public AggregateCalc {
public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        if constexpr (Separated)
            return same_values_unit_creator()(group, args);
        else
            return default_unit_creator<SharedStr>()(group, args);
    }
    bool IsParameter(std::size_t position) const override { return Separated && position == 1; }

    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        const auto& texts = static_cast<const TextArray&>(*values[0]);
        const std::string separator = SeparatorOf(values);
        std::vector<std::string> lists(1);
        auto add = [&](tile_id t) {
            for (const auto text : texts.GetDataRead(t))
                if (text.IsDefined())
                    Append(lists[0], separator, text);
            CheckSizes(lists);
        };
        if constexpr (Separated) {
            for (tile_id t = 0; t < nrTiles; ++t) {
                TileLock lock(&texts, t);
                add(t);
            }
        } else {
            add(c_AllTiles); // asItemList reads its texts at once, which refuses tiled data
        }
        WriteLists(static_cast<TextArray&>(result), lists);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        const auto& texts = static_cast<const TextArray&>(*values[0]);
        const std::string separator = SeparatorOf(values);
        std::vector<std::string> lists(slots.Count());
        std::array<UInt32, aggregate::slot_block> slot;
        for (tile_id t = 0; t < nrTiles; ++t) {
            TileLock valuesLock(&texts, t);
            TileLock partitionLock(&partition, t);
            const auto& tile = texts.GetDataRead(t);
            const SizeT n = tile.size();
            for (SizeT first = 0; first < n; first += aggregate::slot_block) {
                const SizeT m = std::min(aggregate::slot_block, n - first);
                slots.Map(t, first, std::span<UInt32>(slot.data(), m));
                for (SizeT i = 0; i < m; ++i)
                    if (slot[i] < lists.size() && tile[first + i].IsDefined())
                        Append(lists[slot[i]], separator, tile[first + i]);
            }
            CheckSizes(lists);
        }
        WriteLists(static_cast<TextArray&>(result), lists);
    }

private:
    static std::string SeparatorOf(AggregateArgs values) {
        if constexpr (Separated) {
            const auto& texts = static_cast<const TextArray&>(*values[1]).GetDataRead(c_AllTiles);
            if (texts.size() == 0 || !texts[0].IsDefined())
                return {};
            return std::string(texts[0].begin(), texts[0].size());
        } else {
            return ",";
        }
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

class AsListTotal final : public BinaryOperator {
public:
    AsListTotal()
        : BinaryOperator(AsListGroup(), TextArray::GetStaticClass(), TextArray::GetStaticClass(),
                         TextArray::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 1));
        return CreateTotalAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    JoinCalc<true> m_Calc;
};

class AsListPart final : public TernaryOperator {
public:
    explicit AsListPart(const Class* partitionClass)
        : TernaryOperator(AsListGroup(), TextArray::GetStaticClass(), TextArray::GetStaticClass(),
                          TextArray::GetStaticClass(), partitionClass) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 1));
        return CreatePartitionedAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    JoinCalc<true> m_Calc;
};

class AsItemListTotal final : public UnaryOperator {
public:
    AsItemListTotal() : UnaryOperator(AsItemListGroup(), TextArray::GetStaticClass(), TextArray::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateTotalAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    JoinCalc<false> m_Calc;
};

class AsItemListPart final : public BinaryOperator {
public:
    explicit AsItemListPart(const Class* partitionClass)
        : BinaryOperator(AsItemListGroup(), TextArray::GetStaticClass(), TextArray::GetStaticClass(), partitionClass) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreatePartitionedAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    JoinCalc<false> m_Calc;
};

struct JoinOperators {
    AsListTotal asListTotal;
    AsItemListTotal asItemListTotal;
    std::vector<std::unique_ptr<Operator>> parts;

    JoinOperators() {
        for (const Class* partitionClass : PartitionClasses()) {
            parts.push_back(std::make_unique<AsListPart>(partitionClass));
            parts.push_back(std::make_unique<AsItemListPart>(partitionClass));
        }
    }
};

const JoinOperators s_JoinOperators;

} // namespace

} // namespace kel
