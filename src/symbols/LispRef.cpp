#include "symbols/LispRef.h"

#include "core/errors/KelException.h"
#include "core/objects/FlatHashMap.h"
#include "core/platform/Memory.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "symbols/LispStreaming.h"
#include "symbols/LispSupport.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kel {

namespace {

/// One hash table per kind, from contents to the one object with those contents. The table exists only while it
/// has entries. Lookups and changes run under the table's own spin lock; only the pool's is taken meanwhile. The
/// table keeps keys beside the objects, so that a lookup looks at no object but the one it finds.
template <typename Key, typename Hash = std::hash<Key>, typename Eq = std::equal_to<Key>>
class InternTable {
public:
    /// The object with the contents `key`; `make` is asked for a new object and the key it is stored under only
    /// when there is none. The new object has count 0: the caller's reference adds the first one.
    template <typename Make>
    const LispObj* FindOrMake(const Key& key, Make&& make) {
        std::unique_ptr<LispObj> fresh; // destroyed after the lock is released, should the insertion fail
        std::lock_guard guard(m_Lock);
        if (const LispObj* const* found = m_Map.find(key))
            return *found;
        auto [object, storedKey] = make();
        fresh.reset(object);
        m_Map.insert(storedKey, object);
        return fresh.release();
    }

    void Remove(const Key& key) noexcept {
        std::lock_guard guard(m_Lock);
        m_Map.erase(key);
    }

    std::size_t Size() {
        std::lock_guard guard(m_Lock);
        return m_Map.size();
    }
    bool Exists() {
        std::lock_guard guard(m_Lock);
        return m_Map.allocated();
    }

private:
    lisp_detail::SpinLock m_Lock;
    FlatHashMap<Key, const LispObj*, Hash, Eq> m_Map;
};

/// Spreads a key over all 64 bits, the top ones included, which a slot of the tables of objects keeps.
std::uint64_t Spread(std::uint64_t key) {
    const std::uint64_t h = key * open_addressing::c_GoldenRatio64;
    return h ^ (h >> 29);
}

/// Numbers compare with ==, so 0.0 and -0.0 are one key; every NaN is the one NaN key.
std::uint64_t NumberHash(double v) {
    if (v == 0.0)
        return 0;
    if (std::isnan(v))
        return 1;
    return Spread(std::bit_cast<std::uint64_t>(v));
}
bool HoldsNumber(const LispObj* object, double v) {
    const double held = static_cast<const NumbObj*>(object)->GetNumbVal();
    return held == v || (std::isnan(held) && std::isnan(v));
}
struct HashOfNumber {
    std::uint64_t operator()(const LispObj* object) const {
        return NumberHash(static_cast<const NumbObj*>(object)->GetNumbVal());
    }
};

std::uint64_t SymbolHash(TokenID name, std::uint32_t extra) {
    return Spread((std::uint64_t(name.GetNr()) << 32) | extra);
}
bool HoldsSymbol(const LispObj* object, TokenID name, std::uint32_t extra) {
    const auto* symbol = static_cast<const SymbObj*>(object);
    return symbol->GetSymbId() == name && symbol->GetChroId() == extra;
}
struct HashOfSymbol {
    std::uint64_t operator()(const LispObj* object) const {
        const auto* symbol = static_cast<const SymbObj*>(object);
        return SymbolHash(symbol->GetSymbId(), symbol->GetChroId());
    }
};

/// The table of the objects of a kind that know their own contents, by the hash of those contents. A slot is one
/// word: a tag of c_TagBits bits of the object's hash above its address in units of eight bytes (objects are aligned
/// to eight, and user-space addresses on 64-bit Linux take at most 47 bits unless a mapping asks for more). The
/// search for a hash starts at the slot that the top bits of its tag give, so while the table has at most 2^c_TagBits
/// slots a slot tells where the search for its object starts: growth and removal then look at no object, and growth,
/// which keeps the entries in the order of their homes, fills the new array from front to back. A lookup reads an
/// object only where the tag matches, and the object that it finds is the one that the caller counts. Filled up to
/// three quarters; the slots go when the last entry does. Lookups and changes run under the table's own spin lock; only
/// the pool's is taken meanwhile.
template <typename HashOf>
class ObjectTable {
public:
    /// The object under `hash` for which `holds(object)` is true; `make` is asked for a new one only when there is
    /// none. The new object has count 0: the caller's reference adds the first one.
    template <typename Holds, typename Make>
    const LispObj* FindOrMake(std::uint64_t hash, Holds&& holds, Make&& make) {
        std::lock_guard guard(m_Lock);
        Reserve(1);
        return FindOrMakeReserved(hash, holds, make);
    }

