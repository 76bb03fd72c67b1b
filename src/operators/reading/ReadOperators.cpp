// ReadArray(text, domain, values, pos), ReadElems(texts, values, positions) and ReadLines(text, domain, pos):
// values and lines read out of texts from a character position on. Each result has a sub-item "ReadPos" with the
// position where reading stopped: the first character that was not consumed. Unreadable numbers are undefined.
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "operators/domain/ParameterValue.h"
#include "operators/domain/UnitDispatch.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

namespace kel {

namespace {

// A function-local static is built on first call, so the operators constructed during static
// initialisation find their group ready whatever the order between source files; it is also
// destroyed after them.
CommonOperGroup& ReadArrayGroup() {
    static CommonOperGroup group("ReadArray", oper_policy::dynamic_result_class);
    return group;
}
CommonOperGroup& ReadElemsGroup() {
    static CommonOperGroup group("ReadElems", oper_policy::dynamic_result_class);
    return group;
}
CommonOperGroup& ReadLinesGroup() {
    // No dynamic_result_class here, unlike the other two groups: ReadLines yields SharedStr
    // whatever its arguments, while ReadArray and ReadElems take their result type from the values
    // unit.
    static CommonOperGroup group("ReadLines");
    return group;
}

ItemName ReadPosName() {
    static const ItemName name("ReadPos");
    return name;
}

const AbstrUnit* VoidUnit() {
    return Unit<Void>::GetStaticClass()->CreateDefault();
}
const AbstrUnit* UInt32Unit() {
    return Unit<UInt32>::GetStaticClass()->CreateDefault();
}

/// A stream over the characters of one text from a position on; what it has consumed gives the read position.
class TextReader {
public:
    // Needs start <= length, which the callers check first; otherwise the buffer would get a
    // reversed range. With start == length the buffer is empty.
    TextReader(const char* text, SizeT length, SizeT start)
        : m_Start(start), m_Buffer(text + start, text + length), m_Stream(&m_Buffer) {}
    FormattedInpStream& Stream() { return m_Stream; }
    /// The first character not consumed: the stream keeps one character of look-ahead until its end.
    SizeT Position() const { return m_Start + SizeT(m_Buffer.CurrPos()) - (m_Stream.AtEnd() ? 0 : 1); }

private:
    // Kept because the buffer counts from its own beginning: with start 3 and four characters
    // taken from the buffer, one of them look-ahead, Position() is 3 + 4 - 1 = 6.
    SizeT m_Start;
    // Must stay declared before m_Stream: members are initialised in declaration order, and the
    // stream is given the address of this buffer.
    MemoInpStreamBuff m_Buffer;
    FormattedInpStream m_Stream;
};

using ReadableTypes = type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                                Float64, SharedStr>;

/// Reads n values into elements first .. first + n - 1; a ',' or ';' right after a value is skipped.
template <typename T>
void ReadValues(AbstrDataObject* target, FormattedInpStream& in, SizeT first, SizeT n) {
    decltype(auto) values = static_cast<DataArray<T>*>(target)->GetDataWrite(c_AllTiles);
    // The loop does not stop when the text runs out; all n elements are assigned, the later ones
    // from a stream at its end.
    for (SizeT k = 0; k != n; ++k) {
        if constexpr (std::is_same_v<T, SharedStr>) {
            const CharPtrRange word = in.NextWord();
            values[first + k] = SharedStr(word.begin(), word.end());
        } else {
            T value;
            in >> value;
            values[first + k] = value;
        }
        // AtEnd() is tested first, so CurrChar() is consulted only while a character is left. One
        // separator is skipped per value: of "1,,2" the second comma is still there when the next
        // value is read.
        if (!in.AtEnd() && (in.CurrChar() == ',' || in.CurrChar() == ';'))
            in.Advance();
    }
}

// Turns the run-time values unit into the static type T. ReadValues casts target to DataArray<T>
// unchecked, so target must have been created with this same values unit.
void ReadValuesOf(const AbstrUnit* values, AbstrDataObject* target, FormattedInpStream& in, SizeT first, SizeT n) {
    const bool typed = DispatchUnit(ReadableTypes{}, values, [&](const auto* unit) {
        using T = typename std::remove_cvref_t<decltype(*unit)>::value_type;
        ReadValues<T>(target, in, first, n);
    });
    // The operators accept any AbstrUnit as values argument, so a type outside ReadableTypes is
    // refused only here, during calculation and not when the result item is created.
    if (!typed)
        throwIllegalAbstract(__FILE__, __LINE__, values, "Visit");
}

/// The characters of element 0 of a text parameter; an undefined text has none.
struct TextOf {
    // Points into the array's data and owns nothing, so the callers hold their DataReadLock until
    // reading is finished.
    const char* begin;
    SizeT length;
};

template <typename Array>
TextOf ElementText(const Array& texts, SizeT i) {
    const auto text = texts[i];
    // Length 0 for an undefined text means that only start position 0 passes the later check;
    // position 1 already throws.
    return {text.begin(), text.IsDefined() ? SizeT(text.size()) : 0};
}

// A position equal to the length is accepted and leaves nothing to read: for length 5, 5 passes
// and 6 throws.
void CheckStart(const char* category, SizeT position, SizeT length) {
    if (position > length)
        throwErrorF(category, "readPos %d is larger than dataArraySize %d", position, length);
}

// For the results with a single read position, whose ReadPos lies on the void unit and so has just
// element 0. Takes and commits its own lock, apart from that of the main result.
void WriteReadPos(AbstrDataItem* readPos, SizeT position) {
    DataWriteLock lock(readPos, DwlType::CalcResult);
    static_cast<DataArray<UInt32>*>(lock.operator->())->SetIndexedValue(0, position);
    lock.Commit();
}

// Reads one text from one position into all elements of the domain in sequence, through a single
// TextReader, so each value starts where the previous one and its separator ended.
class ReadArrayOperator final : public Operator {
public:
    // The base is constructed before m_ArgClasses is filled and receives only its address; the
    // array is a member so that this address stays valid as long as the operator.
    ReadArrayOperator()
        : Operator(ReadArrayGroup(), AbstrDataItem::GetStaticClass(), m_ArgClasses, 4),
          m_ArgClasses{DataArray<SharedStr>::GetStaticClass(), AbstrUnit::GetStaticClass(), AbstrUnit::GetStaticClass(),
                       DataArray<UInt32>::GetStaticClass()} {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 0), 1);
        CheckVoidDomainDataItem(ArgTreeItem(args, 3), 4);
        const AbstrUnit* domain = ArgUnit(args, 1);
        const AbstrUnit* values = ArgUnit(args, 2);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, values, VC_Single));
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        // Created before the mustCalc test, so that ReadPos is present even when only the
        // structure of the result is asked for.
        AbstrDataItem* readPos = CreateDataItem(item, ReadPosName(), VoidUnit(), UInt32Unit(), VC_Single);
        if (!mustCalc)
            return true;
        const SizeT start = GetParameterValue<UInt32>(ArgDataItem(args, 3));
        const AbstrDataItem* textItem = ArgDataItem(args, 0);
        DataReadLock textLock(textItem, true);
        const TextOf text =
            ElementText(static_cast<const DataArray<SharedStr>*>(textItem->GetRefObj())->GetDataRead(), 0);
        CheckStart("ReadArray", start, text.length);
        TextReader reader(text.begin, text.length, start);
        DataWriteLock lock(item, DwlType::CalcResult);
        ReadValuesOf(values, lock.operator->(), reader.Stream(), 0, domain->GetCount(true, c_AllTiles));
        lock.Commit();
        WriteReadPos(readPos, reader.Position());
        return true;
    }

