#include "tree/calculation/ItemAsLisp.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/cache/CacheFingerprint.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageProperties.h"
#include "tree/units/AbstrUnit.h"

#include <atomic>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

namespace {

std::atomic<std::uint32_t> s_SwapFileMinSize = 4000;
/// What the program set, which a configuration without a threshold of its own takes.
std::atomic<std::uint32_t> s_ProgramSwapFileMinSize = 4000;

LispRef Symb(const char* word) {
    return LispRef(word);
}

/// The words that tell kinds of items and forms of reading apart are the cache's own: texts, not names, so that an
/// item later called "Read" or "Attr" keeps its own spelling in messages.
LispRef Word(const char* word) {
    return CacheFingerprintWord(word);
}

LispRef Text(WeakStr text) {
    return LispRef(text.begin(), text.end());
}

LispRef List(std::initializer_list<LispPtr> elements) {
    LispRef list;
    for (auto i = elements.end(); i != elements.begin();) {
        --i;
        list = LispRef(*i, list);
    }
    return list;
}

/// The name of the item seen from an ancestor: the segments below it, joined by '/'.
SharedStr NameBelow(const TreeItem* item, const TreeItem* ancestor) {
    std::vector<const TreeItem*> path;
    for (const TreeItem* i = item; i && i != ancestor; i = i->GetParent())
        path.push_back(i);
    std::string name;
    for (auto i = path.rbegin(); i != path.rend(); ++i) {
        if (!name.empty())
            name += '/';
        name += (*i)->GetName();
    }
    return SharedStr(name.c_str());
}

void AppendShortest(std::string& out, double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

/// The unit's configured range as text; float bounds in the shortest text that reads back exactly.
LispRef RangeText(const AbstrUnit* unit) {
    const ValueClass* type = unit->GetValueType();
    if (type && !type->IsIntegral() && type->IsNumeric() && (type->GetNrDims() == 1 || type->GetNrDims() == 2)) {
        Float64 bounds[4];
        std::string text;
        if (type->GetNrDims() == 1) {
            unit->GetRangeAsFloat64(&bounds[0], &bounds[1]);
            const char* parts[] = {"[", ", ", ")"};
            for (int i = 0; i < 2; ++i) {
                text.append(parts[i]);
                AppendShortest(text, bounds[i]);
            }
            text.append(parts[2]);
        } else {
            unit->GetRangeAsDPoint(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
            const char* parts[] = {"[{", ", ", "}, {", ", ", "})"};
            for (int i = 0; i < 4; ++i) {
                text.append(parts[i]);
                AppendShortest(text, bounds[i]);
            }
            text.append(parts[4]);
        }
        return Text(SharedStr(text.c_str()));
    }
    return Text(unit->GetRangeAsStr());
}

LispRef UnitSignature(const AbstrUnit* unit) {
    const ValueClass* type = unit->GetValueType();
    LispRef range = unit->GetTSF(TSF_HasConfigData) ? RangeText(unit) : LispRef();
    return List({Word("unit"), LispRef(unit->GetID(), 0), Symb(type ? type->GetName() : "Void"), range});
}

LispRef Description(const TreeItem* item, bool withSubItems) {
    CheckStackSpace(); // sub-trees are described recursively
    LispRef rest;
    if (withSubItems) {
        item->UpdateMetaInfo();
        // Each one goes in front of those before it, so the last sub-item comes first.
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            rest = LispRef(Description(sub, true), rest);
    }
    return LispRef(ItemSignature(item), LispRef(ItemSource(item), rest));
}

} // namespace

LispRef ItemSignature(const TreeItem* item) {
    LispRef name(item->GetID(), 0);
    if (item->IsDataItem()) {
        const auto* data = static_cast<const AbstrDataItem*>(item);
        LispRef composition(GetValueCompositionID(data->GetValueComposition()), 0);
        LispRef values = UnitSignature(data->GetAbstrValuesUnit());
        if (data->HasVoidDomainGuarantee())
            return List({Word("param"), name, values, composition});
        return List({Word("attr"), name, UnitSignature(data->GetAbstrDomainUnit()), values, composition});
    }
    if (item->IsUnit())
        return UnitSignature(static_cast<const AbstrUnit*>(item));
    return List({Word("item"), name});
}

namespace {

/// Whether the storage is a grid, whose DialogData (or that of a grid unit in it) names the unit of points that the
/// file's place is given in, and so decides which cells are read and how they are projected.
bool IsGridStorage(const TreeItem* storage) {
    try {
        return dynamic_cast<const AbstrGridStorageManager*>(storage->GetStorageManager()) != nullptr;
    } catch (const KelException&) {
        return false; // the read itself reports what is wrong with the storage
    }
}

/// ("placed" <text> [<unit>]...): the DialogData texts of the item and its ancestors up to a grid's storage holder,
/// and that of a data item's domain read from the same grid, in that order, each followed by the full name of the
/// unit that it names where it names one, then "SyncMode None" where that mode holds for the holder; null when none
/// has a DialogData or the storage is no grid. Another text reads the same file into other cells and another
/// projection; so does another unit under the same text (one that a Using finds), and what made that unit, which
/// the fingerprint adds for its name.
LispRef PlacementTexts(const TreeItem* item, const TreeItem* storage) {
    if (!IsGridStorage(storage))
        return LispRef();
    const std::vector<AbstrGridStorageManager::Placement> placements =
        AbstrGridStorageManager::PlacementOf(item, storage);
    if (placements.empty())
        return LispRef();
    // SyncMode "None" reads no place from some kinds of grid: the same texts then place nothing.
    LispRef texts = AbstrStorageManager::GetSyncMode(storage) == SM_None
                        ? LispRef(Text(SharedStr("SyncMode None")), LispRef())
                        : LispRef();
    for (auto i = placements.rbegin(); i != placements.rend(); ++i) {
        if (i->unit)
            texts = LispRef(LispRef(i->unit->GetFullName(), 0), texts);
        texts = LispRef(Text(i->text), texts);
    }
    return LispRef(Word("placed"), texts);
}

/// The elements as a list, ending with `last` when that is not null.
LispRef ListEndingWith(std::initializer_list<LispPtr> elements, LispPtr last) {
    LispRef list = last.IsEndp() ? LispRef() : LispRef(LispRef(last), LispRef());
    for (auto i = elements.end(); i != elements.begin();) {
        --i;
        list = LispRef(*i, list);
    }
    return list;
}

} // namespace

LispRef ItemReadForm(const TreeItem* item) {
    const TreeItem* storage = item->GetStorageParent(false);
    if (!storage)
        return LispRef();
    const LispRef placed = PlacementTexts(item, storage);
    SharedStr configured = StorageNameOf(storage);
    SharedStr evaluated = AbstrCalculator::EvaluatePossibleStringExpr(storage, configured);
    // Keys are stored and shown: no password goes into them.
    LispRef storageName =
        Text(AbstrStorageManager::MaskPassword(AbstrStorageManager::GetFullStorageName(storage, evaluated)));
    LispRef storageType(StorageTypeOf(storage), 0);
    LispRef nameInStorage = Text(NameBelow(item, storage));
    for (const TreeItem* r = item;; r = r->GetParent()) {
        SharedStr sql = r->ReadPropertyText(TokenID("SqlString"));
        if (!sql.empty()) {
            SharedStr evaluatedSql = AbstrCalculator::EvaluatePossibleStringExpr(r, sql);
            return ListEndingWith({Word("readSql"), storageName, storageType, nameInStorage, Text(evaluatedSql),
                                   Text(NameBelow(item, r))},
                                  placed);
        }
        if (r == storage)
            break;
    }
    return ListEndingWith({Word("read"), storageName, storageType, nameInStorage}, placed);
}

LispRef ItemSource(const TreeItem* item) {
    if (item->HasCalculator())
        if (const AbstrCalculator* calc = item->GetCalculator())
            return calc->GetLispExpr();
    // Another item gives its storage's name (storage_name), which its name alone does not tell.
    if (item->IsDataItem() || item->IsUnit() || item->GetStorageParent(false))
        return ItemReadForm(item);
    return LispRef();
}

LispRef ItemSourceDescr(const TreeItem* item, bool withSubItems) {
    return List({Symb("SourceDescr"), LispRef(item->GetFullName(), 0), Description(item, withSubItems)});
}

namespace {

/// The bytes counted for an element of a type whose size is not fixed (texts, sequences).
constexpr std::uint32_t c_VariableElemSize = 32;

/// The bytes counted for an element of a type of that size: c_VariableElemSize where the size is not fixed.
std::uint32_t ElemSizeOf(std::uint32_t byteSize) {
    return byteSize == std::uint32_t(-1) ? c_VariableElemSize : byteSize;
}

} // namespace

std::uint32_t ElemSize(const ValueClass* valueClass) {
    return ElemSizeOf(valueClass->GetSize());
}

std::uint32_t GetSwapFileMinSize() {
    return s_SwapFileMinSize.load(std::memory_order_relaxed);
}

void SetSwapFileMinSize(std::uint32_t bytes) {
    s_ProgramSwapFileMinSize.store(bytes, std::memory_order_relaxed);
    s_SwapFileMinSize.store(bytes, std::memory_order_relaxed);
}

std::uint32_t GetProgramSwapFileMinSize() {
    return s_ProgramSwapFileMinSize.load(std::memory_order_relaxed);
}

void UseSwapFileMinSize(std::uint32_t bytes) {
    s_SwapFileMinSize.store(bytes, std::memory_order_relaxed);
}

void SetConfigSwapFileMinSize(std::optional<std::uint32_t> bytes) {
    s_SwapFileMinSize.store(bytes.value_or(s_ProgramSwapFileMinSize.load(std::memory_order_relaxed)),
                            std::memory_order_relaxed);
}

namespace {

/// The rule for an item whose values are not in the cache yet.
bool MustUseSwapFileOutOfCache(const AbstrDataItem* item, SizeT count, std::uint32_t byteSize, bool tiled) {
    const std::uint64_t bytes = std::uint64_t(count) * ElemSizeOf(byteSize);
    if (bytes == 0)
        return false;
    // Tiles go to files whatever their size, so that memory follows the tiles in use, also for data larger than
    // memory.
    return item->GetTSF(TSF_StoreData) || bytes >= GetSwapFileMinSize() || tiled;
}

} // namespace

// Values in the cache already stay there: neither their domain nor their values unit is asked.
bool MustUseSwapFile(const AbstrDataItem* item) {
    if (item->GetTSF(TSF_DsAllocated))
        return false;
    const AbstrUnit::Shape shape = item->GetAbstrDomainUnit()->GetShape();
    return MustUseSwapFileOutOfCache(item, shape.count, item->GetAbstrValuesUnit()->GetValueType()->GetSize(),
                                     shape.nrTiles > 1);
}

bool MustUseSwapFile(const AbstrDataItem* item, SizeT count, bool tiled) {
    if (item->GetTSF(TSF_DsAllocated))
        return false;
    return MustUseSwapFileOutOfCache(item, count, item->GetAbstrValuesUnit()->GetValueType()->GetSize(), tiled);
}

bool MustUseSwapFile(const AbstrDataItem* item, SizeT count, std::uint32_t byteSize, bool tiled) {
    return !item->GetTSF(TSF_DsAllocated) && MustUseSwapFileOutOfCache(item, count, byteSize, tiled);
}

} // namespace kel