    void Remove(std::uint64_t hash, const LispObj* object) noexcept {
        std::lock_guard guard(m_Lock);
        if (m_Slots.empty())
            return;
        const std::size_t pos = Search(hash, [object](Slot slot) { return ObjectIn(slot) == object; });
        if (IsEmpty(m_Slots[pos]))
            return;
        if (--m_Size == 0) {
            open_addressing::ZeroedWords().swap(m_Slots);
            m_Bits = 0;
            m_Limit = 0;
            return;
        }
        open_addressing::CloseGap(
            m_Slots, pos, [this](Slot slot) { return HomeOfSlot(slot); }, IsEmpty);
    }

    std::size_t Size() {
        std::lock_guard guard(m_Lock);
        return m_Size;
    }
    bool Exists() {
        std::lock_guard guard(m_Lock);
        return !m_Slots.empty();
    }

protected:
    using Slot = std::uintptr_t; ///< 0 in an empty slot

    /// Makes room for `count` more entries, so that as many makings after it need no growth; under the lock. Every
    /// making asks, so the entries that the slots take are worked out once for each array of slots.
    void Reserve(std::size_t count) {
        if (m_Size + count <= m_Limit)
            return;
        GrowFor(m_Size + count);
        m_Limit = c_MaxLoadPercent * m_Slots.size() / 100;
    }

    /// As FindOrMake under the lock, where Reserve made room for the entry.
    template <typename Holds, typename Make>
    const LispObj* FindOrMakeReserved(std::uint64_t hash, Holds&& holds, Make&& make) {
        const std::size_t pos = Search(
            hash, [&holds, tag = TagOf(hash)](Slot slot) { return TagIn(slot) == tag && holds(ObjectIn(slot)); });
        if (!IsEmpty(m_Slots[pos]))
            return ObjectIn(m_Slots[pos]);
        const LispObj* object = make();
        m_Slots[pos] = Pack(hash, object);
        ++m_Size;
        return object;
    }

    /// As FindOrMakeReserved for an object that the table cannot hold yet: the search only finds the free slot.
    template <typename Make>
    const LispObj* MakeReserved(std::uint64_t hash, Make&& make) {
        const std::size_t pos = Search(hash, [](Slot) { return false; });
        const LispObj* object = make();
        m_Slots[pos] = Pack(hash, object);
        ++m_Size;
        return object;
    }

    lisp_detail::SpinLock m_Lock;

private:
    /// How full the table may get before it grows.
    static constexpr unsigned c_MaxLoadPercent = 75;
    static constexpr unsigned c_AlignBits = 3;
    static constexpr unsigned c_AddressBits = lisp_detail::c_PooledAddressBits;
    static constexpr unsigned c_TagBits = 64 - (c_AddressBits - c_AlignBits);
    static constexpr Slot c_AddressMask = (Slot(1) << (c_AddressBits - c_AlignBits)) - 1;

    /// The hashes of the kinds spread their inputs unevenly over the top bits, which place an entry: those of the
    /// hash times 2^64 divided by the golden ratio place it and make its tag.
    static std::uint64_t Spot(std::uint64_t hash) { return hash * open_addressing::c_GoldenRatio64; }
    static Slot TagOf(std::uint64_t hash) { return Spot(hash) >> (64 - c_TagBits); }
    static Slot TagIn(Slot slot) { return slot >> (64 - c_TagBits); }
    static bool IsEmpty(Slot slot) { return slot == 0; }
    static const LispObj* ObjectIn(Slot slot) {
        return reinterpret_cast<const LispObj*>((slot & c_AddressMask) << c_AlignBits);
    }
    static Slot Pack(std::uint64_t hash, const LispObj* object) {
        const auto address = reinterpret_cast<Slot>(object);
        // Pooled objects lie where the pool checked that blocks may; objects of their own are checked here.
        if constexpr (!lisp_detail::c_UsePool)
            KEL_PRECONDITION(object && (address >> c_AddressBits) == 0 && (address & ((1u << c_AlignBits) - 1)) == 0);
        return TagOf(hash) << (64 - c_TagBits) | address >> c_AlignBits;
    }

