// Each function is the exported-call frame, a context that names the item and the function, the lock that its
// access needs, the access and, for a write, the commit. Checks that a caller's request can be served come before
// any write lock: a write lock that ends without commit fails its item.
#include "tree/api/DataValues.h"
#include "core/objects/CheckedHandle.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/ValueWrap.h"
#include "core/platform/Memory.h"
#include "core/platform/ProcessorFaults.h"
#include "tree/api/IndexedValues.h"
#include "tree/api/StoredWrite.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/ArrayUnits.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace kel;

namespace {

/// The frame of every value function: a context on the item with the class of the accessed values.
template <typename Result, typename Body>
Result ValueCall(const AbstrDataItem* item, const Class* cls, const char* function, Result failure, Body&& body) {
    return ExportFrame(
        [&]() -> Result {
            TreeItemContextHandle context(item, cls, function);
            KEL_HANDLE(item);
            return body();
        },
        failure);
}
template <typename Body>
void ValueCall(const AbstrDataItem* item, const Class* cls, const char* function, Body&& body) {
    ValueCall(item, cls, function, false, [&] {
        body();
        return true;
    });
}

/// The frame of every write: the body takes and commits its lock; once it has let go of the lock, the values go to
/// the item's storage when that takes them.
template <typename Body>
void WriteCall(AbstrDataItem* item, const Class* cls, const char* function, Body&& body) {
    ValueCall(item, cls, function, [&] {
        RefuseWriteIntoFailedPlace(item);
        body();
        StoreWrittenValues(item);
    });
}

const Class* AnyClass() {
    return AbstrDataItem::GetStaticClass();
}

/// The object as the data array of T, or "cannot be casted to type DataItem[T]" as an error of the item.
template <typename T>
const DataArray<T>& AsArray(const AbstrDataItem* item, const AbstrDataObject* object) {
    const DataArray<T>* array = debug_valcast<T>(object);
    if (!array)
        item->throwItemErrorF("cannot be casted to type %s", DataArray<T>::GetStaticClass()->GetName());
    return *array;
}
template <typename T>
DataArray<T>& AsArray(AbstrDataItem* item, AbstrDataObject* object) {
    return const_cast<DataArray<T>&>(AsArray<T>(static_cast<const AbstrDataItem*>(item), object));
}

/// The value at the interface for an element of T: Bool as bool, the packed integers as bytes.
template <typename T>
auto ToApi(const T& value) {
    if constexpr (std::is_same_v<T, Bool>)
        return bool(UInt8(value));
    else if constexpr (array_traits<T>::is_packed)
        return UInt8(value);
    else
        return value;
}

/// A Bool buffer holds one byte per element, of which only the lowest bit counts.
template <typename T, typename A>
const auto* BufferIn(const A* values) {
    if constexpr (std::is_same_v<T, Bool>)
        return reinterpret_cast<const UInt8*>(values);
    else
        return values;
}
template <typename T, typename A>
auto* BufferOut(A* values) {
    if constexpr (std::is_same_v<T, Bool>)
        return reinterpret_cast<UInt8*>(values);
    else
        return values;
}

/// Refuses an item whose values have no numbers (texts, fractional points, polygons) with the error that its data
/// object would give, before a write lock is taken: the lock would otherwise end uncommitted and fail the item with
/// its values.
void CheckNumbers(const AbstrDataItem* item) {
    const AbstrDataObject& object = *item->GetDataObj();
    bool hasNumbers = false;
    VisitValueType(DataTypes{}, object.GetValuesType()->GetValueClassID(),
                   [&](auto tag) { hasNumbers = array_traits<typename decltype(tag)::type>::has_numbers; });
    if (!hasNumbers)
        item->throwItemErrorF("illegal numeric operation called on DataItem<%s>", object.GetValuesType()->GetName());
}

/// Refuses a write of numbers into integer points whose values range cannot number them (2^32 points or more,
/// "Overflow in multiplication", or a unit that cannot give its range) before a write lock is taken, for the reason
/// given at CheckNumbers: the point count is what turns a number into a point. A unit whose rule failed answers
/// a range that is none; the write fails with the unit's reason instead of storing undefined points.
void CheckPointNumbers(const AbstrDataItem* item) {
    const AbstrDataObject& object = *item->GetDataObj();
    VisitValueType(DataTypes{}, object.GetValuesType()->GetValueClassID(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (array_traits<T>::is_int_point) {
            const AbstrUnit* values = object.GetAbstrValuesUnit();
            if (!values)
                return;
            (void)Cardinality(GetValuesRange<T>(*values));
            if (values->WasFailed())
                values->ThrowFail();
        }
    });
}

/// What every write of numbers checks before its write lock.
void CheckNumberWrite(const AbstrDataItem* item) {
    CheckNumbers(item);
    CheckPointNumbers(item);
}

/// A write lock on every tile at once, which an item of several tiles refuses: refused before the lock is taken, as
/// the lock makes the item ready for the write first and sets aside the data block that gives its values.
DataWriteLock WholeItemWriteLock(AbstrDataItem* item, DwlType type) {
    if (item->GetAbstrDomainUnit()->GetNrTiles() != 1)
        item->throwItemError("Operation does not support tiled data");
    return DataWriteLock(item, type, nullptr, true);
}

/// The run from `first` within the element count of the whole domain, refused before anything is locked.
void CheckWholeRun(const AbstrDataObject& object, SizeT first, SizeT count, const char* operation) {
    detail::CheckIndexedRun(first, count, object.GetNrFeatures(), operation);
}

/// One element to be written lies within the item, refused before the write lock with the text of the element access,
/// as the typed writers and all readers of one element give it.
void CheckOneElement(const AbstrDataObject& object, SizeT index) {
    const SizeT size = object.GetNrFeatures();
    if (index >= size)
        detail::throwIndexOutOfRange(index, size);
}

// ---- typed elements and runs

template <typename T>
auto GetValue(const AbstrDataItem* item, SizeT index, const char* function, decltype(ToApi(T())) failure) {
    return ValueCall(item, DataArray<T>::GetStaticClass(), function, failure, [&] {
        PreparedDataReadLock lock(item, true);
        return ToApi(AsArray<T>(item, item->GetRefObj()).GetIndexedValue(index));
    });
}

template <typename T, typename A>
void SetValue(AbstrDataItem* item, SizeT index, A value, const char* function) {
    WriteCall(item, DataArray<T>::GetStaticClass(), function, [&] {
        // Refused before the write lock, so that the item keeps its values, with the text of the element access.
        const SizeT size = AsArray<T>(item, item->GetDataObj()).GetNrFeatures();
        if (index >= size)
            detail::throwIndexOutOfRange(index, size);
        DataWriteLock lock = WholeItemWriteLock(item, DwlType::UpdatePrimaryData);
        AsArray<T>(item, lock.operator->()).SetIndexedValue(index, T(value));
        lock.Commit();
    });
}

// ---- numeric runs, tile by tile

/// What a read of an element that no tile holds gives in a buffer of To.
template <typename To>
constexpr To GapValue() {
    if constexpr (std::is_same_v<To, UInt32>)
        return UInt32(0xFFFFFFFF);
    else
        return To(c_UndefinedNumber);
}

SizeT ReadRun(const AbstrDataObject& object, SizeT first, SizeT count, Float64* out, tile_id t) {
    return object.GetValuesAsFloat64Array(first, count, out, t);
}
SizeT ReadRun(const AbstrDataObject& object, SizeT first, SizeT count, UInt32* out, tile_id t) {
    return object.GetValuesAsUInt32Array(first, count, out, t);
}
SizeT ReadRun(const AbstrDataObject& object, SizeT first, SizeT count, Int32* out, tile_id t) {
    return object.GetValuesAsInt32Array(first, count, out, t);
}
void WriteRun(AbstrDataObject& object, SizeT first, SizeT count, const Float64* values, tile_id t) {
    object.SetValuesAsFloat64Array(first, count, values, t);
}
void WriteRun(AbstrDataObject& object, SizeT first, SizeT count, const UInt32* values, tile_id t) {
    object.SetValuesAsUInt32Array(first, count, values, t);
}
void WriteRun(AbstrDataObject& object, SizeT first, SizeT count, const Int32* values, tile_id t) {
    object.SetValuesAsInt32Array(first, count, values, t);
}

/// The runs of consecutive elements that lie in one tile, one after the other, in element order. Over a domain
/// of one dimension whose tiles are in order and do not overlap, a run ends at its tile's end or a gap at the next
/// tile's start; elsewhere (grids cut into rectangles, overlapping tiles) each element's tile is asked.
class ElementRuns {
public:
    explicit ElementRuns(const AbstrDataObject& object) : m_Object(object) {
        const AbstrUnit* domain = m_Domain = object.GetAbstrDomainUnit();
        m_Tiled = domain && domain->IsTiled();
        if (!m_Tiled || domain->GetNrDims() != 1)
            return;
        const UInt32 nrTiles = domain->GetNrTiles();
        m_Starts.reserve(nrTiles);
        for (UInt32 t = 0; t != nrTiles; ++t) {
            const std::uint64_t begin = domain->GetTileFirstIndex(t);
            const std::uint64_t end = begin + domain->GetTileCount(t);
            if (!m_Starts.empty() && begin < m_End) {
                m_Starts.clear();
                return;
            }
            m_Starts.push_back(begin);
            m_End = end;
        }
        m_Ordered = true;
    }