private:
    const Class* m_ArgClasses[4];
};

// Reads one value from each text, with a start and an end position per element. Given "12,34" and
// start 0 it yields 12 and ReadPos 3, as the comma is consumed too; feeding ReadPos back as
// positions then reads 34.
class ReadElemsOperator final : public TernaryOperator {
public:
    ReadElemsOperator()
        : TernaryOperator(ReadElemsGroup(), AbstrDataItem::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(),
                          AbstrUnit::GetStaticClass(), DataArray<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* texts = ArgDataItem(args, 0);
        const AbstrUnit* values = ArgUnit(args, 1);
        const AbstrDataItem* positions = ArgDataItem(args, 2);
        const AbstrUnit* domain = texts->GetAbstrDomainUnit();
        // Texts and positions are indexed by the same i below, so their domains must agree.
        domain->UnifyDomain(positions->GetAbstrDomainUnit(), UM_Throw);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, values, VC_Single));
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        AbstrDataItem* readPos = CreateDataItem(item, ReadPosName(), domain, UInt32Unit(), VC_Single);
        if (!mustCalc)
            return true;
        DataReadLock textLock(texts, true);
        DataReadLock positionLock(positions, true);
        const auto& textArray = static_cast<const DataArray<SharedStr>*>(texts->GetRefObj())->GetDataRead();
        const auto* starts = static_cast<const DataArray<UInt32>*>(positions->GetCurrRefObj());
        DataWriteLock lock(item, DwlType::CalcResult);
        // Both results are filled in one loop and committed only after it, so an element that
        // throws leaves neither committed.
        DataWriteLock posLock(readPos, DwlType::CalcResult);
        auto* ends = static_cast<DataArray<UInt32>*>(posLock.operator->());
        const SizeT n = SizeT(textArray.size());
        for (SizeT i = 0; i != n; ++i) {
            const SizeT start = starts->GetIndexedValue(i);
            const TextOf text = ElementText(textArray, i);
            // Same rule as CheckStart, but the message also names the element.
            if (start > text.length)
                throwErrorF("ReadElems", "Elem %d: readPos %d is larger than dataArraySize %d", i, start, text.length);
            // A fresh reader per element: no look-ahead or end state carries over from one text to
            // the next.
            TextReader reader(text.begin, text.length, start);
            ReadValuesOf(values, lock.operator->(), reader.Stream(), i, 1);
            ends->SetIndexedValue(i, reader.Position());
        }
        lock.Commit();
        posLock.Commit();
        return true;
    }
};

