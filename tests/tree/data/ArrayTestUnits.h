// A stand-in for the units and data items that the data arrays ask their questions of, until the unit and item
// classes answer them. A test unit has a value type, an element count, optionally a tiling (index ranges) and a
// values range; a test item has the flags that the arrays read.
#pragma once

#include "tree/data/arrays/ArrayUnits.h"
#include "tree/data/arrays/DataArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {

// Lets the data arrays be tested without real units or items. Plain test structs travel under
// AbstrUnit and AbstrDataItem pointers, and TestUnitServices casts them back to answer the arrays'
// questions and to count references, interest and listings on them. The ArrayTest fixture installs
// those services before a test body runs, and its Make functions create an array through its class
// record, bind it to a domain and a values unit and prepare it for writing. Units and items are
// held by plain address, so they must outlive the arrays bound to them.
struct ArrayTestItem;

// One struct plays both roles: a domain uses count and tiles, a values unit uses type and range.
struct ArrayTestUnit {
    ValueClassID type = ValueClassID::VT_UInt32;
    SizeT count = 0;
    /// Tiles as index ranges [first, second) over the unit's elements; none: untiled.
    std::vector<std::pair<SizeT, SizeT>> tiles;
    // Raw bytes of a Range<T>, where T is given by type. Values() checks at compile time that the
    // range fits in these 64 bytes.
    alignas(16) std::array<unsigned char, 64> range{};
    bool hasRange = false;
    // Mutable, as are the members below, because the services receive units as const references
    // and still have to record what happens to them.
    mutable int references = 0;
    mutable int interest = 0;
    // itemsOut lists the items that use this unit as domain, itemsIn those that use it as values
    // unit.
    mutable std::vector<const AbstrDataItem*> itemsOut, itemsIn;

    template <typename T>
    static ArrayTestUnit Values(Range<T> r) {
        ArrayTestUnit u;
        u.type = value_traits<T>::id;
        static_assert(sizeof(r) <= sizeof(u.range));
        std::memcpy(u.range.data(), &r, sizeof(r));
        u.hasRange = true;
        return u;
    }
    template <typename T>
    static ArrayTestUnit Values() {
        return Values(Range<T>(MIN_VALUE<T>(), MAX_VALUE<T>()));
    }
    static ArrayTestUnit Domain(SizeT n) {
        ArrayTestUnit u;
        u.count = n;
        return u;
    }
    // The count is the highest tile end, so gaps are included: {0, 100} and {200, 300} give 300,
    // although index 150 lies in no tile.
    static ArrayTestUnit Tiled(std::vector<std::pair<SizeT, SizeT>> tiles) {
        ArrayTestUnit u;
        u.tiles = std::move(tiles);
        for (auto& t : u.tiles)
            u.count = std::max(u.count, t.second);
        return u;
    }
    // The result is only an address in disguise: no AbstrUnit exists there, so it may be compared
    // or passed back through Of, but never used as a real unit.
    const AbstrUnit* get() const { return reinterpret_cast<const AbstrUnit*>(this); }
    static const ArrayTestUnit& Of(const AbstrUnit& unit) { return *reinterpret_cast<const ArrayTestUnit*>(&unit); }
};

struct ArrayTestItem {
    bool endogenous = false;
    bool interest = false;
    bool inCache = false;
    bool storeData = false;
    TokenID dialogType = TokenID::GetEmptyID();
    // Not owned. Make sets it to the newest array made for this item, so it dangles once that
    // array is gone.
    AbstrDataObject* object = nullptr; ///< what the stand-in cache prepares
    std::string cacheFile;             ///< where the stand-in cache puts the item's data

    const AbstrDataItem* get() const { return reinterpret_cast<const AbstrDataItem*>(this); }
    // Drops const so that CreateInCache can change the item; the item itself must therefore not be
    // a const object.
    static ArrayTestItem& Of(const AbstrDataItem* item) {
        return *const_cast<ArrayTestItem*>(reinterpret_cast<const ArrayTestItem*>(item));
    }
};

class TestUnitServices final : public ArrayUnitServices {
public:
    mutable int shapeQuestions = 0; ///< how often a domain was asked its count and tiles in one question