    struct Run {
        tile_id tile; ///< c_AllTiles for elements that no tile holds
        SizeT firstInTile;
        SizeT length;
    };

    /// The run that starts at `element`, of at most `limit` elements.
    Run From(SizeT element, SizeT limit) const {
        SizeT index = element;
        const tile_id t = m_Object.GetTileID(index);
        if (!m_Tiled)
            return {t, index, limit};
        if (m_Ordered) {
            if (t != c_AllTiles)
                return {t, index, SizeT(std::min<std::uint64_t>(limit, m_Domain->GetTileCount(t) - index))};
            const auto next = std::upper_bound(m_Starts.begin(), m_Starts.end(), std::uint64_t(element));
            const std::uint64_t gapEnd = next == m_Starts.end() ? std::uint64_t(element) + limit : *next;
            return {t, index, SizeT(std::min<std::uint64_t>(limit, gapEnd - element))};
        }
        if (t == c_AllTiles)
            return {t, index, 1};
        SizeT n = 1;
        for (; n != limit; ++n) {
            SizeT next = element + n;
            if (m_Object.GetTileID(next) != t || next != index + n)
                break;
        }
        return {t, index, n};
    }

private:
    const AbstrDataObject& m_Object;
    const AbstrUnit* m_Domain = nullptr;
    bool m_Tiled = false;
    bool m_Ordered = false;
    std::vector<std::uint64_t> m_Starts;
    std::uint64_t m_End = 0;
};

/// A read that runs past the last element fails with the range asked for and the number of elements there are; the
/// values before the end stay in the buffer.
[[noreturn]] void RefuseReadPastTheEnd(const AbstrDataItem* item, SizeT first, SizeT count, SizeT size) {
    item->throwItemErrorF("Elements %u to %u were asked for, but it has %u elements", first,
                          std::uint64_t(first) + count - 1, size);
}

/// Reads in element order: a grid cut into rectangles comes row by row, not tile by tile, and an element that no
/// tile holds reads as undefined.
template <typename To>
void GetValuesArray(const AbstrDataItem* item, SizeT first, SizeT count, To* out, const char* function) {
    ValueCall(item, AnyClass(), function, [&] {
        PreparedDataReadLock lock(item, false);
        const AbstrDataObject& object = *item->GetRefObj();
        const SizeT size = object.GetNrFeatures();
        if (!count) {
            // A read of nothing may start at the end, as a longer run may end there, but not beyond it.
            if (first > size)
                item->throwItemErrorF("Elements from %u on were asked for, but it has %u elements", first, size);
            return;
        }
        KEL_HANDLE(out);
        const ElementRuns runs(object);
        SizeT done = 0;
        while (done != count && std::uint64_t(first) + done < size) {
            const ElementRuns::Run run = runs.From(first + done, std::min<SizeT>(count - done, size - first - done));
            if (run.tile == c_AllTiles)
                std::fill_n(out + done, run.length, GapValue<To>());
            else {
                lock.LockTile(run.tile);
                const SizeT nrRead = ReadRun(object, run.firstInTile, run.length, out + done, run.tile);
                KEL_CHECK(nrRead == run.length);
            }
            done += run.length;
        }
        if (done != count)
            RefuseReadPastTheEnd(item, first, count, size);
    });
}

/// The tile of the first element and the index within it, once the run is known to stay in that tile: it may not
/// reach into another tile, a gap or past the end of the domain.
ElementRuns::Run TileOfRun(const AbstrDataItem* item, const AbstrDataObject& object, SizeT first, SizeT count) {
    CheckWholeRun(object, first, count, "SetIndexedValueArray: index out of range");
    const ElementRuns::Run run = ElementRuns(object).From(first, std::max<SizeT>(count, 1));
    if (run.tile == c_AllTiles)
        item->throwItemErrorF("Element %u lies in no tile", first);
    if (run.length < count)
        item->throwItemErrorF("The values from element %u to %u leave the tile of the first one", first,
                              first + count - 1);
    return run;
}

/// The typed runs go through the elements' tile: the one tile of a domain may cover only part of its range, so that
/// an element's place in the data is not its index, and an element outside the tile reads as undefined (0 for
/// packed values).
template <typename T, typename A>
void GetValueArray(const AbstrDataItem* item, SizeT first, SizeT count, A* out, const char* function) {
    ValueCall(item, DataArray<T>::GetStaticClass(), function, [&] {
        if (!count) {
            // A read of nothing still makes the data ready, whatever the tiling; it refuses another value type and
            // a start past the end as any other run does.
            PreparedDataReadLock lock(item, false);
            const DataArray<T>& array = AsArray<T>(item, item->GetRefObj());
            detail::CheckIndexedRun(first, 0, array.GetNrFeatures(), "GetIndexedValueArray: index out of range");
            return;
        }
        KEL_HANDLE(out);
        PreparedDataReadLock lock(item, true);
        const DataArray<T>& array = AsArray<T>(item, item->GetRefObj());
        detail::CheckTileId(array, c_AllTiles);
        CheckWholeRun(array, first, count, "GetIndexedValueArray: index out of range");
        auto* buffer = BufferOut<T>(out);
        using B = std::remove_pointer_t<decltype(buffer)>;
        const ElementRuns runs(array);
        for (SizeT done = 0; done != count;) {
            const ElementRuns::Run run = runs.From(first + done, count - done);
            if (run.tile == c_AllTiles) {
                if constexpr (array_traits<T>::is_packed)
                    std::fill_n(buffer + done, run.length, B(0));
                else
                    std::fill_n(buffer + done, run.length, B(UNDEFINED_VALUE<T>()));
            } else
                GetIndexedValueArray(array, run.firstInTile, run.length, buffer + done);
            done += run.length;
        }
    });
}

template <typename T, typename A>
void SetValueArray(AbstrDataItem* item, SizeT first, SizeT count, const A* values, const char* function) {
    WriteCall(item, DataArray<T>::GetStaticClass(), function, [&] {
        KEL_PRECONDITION(values || !count);
        const DataArray<T>& current = AsArray<T>(item, item->GetDataObj());
        detail::CheckTileId(current, c_AllTiles);
        // Within the tile of the first element, as the numeric runs: the one tile of a domain may cover only
        // part of its range, and an element outside it holds no value.
        const SizeT within = count ? TileOfRun(item, current, first, count).firstInTile : first;
        CheckWholeRun(current, first, count, "SetIndexedValueArray: index out of range");
        // A run over the whole item starts from fresh data; any other keeps the values around it.
        const DwlType type =
            first == 0 && count >= current.GetNrFeatures() ? DwlType::NewPrimaryData : DwlType::UpdatePrimaryData;
        DataWriteLock lock = WholeItemWriteLock(item, type);
        SetIndexedValueArray(AsArray<T>(item, lock.operator->()), within, count, BufferIn<T>(values));
        lock.Commit();
    });
}

template <typename From>
void SetValuesArray(AbstrDataItem* item, SizeT first, SizeT count, const From* values, const char* function) {
    WriteCall(item, AnyClass(), function, [&] {
        KEL_PRECONDITION(values || !count);
        CheckNumberWrite(item);
        const ElementRuns::Run run = TileOfRun(item, *item->GetDataObj(), first, count);
        const tile_id t = run.tile;
        const SizeT within = run.firstInTile;
        // A run over the whole item leaves no values to keep: it starts from fresh data, as the typed runs do.
        const DwlType type = first == 0 && count >= item->GetDataObj()->GetNrFeatures() ? DwlType::NewPrimaryData
                                                                                        : DwlType::UpdatePrimaryData;
        if constexpr (std::is_same_v<From, Float64>) {
            DataWriteLock lock = WholeItemWriteLock(item, type);
            // The read lock keeps the values in memory while the run goes in. An item that failed, for want of
            // values say, has none to keep and would raise its failure again: the write gives it values, as the
            // writes of the other types do. Nor has a run over the whole item: values of its storage not read yet,
            // or let go of since, would be read in under the lock and take the place of the data it made.
            std::optional<PreparedDataReadLock> reader;
            if (!item->WasFailed() && type == DwlType::UpdatePrimaryData)
                reader.emplace(item, false);
            lock.LockTile(t);
            WriteRun(*lock.operator->(), within, count, values, t);
            lock.Commit();
        } else {
            DataWriteLock lock(item, type, nullptr, false);
            lock.LockTile(t);
            WriteRun(*lock.operator->(), within, count, values, t);
            lock.Commit();
        }
    });
}

template <typename Body>
void WriteOne(AbstrDataItem* item, SizeT index, const char* function, Body&& body) {
    WriteCall(item, AnyClass(), function, [&] {
        CheckNumberWrite(item);
        CheckOneElement(*item->GetDataObj(), index);
        DataWriteLock lock = WholeItemWriteLock(item, DwlType::UpdatePrimaryData);
        body(*lock.operator->());
        lock.Commit();
    });
}

template <typename Result, typename Body>
Result ReadOne(const AbstrDataItem* item, const char* function, Result failure, Body&& body) {
    return ValueCall(item, AnyClass(), function, failure, [&] {
        PreparedDataReadLock lock(item, true);
        return body(*item->GetRefObj());
    });
}

} // namespace