// Both 13 and 10 count, so a carriage return with line feed falls within one run and closes a
// single line.
bool IsLineEnd(char c) {
    return c == 10 || c == 13 || c == 14;
}

// Works on the characters without TextReader, so the read position is simply the index reached,
// with no look-ahead to subtract.
class ReadLinesOperator final : public TernaryOperator {
public:
    ReadLinesOperator()
        : TernaryOperator(ReadLinesGroup(), DataArray<SharedStr>::GetStaticClass(),
                          DataArray<SharedStr>::GetStaticClass(), AbstrUnit::GetStaticClass(),
                          DataArray<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 0), 1);
        CheckVoidDomainDataItem(ArgTreeItem(args, 2), 3);
        const AbstrUnit* domain = ArgUnit(args, 1);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single));
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        AbstrDataItem* readPos = CreateDataItem(item, ReadPosName(), VoidUnit(), UInt32Unit(), VC_Single);
        if (!mustCalc)
            return true;
        const SizeT start = GetParameterValue<UInt32>(ArgDataItem(args, 2));
        const AbstrDataItem* textItem = ArgDataItem(args, 0);
        DataReadLock textLock(textItem, true);
        const TextOf text =
            ElementText(static_cast<const DataArray<SharedStr>*>(textItem->GetRefObj())->GetDataRead(), 0);
        CheckStart("ReadLines", start, text.length);
        DataWriteLock lock(item, DwlType::CalcResult);
        auto& lines = static_cast<DataArray<SharedStr>*>(lock.operator->())->GetDataWrite(c_AllTiles);
        // Lines are cut straight from the characters: a run of line ends closes a line, a zero ends the text.
        SizeT at = start;
        const char* chars = text.begin;
        // The bound is tested before chars[at] is read. From "a\n\nb" come two lines, "a" and "b",
        // and at ends at 4: blank lines vanish, except that a line end right at the start position
        // gives an empty first line. Elements beyond the last line are not assigned here.
        for (SizeT i = 0; i != SizeT(lines.size()) && at < text.length && chars[at] != 0; ++i) {
            const SizeT begin = at;
            while (at < text.length && chars[at] != 0 && !IsLineEnd(chars[at]))
                ++at;
            lines[i] = SharedStr(chars + begin, chars + at);
            while (at < text.length && IsLineEnd(chars[at]))
                ++at;
        }
        lock.Commit();
        // When the domain is full before the text ends, this is the start of the next unread line,
        // so a further ReadLines can continue from it; at a zero character it stays on that
        // character.
        WriteReadPos(readPos, at);
        return true;
    }
};

struct ReadOperators {
    ReadArrayOperator m_Array;
    ReadElemsOperator m_Elems;
    ReadLinesOperator m_Lines;
};

// Not referred to by name: constructing it is what creates the three operators with their groups.
const ReadOperators s_ReadOperators;

} // namespace

} // namespace kel