    /// The slot where the search for a hash starts.
    std::size_t HomeOf(std::uint64_t hash) const { return std::size_t(Spot(hash) >> (64 - m_Bits)); }
    /// The home of the object in a filled slot; from the slot itself while the table is small enough.
    std::size_t HomeOfSlot(Slot slot) const {
        if (m_Bits <= c_TagBits)
            return std::size_t(TagIn(slot) >> (c_TagBits - m_Bits));
        return HomeOf(HashOf()(ObjectIn(slot)));
    }

    /// The position of the first slot from the home of `hash` that `isMatch` accepts, or else of the empty slot
    /// that ends the run. The table has slots, and an empty one among them.
    template <typename IsMatch>
    std::size_t Search(std::uint64_t hash, IsMatch isMatch) const {
        const std::size_t mask = m_Slots.size() - 1;
        for (std::size_t pos = HomeOf(hash);; pos = (pos + 1) & mask) {
            const Slot slot = m_Slots[pos];
            if (IsEmpty(slot) || isMatch(slot))
                return pos;
        }
    }

    /// The slots for `entries`: the present ones doubled (or the first array) as often as they need. An array that
    /// would pass an eighth of a large buffer but stay below one becomes a large buffer at once: on the heap it would
    /// cost a page fault for every 512 slots, and be left behind at the next growth, where a large buffer lies on
    /// huge pages. So a table that grows to millions of slots passes through a few small arrays only.
    std::size_t GrownSize(std::size_t entries) const {
        std::size_t size = m_Slots.empty() ? open_addressing::c_FirstSize : 2 * m_Slots.size();
        while (open_addressing::IsPastLoadLimit(entries, size, c_MaxLoadPercent))
            size *= 2;
        const std::size_t bytes = size * sizeof(Slot);
        if (IsLargeArray(c_LargeBufferSize) && bytes > c_LargeBufferSize / 8 && bytes < c_LargeBufferSize)
            size = c_LargeBufferSize / sizeof(Slot);
        return size;
    }

    /// Makes the slots that GrownSize gives, and puts every entry back from its home.
    void GrowFor(std::size_t entries) {
        const std::size_t size = GrownSize(entries);
        open_addressing::ZeroedWords grown(size);
        grown.swap(m_Slots);
        m_Bits = unsigned(std::countr_zero(size));
        const std::size_t mask = size - 1;
        for (std::size_t i = 0; i != grown.size(); ++i) {
            const Slot slot = grown[i];
            if (IsEmpty(slot))
                continue;
            std::size_t pos = HomeOfSlot(slot);
            while (!IsEmpty(m_Slots[pos]))
                pos = (pos + 1) & mask;
            m_Slots[pos] = slot;
        }
    }

    open_addressing::ZeroedWords m_Slots; ///< a power of two long; empty while the table has no entries
    std::size_t m_Size = 0;
    /// The most entries that the slots take before they grow: those within the load limit, 0 without slots.
    std::size_t m_Limit = 0;
    unsigned m_Bits = 0; ///< the log of the number of slots
};

/// The hash of a cell's sides, which the table of cells files it under.
std::uint64_t CellHash(LispPtr left, LispPtr right) {
    const auto l = reinterpret_cast<std::uintptr_t>(left.get());
    const auto r = reinterpret_cast<std::uintptr_t>(right.get());
    std::uint64_t h = (std::uint64_t(r) ^ std::rotl(std::uint64_t(l), 32)) * open_addressing::c_GoldenRatio64;
    return h ^ (h >> 29);
}

struct HashOfCell {
    std::uint64_t operator()(const LispObj* cell) const {
        const auto* list = static_cast<const ListObj*>(cell);
        return CellHash(list->Left(), list->Right());
    }
};

/// The table of list cells, an object table under the hash of a cell's sides. Every cell that a parse, substitution
/// or rewrite makes passes here, and with hundreds of thousands of cells nearly every lookup misses the processor's
/// caches: slots of one word, filled up to three quarters, keep the table small and the runs that a lookup scans
/// short.
class CellTable : public ObjectTable<HashOfCell> {
public:
    /// The cell (left . right); `make` is asked for a new one only when there is none. The new cell has count 0.
    template <typename Make>
    const LispObj* FindOrMake(LispPtr left, LispPtr right, Make&& make) {
        return ObjectTable::FindOrMake(
            CellHash(left, right), [=](const LispObj* cell) { return Holds(cell, left, right); }, make);
    }