// ---- the typed families

namespace {

/// What a typed read answers when it fails: the undefined value of the type, or 0 for the packed types, which have
/// none.
template <typename T, typename A>
constexpr A FailureValue() {
    if constexpr (value_traits<T>::has_undefined)
        return A(value_traits<T>::undefined());
    else
        return A(0);
}

} // namespace

// NOLINTBEGIN(bugprone-macro-parentheses): A names a type
#define KEL_ATTR_DEFINITIONS(T, A)                                                                                     \
    A KEL_##T##Attr_GetValue(const KEL_DataItem* item, uint32_t index) {                                               \
        return GetValue<T>(item, index, "KEL_" #T "Attr_GetValue", (FailureValue<T, A>()));                            \
    }                                                                                                                  \
    void KEL_##T##Attr_GetValueArray(const KEL_DataItem* item, uint32_t first, uint32_t count, A* out) {               \
        GetValueArray<T>(item, first, count, out, "KEL_" #T "Attr_GetValueArray");                                     \
    }                                                                                                                  \
    void KEL_##T##Attr_SetValue(KEL_DataItem* item, uint32_t index, A value) {                                         \
        SetValue<T>(item, index, value, "KEL_" #T "Attr_SetValue");                                                    \
    }                                                                                                                  \
    void KEL_##T##Attr_SetValueArray(KEL_DataItem* item, uint32_t first, uint32_t count, const A* values) {            \
        SetValueArray<T>(item, first, count, values, "KEL_" #T "Attr_SetValueArray");                                  \
    }

