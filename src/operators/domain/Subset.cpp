// subset(condition): a new domain with one element per true element of a condition, in the order of the
// condition's domain, and its sub-item "nr_OrgEntity" that names, per element, the element of that domain it
// stands for. The true values are counted a word at a time, then the set bits walked word by word; blocks of a
// large tile run in parallel when the result is one array.
#include "core/objects/ValueClass.h"
#include "core/values/BitSequence.h"
#include "operators/domain/UnitDispatch.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/DomainPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <type_traits>

namespace kel {

namespace {

CommonOperGroup& SubsetGroup() {
    static CommonOperGroup group("subset", oper_policy::dynamic_result_class);
    return group;
}

ItemName OrgEntityName() {
    static const ItemName name("nr_OrgEntity");
    return name;
}

/// A result of more true values than this over a tiled domain is tiled in pieces of this size.
constexpr SizeT c_SubsetTileSize = 1000000;
/// The elements of one block of a tile that is counted and filled on its own; a whole number of bit words.
constexpr SizeT c_BlockSize = SizeT(1) << 20;

using SubsetDomainTypes = type_list<UInt32, UInt16, UInt8, UInt4, UInt2, Bool, SPoint, WPoint>;

/// A stretch [first, last) of one tile of the condition and where its true values go in the result.
struct Block {
    tile_id tile;
    SizeT first, last;
    SizeT out = 0;
};

std::vector<Block> MakeBlocks(const AbstrUnit* domain) {
    std::vector<Block> blocks;
    const tile_id n = domain->GetNrTiles();
    for (tile_id t = 0; t != n; ++t) {
        // The one tile of a unit may cover only part of its range: the data hold its elements only.
        const SizeT count = n == 1 ? HeldCount(domain) : domain->GetTileCount(t);
        for (SizeT first = 0; first < count; first += c_BlockSize)
            blocks.push_back(Block{n == 1 ? c_AllTiles : t, first, std::min(count, first + c_BlockSize)});
    }
    return blocks;
}

/// The places of a word of bits.
constexpr SizeT c_BitsPerWord = 32;

/// The number of true values in [first, last) of a tile's bits, a word at a time.
SizeT CountTrue(const UInt32* words, SizeT first, SizeT last) {
    SizeT count = 0;
    SizeT w = first / c_BitsPerWord;
    if (first % c_BitsPerWord)
        count += SizeT(bits::CountOnes(words[w++] & ~((UInt32(1) << (first % c_BitsPerWord)) - 1)));
    for (; (w + 1) * c_BitsPerWord <= last; ++w)
        count += SizeT(bits::CountOnes(words[w]));
    if (w * c_BitsPerWord < last)
        count += SizeT(bits::CountOnes(words[w] & ((UInt32(1) << (last - w * c_BitsPerWord)) - 1)));
    return count;
}

/// Calls f(k) for the position k of every true value in [first, last) of a tile's bits, in order.
template <typename Bits, typename F>
void ForEachTrue(const Bits& bits, SizeT first, SizeT last, F&& f) {
    const UInt32* words = bits.data_begin();
    for (SizeT w = first / c_BitsPerWord; w * c_BitsPerWord < last; ++w) {
        UInt32 word = words[w];
        const SizeT base = w * c_BitsPerWord;
        if (last - base < c_BitsPerWord)
            word &= (UInt32(1) << (last - base)) - 1;
        for (; word; word &= word - 1)
            f(base + SizeT(std::countr_zero(word)));
    }
}

/// Word w of a tile's bits with the places outside [first, last) cleared.
inline UInt32 WordWithin(const UInt32* words, SizeT w, SizeT first, SizeT last) {
    UInt32 word = words[w];
    const SizeT base = w * c_BitsPerWord;
    if (base < first)
        word &= ~((UInt32(1) << (first - base)) - 1);
    if (last - base < c_BitsPerWord)
        word &= (UInt32(1) << (last - base)) - 1;
    return word;
}

/// Whether a word's values are written a byte at a time: it holds at least a byte's worth of true places, and the
/// up to seven stores past its last value, all within the word's places, still fall inside the result.
inline bool IsDenseWord(UInt32 word, SizeT at, SizeT room) {
    constexpr int denseFrom = 8;
    return bits::CountOnes(word) >= denseFrom && at + c_BitsPerWord <= room;
}

/// Per byte of bits: the positions of its set bits, first to last, and their number.
struct SetBitsOfByte {
    std::array<std::array<UInt8, 8>, 256> positions{};
    std::array<UInt8, 256> count{};
    constexpr SetBitsOfByte() {
        for (UInt32 byte = 0; byte != 256; ++byte)
            for (UInt8 i = 0; i != 8; ++i)
                if ((byte >> i) & 1)
                    positions[byte][count[byte]++] = i;
    }
};
constexpr SetBitsOfByte c_SetBitsOfByte;

/// Writes the values of the true positions of [first, last) to out, which has room for exactly their number.
/// Dense words are written a byte at a time without branches: eight values are stored from the byte's table of
/// set positions, of which the write position keeps as many as the byte has set bits; sparse words walk their set
/// bits. The eight stores of a byte depend on one addition, where a store per bit would wait for the one before.
template <typename T, typename ValueOf>
void WriteTrue(const UInt32* words, SizeT first, SizeT last, const ValueOf& valueOf, T* out, SizeT room) {
    constexpr SizeT bitsPerByte = 8;
    SizeT at = 0;
    for (SizeT w = first / c_BitsPerWord; w * c_BitsPerWord < last; ++w) {
        const UInt32 word = WordWithin(words, w, first, last);
        const SizeT base = w * c_BitsPerWord;
        if (IsDenseWord(word, at, room)) {
            for (SizeT q = 0; q != c_BitsPerWord / bitsPerByte; ++q) {
                const UInt8 byte = UInt8(word >> (q * bitsPerByte));
                const auto& positions = c_SetBitsOfByte.positions[byte];
                const SizeT byteBase = base + q * bitsPerByte;
                for (SizeT k = 0; k != bitsPerByte; ++k)
                    out[at + k] = valueOf(byteBase + positions[k]);
                at += c_SetBitsOfByte.count[byte];
            }
        } else
            for (UInt32 rest = word; rest; rest &= rest - 1)
                out[at++] = valueOf(base + SizeT(std::countr_zero(rest)));
    }
}

/// Per byte of bits: the positions of its set bits as UInt32, first to last, padded with zeros; one load of a
/// row is the widened vector of positions.
struct SetBitNumbersOfByte {
    alignas(32) std::array<std::array<UInt32, 8>, 256> numbers{};
    constexpr SetBitNumbersOfByte() {
        for (UInt32 byte = 0; byte != 256; ++byte)
            for (UInt32 k = 0; k != 8; ++k)
                numbers[byte][k] = c_SetBitsOfByte.positions[byte][k];
    }
};
constexpr SetBitNumbersOfByte c_SetBitNumbersOfByte;

} // namespace

/// WriteTrue of the numbers offset + k, the values of a domain of UInt32. The eight values of a dense byte are
/// made as one vector: the row of its set positions, offset, then stored at once. One copy per instruction set,
/// so that where the machine has wide registers that is a single load, addition and store.
void WriteTrueNumbers(const UInt32* words, SizeT first, SizeT last, UInt32 offset, UInt32* out, SizeT room);

__attribute__((target_clones("avx2", "default"))) void WriteTrueNumbers(const UInt32* words, SizeT first, SizeT last,
                                                                        UInt32 offset, UInt32* out, SizeT room) {
    using Numbers = UInt32 __attribute__((vector_size(32)));
    constexpr SizeT bitsPerByte = 8;
    SizeT at = 0;
    for (SizeT w = first / c_BitsPerWord; w * c_BitsPerWord < last; ++w) {
        const UInt32 word = WordWithin(words, w, first, last);
        const SizeT base = w * c_BitsPerWord;
        // Where each byte's values start follows from the word alone, so the four stores wait on nothing but
        // the word before.
        if (IsDenseWord(word, at, room)) {
            const std::array<SizeT, 4> starts = {at, at + SizeT(bits::CountOnes(word & 0xFFu)),
                                                 at + SizeT(bits::CountOnes(word & 0xFFFFu)),
                                                 at + SizeT(bits::CountOnes(word & 0xFFFFFFu))};
            for (SizeT q = 0; q != c_BitsPerWord / bitsPerByte; ++q) {
                const UInt8 byte = UInt8(word >> (q * bitsPerByte));
                Numbers numbers;
                std::memcpy(&numbers, c_SetBitNumbersOfByte.numbers[byte].data(), sizeof numbers);
                numbers += UInt32(offset + base + q * bitsPerByte);
                std::memcpy(out + starts[q], &numbers, sizeof numbers);
            }
            at += SizeT(bits::CountOnes(word));
        } else
            for (UInt32 rest = word; rest; rest &= rest - 1)
                out[at++] = UInt32(offset + base + SizeT(std::countr_zero(rest)));
    }
}

namespace {

/// The value of the condition's domain at position k of a tile.
template <typename T>
class TileValues {
public:
    TileValues(const Unit<T>* unit, tile_id t) {
        if constexpr (!IsInList<T>(Bits{}))
            m_Range = unit->GetRange(t == c_AllTiles && unit->IsTiled() ? 0 : t);
    }
    T operator()(SizeT k) const {
        if constexpr (IsInList<T>(Bits{}))
            return T(UInt8(k));
        else if constexpr (IsInList<T>(Points{})) {
            using C = typename T::field_type;
            const UInt32 width = UInt32(Int64(m_Range.second.second) - Int64(m_Range.first.second));
            return T(C(m_Range.first.first + C(k / width)), C(m_Range.first.second + C(k % width)));
        } else
            return T(m_Range.first + k);
    }

private:
    struct NoRange {};
    [[no_unique_address]] std::conditional_t<IsInList<T>(Bits{}), NoRange, Range<T>> m_Range;
};

template <typename T>
void SubsetFill(const Unit<T>* domain, const DataArray<Bool>* condition, std::vector<Block>& blocks,
                AbstrDataItem* orgEntity, const AbstrUnit* result) {
    DataWriteLock lock(orgEntity, DwlType::CalcResult, nullptr, false);
    auto* out = static_cast<DataArray<T>*>(lock.operator->());
    if constexpr (!array_traits<T>::is_packed)
        if (result->GetNrTiles() == 1) {
            {
                TileLock outLock(out, c_AllTiles);
                auto values = out->GetDataWrite(c_AllTiles);
                // The domain's ranges are asked on this thread: asking a unit may bring it up to date, which is no
                // work for the threads of the loop.
                std::vector<TileValues<T>> valuesOf;
                valuesOf.reserve(blocks.size());
                for (const Block& block : blocks)
                    valuesOf.emplace_back(domain, block.tile);
                parallel_tileloop(tile_id(blocks.size()), [&](tile_id b) {
                    const Block& block = blocks[b];
                    TileLock inLock(condition, block.tile);
                    const TileValues<T>& valueOf = valuesOf[b];
                    const SizeT end = b + 1 < blocks.size() ? blocks[b + 1].out : SizeT(values.size());
                    const UInt32* words = condition->GetDataRead(block.tile).data_begin();
                    if constexpr (std::is_same_v<T, UInt32>)
                        WriteTrueNumbers(words, block.first, block.last, valueOf(0), values.data() + block.out,
                                         end - block.out);
                    else
                        WriteTrue(words, block.first, block.last, valueOf, values.data() + block.out, end - block.out);
                });
            }
            lock.Commit();
            return;
        }
    {
        tile_id outTile = 0;
        SizeT at = 0;
        lock.LockTile(0);
        auto values = out->GetDataWrite(0);
        for (const Block& block : blocks) {
            TileLock inLock(condition, block.tile);
            const TileValues<T> valueOf(domain, block.tile);
            ForEachTrue(condition->GetDataRead(block.tile), block.first, block.last, [&](SizeT k) {
                while (at == SizeT(values.size())) {
                    lock.LockTile(++outTile);
                    values = out->GetDataWrite(outTile);
                    at = 0;
                }
                values[at++] = valueOf(k);
            });
        }
    }
    lock.Commit();
}

class SubsetOperator final : public UnaryOperator {
public:
    SubsetOperator() : UnaryOperator(SubsetGroup(), AbstrUnit::GetStaticClass(), DataArray<Bool>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* condition = ArgDataItem(args, 0);
        const AbstrUnit* domain = condition->GetAbstrDomainUnit();
        AbstrUnit* unit = UnitClass::Find(domain->GetValueType()->GetCrdClass())->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        AbstrDataItem* orgEntity = CreateDataItem(unit, OrgEntityName(), unit, domain, VC_Single);
        KEL_PRECONDITION(orgEntity);
        if (!mustCalc)
            return true;
        DataReadLock lock(condition, false);
        Calculate(unit, orgEntity, condition);
        return true;
    }

private:
    static void Calculate(AbstrUnit* unit, AbstrDataItem* orgEntity, const AbstrDataItem* condition) {
        const AbstrUnit* domain = condition->GetAbstrDomainUnit();
        const auto* bits = static_cast<const DataArray<Bool>*>(condition->GetRefObj());
        std::vector<Block> blocks = MakeBlocks(domain);
        std::vector<SizeT> counts = CollectPerTile(tile_id(blocks.size()), [&](tile_id b) {
            const Block& block = blocks[b];
            TileLock tileLock(bits, block.tile);
            const auto view = bits->GetDataRead(block.tile);
            return CountTrue(view.data_begin(), block.first, block.last);
        });
        SizeT total = 0;
        for (std::size_t b = 0; b != blocks.size(); ++b) {
            blocks[b].out = total;
            total += counts[b];
        }
        if (domain->GetNrTiles() > 1 && total > c_SubsetTileSize)
            unit->MakeTiledUnitFromSize(total, c_SubsetTileSize);
        else
            unit->SetCount(total);
        const bool typed = DispatchUnit(SubsetDomainTypes{}, domain, [&](const auto* typedDomain) {
            SubsetFill(typedDomain, bits, blocks, orgEntity, unit);
        });
        if (!typed)
            throwIllegalAbstract(__FILE__, __LINE__, domain, "Visit");
    }
};

const SubsetOperator s_SubsetOperator;

} // namespace

} // namespace kel