    /// The first cell of the list (e1 ... en . tail), or the tail for no elements; the cells are looked up, and
    /// made by `make(left, right)` where missing, from the last to the first, under one taking of the lock. A new
    /// cell has count 0 until the cell before it or the caller takes it.
    ///
    /// Once a cell had to be made, the cells before it are new as well: a cell that held the new one as its side
    /// would hold a count of it, so none exists, and the lock keeps any from being made meanwhile. For those the
    /// search only finds the free slot, without comparing a cell on the way; most cells of a parse or a
    /// substitution are new.
    template <typename Element, typename Make>
    LispPtr FindOrMakeList(std::span<const Element> elements, LispPtr tail, Make&& make) {
        LispPtr list = tail;
        try {
            std::lock_guard guard(m_Lock);
            Reserve(elements.size());
            std::size_t i = elements.size();
            bool madeOne = false;
            while (i != 0 && !madeOne) {
                const LispPtr left = elements[--i];
                const LispPtr right = list;
                list = FindOrMakeReserved(
                    CellHash(left, right), [=](const LispObj* cell) { return Holds(cell, left, right); },
                    [&] {
                        madeOne = true;
                        return make(left, right);
                    });
            }
            while (i != 0) {
                const LispPtr left = elements[--i];
                const LispPtr right = list;
                list = MakeReserved(CellHash(left, right), [&] { return make(left, right); });
            }
        } catch (...) {
            // The cells made so far are held by one another only: they go now that the lock is free.
            LispRef dropped(list);
            throw;
        }
        return list;
    }

    /// Takes the cell out of the table; its sides give its hash.
    void Remove(const LispObj* cell, LispPtr left, LispPtr right) noexcept {
        ObjectTable::Remove(CellHash(left, right), cell);
    }

private:
    static bool Holds(const LispObj* cell, LispPtr left, LispPtr right) {
        const auto* list = static_cast<const ListObj*>(cell);
        return list->Left() == left && list->Right() == right;
    }
};

struct InternTables;
/// Set while the tables live. Objects that outlive them (held by other static objects at exit) skip the removal.
constinit InternTables* g_Tables = nullptr;

struct InternTables {
    ObjectTable<HashOfNumber> numbers;
    ObjectTable<HashOfSymbol> symbols;
    InternTable<std::string_view> strings; ///< full-length byte comparison: embedded NULs count
    CellTable cells;
    LispRef emptyString;