    // Only counts. It does not keep the unit alive, and a test expects the count to return to zero
    // once its array is gone.
    void AddRef(const AbstrUnit& unit) const override { ++ArrayTestUnit::Of(unit).references; }
    void Release(const AbstrUnit& unit) const override { --ArrayTestUnit::Of(unit).references; }
    void PrepareDataUsage(const AbstrUnit&) const override {}
    bool IsTiled(const AbstrUnit& unit) const override { return !ArrayTestUnit::Of(unit).tiles.empty(); }
    // An untiled unit counts as one tile, which is tile 0 and holds all elements.
    tile_id GetNrTiles(const AbstrUnit& unit) const override {
        const ArrayTestUnit& u = ArrayTestUnit::Of(unit);
        return u.tiles.empty() ? 1 : tile_id(u.tiles.size());
    }
    SizeT GetTileCount(const AbstrUnit& unit, tile_id t) const override {
        const ArrayTestUnit& u = ArrayTestUnit::Of(unit);
        return u.tiles.empty() ? u.count : u.tiles[t].second - u.tiles[t].first;
    }
    // Turns a unit index into a tile and an index within it: with tiles {0, 100} and {200, 300},
    // 250 becomes tile 1, index 50. An index in a gap stays unchanged and yields c_AllTiles. An
    // untiled unit answers 0 without testing the index, so the range check is left to the array.
    tile_id GetTileID(const AbstrUnit& unit, SizeT& index) const override {
        const ArrayTestUnit& u = ArrayTestUnit::Of(unit);
        if (u.tiles.empty())
            return 0;
        for (tile_id t = 0; t != u.tiles.size(); ++t)
            if (u.tiles[t].first <= index && index < u.tiles[t].second) {
                index -= u.tiles[t].first;
                return t;
            }
        return c_AllTiles;
    }
    SizeT GetCount(const AbstrUnit& unit) const override { return ArrayTestUnit::Of(unit).count; }
    DomainShape GetDomainShape(const AbstrUnit& unit) const override {
        ++shapeQuestions;
        return {GetCount(unit), GetNrTiles(unit)};
    }
    ValueClassID GetValueType(const AbstrUnit& unit) const override { return ArrayTestUnit::Of(unit).type; }
    // A wrong type or a missing range marks the test as failed but does not stop the copy. The
    // caller's buffer must hold a Range of the type asked for.
    void GetRange(const AbstrUnit& unit, ValueClassID id, void* range) const override {
        const ArrayTestUnit& u = ArrayTestUnit::Of(unit);
        EXPECT_EQ(u.type, id);
        EXPECT_TRUE(u.hasRange);
        std::memcpy(range, u.range.data(), RangeSize(id));
    }
    SharedStr GetUnitClassName(ValueClassID id) const override { return mySSPrintF("const Unit<%u>*", unsigned(id)); }
    // Compares the counts only, so a tiled and an untiled domain of equal size unify.
    void UnifyDomain(const AbstrUnit& held, const AbstrUnit& given) const override {
        if (ArrayTestUnit::Of(held).count != ArrayTestUnit::Of(given).count)
            throwKelErrD("Domain unification is not possible");
    }
    void UnifyValues(const AbstrUnit& held, const AbstrUnit& given) const override {
        if (ArrayTestUnit::Of(held).type != ArrayTestUnit::Of(given).type)
            throwKelErrD("Values unification is not possible");
    }
    void ThrowUnitError(const AbstrUnit&, WeakStr message) const override { throwKelErrD(message.c_str()); }
    // Duplicates are kept on purpose of the count: an item listed twice shows up as a size of 2.
    // The result is the length of the list after adding.
    SizeT AddDataItemOut(const AbstrUnit& unit, const AbstrDataItem* item) const override {
        ArrayTestUnit::Of(unit).itemsOut.push_back(item);
        return SizeT(ArrayTestUnit::Of(unit).itemsOut.size());
    }
    // Removes every entry of the item at once and ignores the count passed along.
    void RemoveDataItemOut(const AbstrUnit& unit, const AbstrDataItem* item, SizeT) const override {
        std::erase(ArrayTestUnit::Of(unit).itemsOut, item);
    }
    SizeT AddDataItemIn(const AbstrUnit& unit, const AbstrDataItem* item) const override {
        ArrayTestUnit::Of(unit).itemsIn.push_back(item);
        return SizeT(ArrayTestUnit::Of(unit).itemsIn.size());
    }
    void RemoveDataItemIn(const AbstrUnit& unit, const AbstrDataItem* item, SizeT) const override {
        std::erase(ArrayTestUnit::Of(unit).itemsIn, item);
    }
    void DecInterestCount(const AbstrUnit& unit) const override { --ArrayTestUnit::Of(unit).interest; }
    bool IsEndogenous(const AbstrDataItem* item) const override { return ArrayTestItem::Of(item).endogenous; }
    bool HasInterest(const AbstrDataItem* item) const override { return ArrayTestItem::Of(item).interest; }
    bool IsInCache(const AbstrDataItem* item) const override { return ArrayTestItem::Of(item).inCache; }
    bool IsPersistent(const AbstrDataItem*) const override { return false; }
    SafeFileWriterArray* GetCacheWriters() const override { return nullptr; }
    // Empty data never goes to the cache, whatever the item's flag says.
    bool MustCreateInCache(const AbstrDataItem* item, SizeT count, std::uint32_t, bool) const override {
        return count != 0 && ArrayTestItem::Of(item).storeData;
    }
    /// What the calculation cache does: names the data's file, maps every tile on it and opens them.
    void CreateInCache(const AbstrDataItem* item) const override {
        ArrayTestItem& i = ArrayTestItem::Of(item);
        if (i.cacheFile.empty())
            throwKelErrD("the test item has no cache file");
        // The name comes first because the mapping needs a file, and the tiles are opened only
        // after they have been mapped.
        i.object->SetFileName(SharedStr(std::string_view(i.cacheFile)));
        i.object->DoCreateMappedFile(true);
        i.object->OpenTiles(nullptr, false, true);
        i.inCache = true;
    }
    TokenID GetDialogType(const AbstrDataItem* item) const override { return ArrayTestItem::Of(item).dialogType; }

private:
    // Turns the run-time type id into a type to get the size of its Range. For a type that is
    // neither number nor point the size stays 0, and GetRange then copies nothing.
    static std::size_t RangeSize(ValueClassID id) {
        std::size_t size = 0;
        VisitValueType(DataTypes{}, id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (IsInList<T>(Numbers{}) || IsInList<T>(Points{}))
                size = sizeof(Range<T>);
        });
        return size;
    }
};