KEL_ATTR_DEFINITIONS(UInt64, uint64_t)
KEL_ATTR_DEFINITIONS(UInt32, uint32_t)
KEL_ATTR_DEFINITIONS(UInt16, uint16_t)
KEL_ATTR_DEFINITIONS(UInt8, uint8_t)
KEL_ATTR_DEFINITIONS(Int64, int64_t)
KEL_ATTR_DEFINITIONS(Int32, int32_t)
KEL_ATTR_DEFINITIONS(Int16, int16_t)
KEL_ATTR_DEFINITIONS(Int8, int8_t)
KEL_ATTR_DEFINITIONS(Float32, float)
KEL_ATTR_DEFINITIONS(Float64, double)
KEL_ATTR_DEFINITIONS(Bool, bool)
#undef KEL_ATTR_DEFINITIONS

#define KEL_PARAM_DEFINITIONS(T, A)                                                                                    \
    A KEL_##T##Param_GetValue(const KEL_DataItem* item) {                                                              \
        return GetValue<T>(item, 0, "KEL_" #T "Param_GetValue", (FailureValue<T, A>()));                               \
    }                                                                                                                  \
    void KEL_##T##Param_SetValue(KEL_DataItem* item, A value) {                                                        \
        SetValue<T>(item, 0, value, "KEL_" #T "Param_SetValue");                                                       \
    }