    InternTables() {
        g_Tables = this;
        emptyString = LispRef(LispPtr(new StrnObj(TokenID::s_EmptyStr, TokenID::s_EmptyStr)));
    }
    ~InternTables() {
        emptyString = LispRef();
        g_Tables = nullptr;
    }
};

[[gnu::noinline]] InternTables& MakeTables() {
    static InternTables tables;
    return tables;
}

inline InternTables& Tables() {
    // Every object made passes here: once the tables exist, the pointer to them spares the guard of the static.
    if (InternTables* tables = g_Tables)
        return *tables;
    return MakeTables();
}

std::string_view View(const char* begin, const char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

/// The classes are registered while the library loads, so that object streams find them by name.
const struct ClassRegistration {
    ClassRegistration() {
        LispObj::GetStaticClass();
        NumbObj::GetStaticClass();
        SymbObj::GetStaticClass();
        StrnObj::GetStaticClass();
        ListObj::GetStaticClass();
    }
} s_ClassRegistration;

} // namespace

// ------------------------------------------------------------------ LispPtr

const LispPtr LispPtr::null;
unsigned LispPtr::MAX_PRINT_LEVEL = 5;

bool LispPtr::IsVar() const {
    return m_Object && m_Object->IsVar();
}
double LispPtr::GetNumbVal() const {
    return m_Object ? m_Object->GetNumbVal() : 0.0;
}
const char* LispPtr::GetSymbStr() const {
    return m_Object ? m_Object->GetSymbStr() : TokenID::s_EmptyStr;
}
const char* LispPtr::GetStrngStr() const {
    return m_Object ? m_Object->GetStrngStr() : TokenID::s_EmptyStr;
}
const char* LispPtr::GetStrngEnd() const {
    return m_Object ? m_Object->GetStrngEnd() : TokenID::s_EmptyStr;
}

// ------------------------------------------------------------------ LispRef

void LispRef::Assign(const LispObj* object) {
    if (object)
        object->IncRef();
    const LispObj* old = m_Object;
    m_Object = object;
    if (old)
        old->LispObj::Release();
}

LispRef& LispRef::operator=(const LispRef& other) {
    Assign(other.m_Object);
    return *this;
}

namespace {

/// The number object of the value; every NaN is one object.
const LispObj* InternNumber(double value) {
    if (std::isnan(value))
        value = std::numeric_limits<double>::quiet_NaN();
    return Tables().numbers.FindOrMake(
        NumberHash(value), [value](const LispObj* object) { return HoldsNumber(object, value); },
        [value]() -> const LispObj* { return new NumbObj(value); });
}

const LispObj* InternSymbol(TokenID name, unsigned extra) {
    return Tables().symbols.FindOrMake(
        SymbolHash(name, extra), [=](const LispObj* object) { return HoldsSymbol(object, name, extra); },
        [=]() -> const LispObj* { return new SymbObj(name, extra); });
}

} // namespace

// The constructors that intern take the first count of what they find themselves: there is no old object to let go.

LispRef::LispRef(double value) : LispPtr(InternNumber(value)) {
    m_Object->IncRef();
}

LispRef::LispRef(TokenID name, unsigned extra) : LispPtr(InternSymbol(name, extra)) {
    m_Object->IncRef();
}

LispRef::LispRef(const char* name, unsigned extra) : LispRef(TokenID(name), extra) {}

LispRef::LispRef(const char* begin, const char* end) {
    InternTables& tables = Tables();
    if (begin == end) {
        Assign(tables.emptyString.get());
        return;
    }
    Assign(tables.strings.FindOrMake(View(begin, end), [=] {
        auto* object = new StrnObj(begin, end);
        return std::pair(object, View(object->GetStrngStr(), object->GetStrngEnd()));
    }));
}

LispRef::LispRef(LispPtr left, LispPtr right)
    : LispPtr(Tables().cells.FindOrMake(left, right, [=] { return new ListObj(left, right); })) {
    m_Object->IncRef();
}

namespace {
template <typename Element>
LispRef MakeList(std::span<const Element> elements, LispPtr tail) {
    return LispRef(Tables().cells.FindOrMakeList(elements, tail,
                                                 [](LispPtr left, LispPtr right) { return new ListObj(left, right); }));
}
} // namespace

LispRef LispRef::List(std::span<const LispPtr> elements, LispPtr tail) {
    return MakeList(elements, tail);
}

LispRef LispRef::List(std::span<const LispRef> elements, LispPtr tail) {
    return MakeList(elements, tail);
}

// ------------------------------------------------------------------ the objects

static_assert(sizeof(NumbObj) <= lisp_detail::c_PooledObjectSize &&
              sizeof(SymbObj) <= lisp_detail::c_PooledObjectSize &&
              sizeof(ListObj) <= lisp_detail::c_PooledObjectSize && sizeof(StrnObj) <= lisp_detail::c_PooledObjectSize);
static_assert(alignof(ListObj) <= alignof(void*) && alignof(NumbObj) <= alignof(void*));

void* LispObj::operator new(std::size_t size) {
    return size <= lisp_detail::c_PooledObjectSize ? lisp_detail::AllocatePooled() : ::operator new(size);
}

void LispObj::operator delete(void* object, std::size_t size) noexcept {
    if (size <= lisp_detail::c_PooledObjectSize)
        lisp_detail::FreePooled(object);
    else
        ::operator delete(object, size);
}

double LispObj::GetNumbVal() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetNumbVal");
}
const char* LispObj::GetSymbStr() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetSymbStr");
}
const char* LispObj::GetSymbEnd() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetSymbEnd");
}
TokenID LispObj::GetSymbId() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetSymbId");
}
std::uint32_t LispObj::GetChroId() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetChroId");
}
const char* LispObj::GetStrngStr() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetStrngStr");
}
const char* LispObj::GetStrngEnd() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "GetStrngStr");
}
LispPtr LispObj::Left() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "Left");
}
LispPtr LispObj::Right() const {
    throwIllegalAbstract(__FILE__, __LINE__, this, "Right");
}

void LispObj::Free() const {
    Unintern();
    // While one thread frees, the sides whose counts run out are queued here instead of being freed inside the
    // destructor of their cell, which would nest once per cell of a long list.
    thread_local std::vector<const LispObj*>* t_Pending = nullptr;
    if (t_Pending) {
        t_Pending->push_back(this);
        return;
    }
    std::vector<const LispObj*> pending{this};
    t_Pending = &pending;
    while (!pending.empty()) {
        const LispObj* object = pending.back();
        pending.pop_back();
        delete object;
    }
    t_Pending = nullptr;
}

