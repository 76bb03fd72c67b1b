// The parts of the data arrays that do not depend on the value type: errors, tile file names, float texts.
#include "core/errors/KelException.h"
#include "core/text/Format.h"
#include "core/text/NumberText.h"
#include "core/values/Convert.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemContextHandle.h"

#include <charconv>

namespace kel::detail {

void throwOnNamedItem(const PersistentObject& object, const char* text) {
    // The values of a nameless cache item that no named item on this thread claims, such as an argument of an
    // operator: the item being calculated is named instead, as its failure will be, not an empty name.
    if (object.GetSourceName().view().starts_with(": "))
        if (const TreeItem* item = TreeItemContextHandle::FindNamedItem())
            item->throwItemError(text);
    object.throwItemError(text);
}

void throwTiledData(const PersistentObject& object) {
    throwOnNamedItem(object, "Operation does not support tiled data");
}

void throwNoSuchTile(const PersistentObject& object, tile_id t, tile_id nrTiles) {
    object.throwItemErrorF("Tile %u does not exist; the data has %u tiles", t, nrTiles);
}

void throwIndexOutOfRange(SizeT index, SizeT size) {
    throwErrorF("DataArray", "Index %d out of array-range (array.size = %d )", index, size);
}

void throwGetRunOutOfRange(const char* operation, bool kelCategory) {
    if (kelCategory)
        throwKelErrD(operation);
    throwErrorD("NumericArray<V>", operation);
}

void throwReadSequence(SizeT stored, SizeT size, WeakStr fileName) {
    // Counts are unsigned: a damaged one reads as the large number that it is, not as a negative one.
    if (fileName.empty())
        throwErrorF("ReadSequence", "stream size %u conflicts with internal size %u", stored, size);
    throwErrorF("ReadSequence", "stream size %u conflicts with internal size %u in %s", stored, size, fileName);
}

void throwMappedStorageMissing(const PersistentObject& object) {
    object.throwItemError("Memory-mapped tile storage is not available in this build");
}

void throwUnbound(const PersistentObject& object, const char* which) {
    object.throwItemErrorF("The data has no %s unit", which);
}

SizeT CheckDomainChange(const PersistentObject& object, const DomainChangeInfo& change, SizeT count, bool tiled) {
    if (tiled)
        object.throwItemError("Cannot apply the domain change: the domain is tiled");
    const std::uint64_t run = change.shift < 0 ? -std::int64_t(change.shift) : std::int64_t(change.shift);
    // A removal leaves count of count + run old elements; a split makes count of count - run.
    const bool splitTooLong = change.shift > 0 && run > count;
    const std::uint64_t oldCount = change.shift < 0 ? count + run : count - (splitTooLong ? 0 : run);
    if (splitTooLong || change.position + run > oldCount)
        object.throwItemError("Cannot apply the domain change: the run lies outside the old elements");
    return SizeT(run);
}

SharedStr TileFileName(WeakStr fileName, tile_id t, bool tiled) {
    if (!tiled)
        return SharedStr(fileName);
    const std::string_view name = fileName.view();
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string result(hasExtension ? name.substr(0, dot) : name);
    result += mySSPrintF("/t%x.", t).view();
    if (hasExtension)
        result += name.substr(dot + 1);
    return SharedStr(std::string_view(result));
}

namespace {
template <typename F>
std::string ExactText(F value) {
    char display[c_MaxNumberTextSize];
    const std::size_t length = WriteNumberText(display, sizeof(display), value);
    std::string text(display, length);
    if (length && ReadNumberText<F>(display, display + length) == value)
        return text;
    char shortest[64];
    const auto [end, error] = std::to_chars(shortest, shortest + sizeof(shortest), value);
    text.assign(shortest, end);
    if (text.find_first_of(".eE") == std::string::npos && text.find_first_of("0123456789") != std::string::npos)
        text += ".0";
    return text;
}
} // namespace

std::string ExactFloatText(Float64 value) {
    return ExactText(value);
}
std::string ExactFloatText(Float32 value) {
    // A script reads its numbers as doubles: the text of a Float32 near its largest value can denote a double
    // beyond it, which would come back undefined. Then the double of the value is written, which reads back as it.
    std::string text = ExactText(value);
    const Float64 read = ReadNumberText<Float64>(text.data(), text.data() + text.size());
    if (convert<Float32>(read) != value)
        text = ExactText(Float64(value));
    return text;
}

} // namespace kel::detail