KEL_PARAM_DEFINITIONS(UInt64, uint64_t)
KEL_PARAM_DEFINITIONS(UInt32, uint32_t)
KEL_PARAM_DEFINITIONS(UInt16, uint16_t)
KEL_PARAM_DEFINITIONS(UInt8, uint8_t)
KEL_PARAM_DEFINITIONS(UInt4, uint8_t)
KEL_PARAM_DEFINITIONS(UInt2, uint8_t)
KEL_PARAM_DEFINITIONS(Int64, int64_t)
KEL_PARAM_DEFINITIONS(Int32, int32_t)
KEL_PARAM_DEFINITIONS(Int16, int16_t)
KEL_PARAM_DEFINITIONS(Int8, int8_t)
KEL_PARAM_DEFINITIONS(Float32, float)
KEL_PARAM_DEFINITIONS(Float64, double)
KEL_PARAM_DEFINITIONS(Bool, bool)
#undef KEL_PARAM_DEFINITIONS
// NOLINTEND(bugprone-macro-parentheses)

// ---- text

bool KEL_AnyDataItem_GetValueAsCharArray(const KEL_DataItem* item, uint32_t index, char* buffer, uint32_t bufferSize) {
    // 1: the text fitted; 0: it did not, and the buffer holds no usable text; -1: a failure.
    const int result = ValueCall(item, AnyClass(), "KEL_AnyDataItem_GetValueAsCharArray", -1, [&] {
        KEL_PRECONDITION(buffer || !bufferSize);
        PreparedDataReadLock lock(item, true);
        return item->GetRefObj()->GetValueAsCharArray(index, buffer, bufferSize) ? 1 : 0;
    });
    if (result < 0 && buffer && bufferSize) {
        // The buffer itself may be what failed the call: a fault while marking it is left to the error that the
        // call already gave.
        auto mark = [&] {
            static const char s_Error[] = "<err>";
            const std::size_t n = std::min<std::size_t>(bufferSize - 1, sizeof s_Error - 1);
            std::memcpy(buffer, s_Error, n);
            buffer[n] = 0;
        };
        ProcessorFault fault;
        RunCatchingFaults([](void* run) { (*static_cast<decltype(mark)*>(run))(); }, &mark, fault, nullptr, nullptr);
    }
    return result == 1;
}