void NumbObj::Unintern() const {
    if (g_Tables)
        g_Tables->numbers.Remove(NumberHash(m_Value), this);
}

void SymbObj::Unintern() const {
    if (g_Tables)
        g_Tables->symbols.Remove(SymbolHash(m_Name, m_Extra), this);
}

StrnObj::StrnObj(const char* begin, const char* end)
    : LispObj(LispKind::string), m_Begin(TokenID::s_EmptyStr), m_End(TokenID::s_EmptyStr) {
    if (begin == end)
        return;
    std::size_t n = end - begin;
    auto text = std::make_unique<char[]>(n + 1);
    std::memcpy(text.get(), begin, n);
    text[n] = 0;
    m_Begin = text.release();
    m_End = m_Begin + n;
}

StrnObj::~StrnObj() {
    if (m_Begin != m_End)
        delete[] m_Begin;
}

void StrnObj::Unintern() const {
    if (g_Tables && m_Begin != m_End)
        g_Tables->strings.Remove(View(m_Begin, m_End));
}

void ListObj::Unintern() const {
    if (g_Tables)
        g_Tables->cells.Remove(this, m_Left, m_Right);
}

// ------------------------------------------------------------------ classes

LispCls::LispCls(const Class* base, TokenID name, LispReaderFunc reader)
    : Class(nullptr, base, name), m_Reader(reader) {}

PersistentObject* LispCls::CreateObj(PolymorphInpStream* inp) const {
    if (!m_Reader || !inp)
        throwIllegalAbstract(__FILE__, __LINE__, this, "CreateObj");
    return m_Reader(inp);
}

const Class* LispObj::GetStaticClass() {
    static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("LispObj"));
    return &cls;
}
const Class* LispObj::GetDynamicClass() const {
    return GetStaticClass();
}

const Class* NumbObj::GetStaticClass() {
    static LispCls cls(LispObj::GetStaticClass(), TokenID("NumbObj"), lisp_detail::ReadNumbObj);
    return &cls;
}
const Class* NumbObj::GetDynamicClass() const {
    return GetStaticClass();
}

const Class* SymbObj::GetStaticClass() {
    static LispCls cls(LispObj::GetStaticClass(), TokenID("SymbObj"), lisp_detail::ReadSymbObj);
    return &cls;
}
const Class* SymbObj::GetDynamicClass() const {
    return GetStaticClass();
}

const Class* StrnObj::GetStaticClass() {
    static LispCls cls(LispObj::GetStaticClass(), TokenID("StrnObj"), lisp_detail::ReadStrnObj);
    return &cls;
}
const Class* StrnObj::GetDynamicClass() const {
    return GetStaticClass();
}

const Class* ListObj::GetStaticClass() {
    static LispCls cls(LispObj::GetStaticClass(), TokenID("ListObj"), lisp_detail::ReadListObj);
    return &cls;
}
const Class* ListObj::GetDynamicClass() const {
    return GetStaticClass();
}

// ------------------------------------------------------------------ association lists

const AssocPtr AssocPtr::failed;

AssocListPtr::AssocListPtr(LispPtr list) : LispPtr(list) {
    for (LispPtr cell = list; cell; cell = cell.Right())
        if (!cell.IsList() || !cell.Left().IsList())
            LispError("Invalid cast to LispList", list);
}

const AssocList AssocList::failed(AssocListPtr(LispRef(LispPtr::null, LispPtr::null)));

// ------------------------------------------------------------------ errors

void LispError(const char* text, LispPtr expr) {
    VectorOutStreamBuff buffer;
    FormattedOutStream out(&buffer);
    expr.Print(out);
    throwErrorF("Lisp", "%s with:\n%s", text, std::string(buffer.view()));
}

namespace lisp_detail {

std::size_t InternedCount(LispKind kind) {
    InternTables& tables = Tables();
    switch (kind) {
    case LispKind::number: return tables.numbers.Size();
    case LispKind::symbol: return tables.symbols.Size();
    case LispKind::string: return tables.strings.Size();
    case LispKind::list: return tables.cells.Size();
    }
    return 0;
}

bool HasInternTable(LispKind kind) {
    InternTables& tables = Tables();
    switch (kind) {
    case LispKind::number: return tables.numbers.Exists();
    case LispKind::symbol: return tables.symbols.Exists();
    case LispKind::string: return tables.strings.Exists();
    case LispKind::list: return tables.cells.Exists();
    }
    return false;
}

} // namespace lisp_detail

} // namespace kel