/// Installs the stand-in services for a test and restores the previous ones after it.
class ArrayTest : public ::testing::Test {
protected:
    // Installing returns the services that were active before. m_Services is declared ahead of
    // m_Previous, so it is already constructed when its address is handed out here; keep that
    // order.
    ArrayTest() : m_Previous(InstallArrayUnitServices(&m_Services)) {}
    // Runs before the members are destroyed, so the installed pointer never refers to a dead
    // m_Services.
    ~ArrayTest() override { InstallArrayUnitServices(m_Previous); }

    /// A new array of T over the domain, bound to a values unit of its type and prepared for writing.
    template <typename T>
    std::unique_ptr<DataArray<T>> Make(ArrayTestUnit& domain, ArrayTestItem& item, ArrayTestUnit* values = nullptr) {
        using V = typename DataArray<T>::values_type;
        if (!values) {
            // The fixture keeps the unit because the array holds only its address. Each unit has
            // its own allocation, so a growing vector does not move it.
            m_Values.push_back(std::make_unique<ArrayTestUnit>());
            // V is the type of the values unit, not always T: for a polygon array it is the point
            // type. Types without a Range only get their type id.
            if constexpr (IsInList<V>(Numbers{}) || IsInList<V>(Points{}))
                *m_Values.back() = ArrayTestUnit::Values<V>();
            else
                m_Values.back()->type = value_traits<V>::id;
            values = m_Values.back().get();
        }
        std::unique_ptr<DataArray<T>> array(static_cast<DataArray<T>*>(DataArray<T>::GetStaticClass()->CreateObj()));
        // CreateInCache works through this pointer, so it is set before the array is bound and
        // prepared.
        item.object = array.get();
        // Binding comes before preparing, since the number and size of the tiles follow from the
        // domain.
        array->InitDataObj(item.get(), domain.get(), values->get());
        array->PrepareForWrite(item.get(), false, nullptr);
        return array;
    }
    // Fills a new array from index 0 on. It always binds m_Item, so a test that needs separate
    // items for its arrays uses the other Make.
    template <typename T>
    std::unique_ptr<DataArray<T>> Make(ArrayTestUnit& domain, const std::vector<T>& elements) {
        auto array = Make<T>(domain, m_Item);
        for (SizeT i = 0; i != elements.size(); ++i)
            array->SetIndexedValue(i, elements[i]);
        return array;
    }
    // For arrays with a single tile only, because asking for c_AllTiles raises on more.
    template <typename T>
    static std::vector<T> Elements(const DataArray<T>& array) {
        std::vector<T> result;
        const SizeT n = SizeT(array.GetLockedDataRead(c_AllTiles).m_View.size()); // a mapped tile counts when locked
        for (SizeT i = 0; i != n; ++i)
            result.push_back(array.GetIndexedValue(i));
        return result;
    }

    TestUnitServices m_Services;
    const ArrayUnitServices* m_Previous;
    ArrayTestItem m_Item;
    std::vector<std::unique_ptr<ArrayTestUnit>> m_Values;
};

} // namespace kel::test