uint32_t KEL_AnyDataItem_GetValueAsCharArraySize(const KEL_DataItem* item, uint32_t index) {
    return ReadOne(item, "KEL_AnyDataItem_GetValueAsCharArraySize", UInt32(0xFFFFFFFF),
                   [&](const AbstrDataObject& object) { return UInt32(object.GetValueAsCharArraySize(index)); });
}

void KEL_AnyDataItem_SetValueAsCharArray(KEL_DataItem* item, uint32_t index, const char* text) {
    WriteCall(item, AnyClass(), "KEL_AnyDataItem_SetValueAsCharArray", [&] {
        // The text is parsed before the lock, so that a text that does not parse leaves the item as it was. A
        // number that cannot be read is refused rather than stored as the undefined value, and so is a text of which
        // the value takes only a beginning ("12x"): blanks around the value are all that may stand beside it.
        std::unique_ptr<AbstrValue> value(item->CreateAbstrValue());
        if (!text)
            value->AssignFromCharPtr(text);
        else if (!AssignTypedText(*value, text))
            item->throwItemErrorF("'%s' cannot be read as a value of type %s", text, value->GetValueClass()->GetName());
        CheckOneElement(*item->GetDataObj(), index);
        DataWriteLock lock = WholeItemWriteLock(item, DwlType::UpdatePrimaryData);
        lock->SetAbstrValue(index, *value);
        lock.Commit();
    });
}

// ---- numbers

double KEL_NumericAttr_GetValueAsFloat64(const KEL_DataItem* item, uint32_t index) {
    return ReadOne(item, "KEL_NumericAttr_GetValueAsFloat64", Float64(c_UndefinedNumber),
                   [&](const AbstrDataObject& object) { return object.GetValueAsFloat64(index); });
}

int32_t KEL_NumericAttr_GetValueAsInt32(const KEL_DataItem* item, uint32_t index) {
    return ReadOne(item, "KEL_NumericAttr_GetValueAsInt32", c_UndefinedNumber,
                   [&](const AbstrDataObject& object) { return object.GetValueAsInt32(index); });
}

void KEL_NumericAttr_SetValueAsFloat64(KEL_DataItem* item, uint32_t index, double value) {
    WriteOne(item, index, "KEL_NumericAttr_SetValueAsFloat64",
             [&](AbstrDataObject& object) { object.SetValueAsFloat64(index, value); });
}

void KEL_NumericAttr_SetValueAsInt32(KEL_DataItem* item, uint32_t index, int32_t value) {
    WriteOne(item, index, "KEL_NumericAttr_SetValueAsInt32",
             [&](AbstrDataObject& object) { object.SetValueAsInt32(index, value); });
}

void KEL_NumericAttr_GetValuesAsFloat64Array(const KEL_DataItem* item, uint32_t first, uint32_t count, double* out) {
    GetValuesArray(item, first, count, out, "KEL_NumericAttr_GetValuesAsFloat64Array");
}
void KEL_NumericAttr_GetValuesAsUInt32Array(const KEL_DataItem* item, uint32_t first, uint32_t count, uint32_t* out) {
    GetValuesArray(item, first, count, out, "KEL_NumericAttr_GetValuesAsUInt32Array");
}
void KEL_NumericAttr_GetValuesAsInt32Array(const KEL_DataItem* item, uint32_t first, uint32_t count, int32_t* out) {
    GetValuesArray(item, first, count, out, "KEL_NumericAttr_GetValuesAsInt32Array");
}
void KEL_NumericAttr_SetValuesAsFloat64Array(KEL_DataItem* item, uint32_t first, uint32_t count, const double* values) {
    SetValuesArray(item, first, count, values, "KEL_NumericAttr_SetValuesAsFloat64Array");
}
void KEL_NumericAttr_SetValuesAsUInt32Array(KEL_DataItem* item, uint32_t first, uint32_t count,
                                            const uint32_t* values) {
    SetValuesArray(item, first, count, values, "KEL_NumericAttr_SetValuesAsUInt32Array");
}
void KEL_NumericAttr_SetValuesAsInt32Array(KEL_DataItem* item, uint32_t first, uint32_t count, const int32_t* values) {
    SetValuesArray(item, first, count, values, "KEL_NumericAttr_SetValuesAsInt32Array");
}

// ---- parameters

double KEL_NumericParam_GetValueAsFloat64(const KEL_DataItem* item) {
    // The ultimate item's values: a calculated parameter keeps none in its own data object.
    return KEL_NumericAttr_GetValueAsFloat64(item, 0);
}

void KEL_NumericParam_SetValueAsFloat64(KEL_DataItem* item, double value) {
    WriteOne(item, 0, "KEL_NumericParam_SetValueAsFloat64",
             [&](AbstrDataObject& object) { object.SetValueAsFloat64(0, value); });
}

const char* KEL_StringParam_GetValue(const KEL_DataItem* item) {
    // The text returned last, for the process; replaced only by a call that succeeds.
    static Immortal<SharedStr> s_Kept;
    return ValueCall(item, DataArray<SharedStr>::GetStaticClass(), "KEL_StringParam_GetValue", "", [&] {
        item->IncInterestCount();
        struct Interest {
            const AbstrDataItem* m_Item;
            ~Interest() { m_Item->DecInterestCount(); }
        } interest{item};
        PreparedDataReadLock lock(item, true);
        s_Kept.get() = AsArray<SharedStr>(item, item->GetRefObj()).GetIndexedValue(0);
        return s_Kept.get().c_str();
    });
}

void KEL_StringParam_SetValue(KEL_DataItem* item, const char* text) {
    WriteCall(item, DataArray<SharedStr>::GetStaticClass(), "KEL_StringParam_SetValue", [&] {
        // A null text is the undefined string, an empty one the empty string.
        const SharedStr value = text ? SharedStr(text) : SharedStr::Undefined();
        AsArray<SharedStr>(item, item->GetDataObj());
        DataWriteLock lock = WholeItemWriteLock(item, DwlType::UpdatePrimaryData);
        AsArray<SharedStr>(item, lock.operator->()).SetIndexedValue(0, value);
        lock.Commit();
    });
}
