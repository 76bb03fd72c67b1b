// Allocation problems as plain numbers, and the fixture that makes their items and calls discrete_alloc and
// ipf_alloc on them.
#pragma once

#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace kel::test {

/// The prefix followed by the number.
inline std::string Numbered(const char* prefix, std::size_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

/// One allocation problem as plain numbers: positions from 0 unless a lower bound is given.
struct Problem {
    // Zero-based problem data; the lower bounds below are added only when Arguments builds the
    // items, so a case can be repeated with shifted units without rewriting its vectors.
    UInt32 cells = 0;
    // Zero leaves Land untiled. Any other value is passed to MakeTiledUnitFromSize.
    SizeT tileSize = 0;
    // The length of the first entry sets the number of atomic regions, so the entries need equal
    // lengths. For example, {{0, 0, 1}, {0, 1, 1}} gives three atomic regions under two
    // partitionings.
    std::vector<std::vector<UInt32>> regionOfAtom; // per partitioning, per atomic region
    std::vector<UInt32> regionCounts;              // per partitioning
    // The length of this vector is the number of types; suitability, minima and maxima need an
    // entry for each of them.
    std::vector<UInt8> partitioningOfType;         // per type
    std::vector<std::vector<UInt32>> minima;       // per type, per region of its partitioning
    std::vector<std::vector<UInt32>> maxima;       // likewise
    std::vector<UInt32> atomOfCell;                // per cell
    std::vector<std::vector<Int32>> suitability;   // per type, per cell
    Int32 threshold = -9999;
    UInt32 typeLower = 0;
    UInt32 atomLower = 0;   // the value of atomic region 0
    UInt32 regionLower = 0; // the value of region 0 in every partitioning
    UInt32 partitioningLower = 0;
};

// What Allocate reads back. It stays at these defaults when the call gives no result, and bidPrice
// also stays empty when the result has no bid_price item.
struct Outcome {
    std::vector<UInt8> landUse;
    std::vector<Int32> bidPrice;
    std::string status;
    bool flag = false;
    std::vector<std::vector<Int32>> shadowPrices;
    std::vector<std::vector<UInt32>> totals;
};

class AllocationOperatorsTest : public OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    // Writes one flat vector across the tiles in tile order: with tiles of 4, 4 and 2 elements,
    // the third tile takes values 8 and 9. Too few values make at() throw before the commit; too
    // many are reported by the expectation after the loop.
    template <typename T>
    static AbstrDataItem* Fill(AbstrDataItem* item, const std::vector<T>& values) {
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<T>(lock.operator->());
        std::size_t next = 0;
        const AbstrUnit* domain = item->GetAbstrDomainUnit();
        for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
            lock.LockTile(t);
            for (auto& v : array->GetDataWrite(t))
                v = values.at(next++);
        }
        EXPECT_EQ(next, values.size());
        lock.Commit();
        return item;
    }
    template <typename T>
    static AbstrDataItem* Attribute(TreeItem* parent, const std::string& name, const AbstrUnit* domain,
                                    const AbstrUnit* valuesUnit, const std::vector<T>& values) {
        AbstrDataItem* item = CreateDataItem(parent, TokenID(name.c_str()), domain, valuesUnit);
        // Strings are set by index under one lock instead of through Fill. The loop follows the
        // vector and not the domain, so the caller gives one string per element.
        if constexpr (std::is_same_v<T, SharedStr>) {
            DataWriteLock lock(item, DwlType::NewPrimaryData);
            for (SizeT i = 0; i < SizeT(values.size()); ++i)
                debug_valcast<T>(lock.operator->())->SetIndexedValue(i, values[i]);
            lock.Commit();
            return item;
        } else
            return Fill(item, values);
    }
    // A tile size takes precedence, and lower is then ignored. Otherwise n = 3 with lower = 5
    // gives the range from 5 up to but not including 8, so lower + n has to fit in T.
    template <typename T>
    static AbstrUnit* NewUnit(TreeItem* parent, const char* name, SizeT n, SizeT tileSize = 0, UInt32 lower = 0) {
        auto* unit = static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(parent, TokenID(name)));
        if (tileSize)
            unit->MakeTiledUnitFromSize(n, tileSize);
        else if (lower)
            unit->SetRange(Range<T>(T(lower), T(lower + n)));
        else
            unit->SetCount(n);
        return unit;
    }

    /// The eleven arguments of the problem, made under a container of their own.
    template <typename AR>
    std::vector<const TreeItem*> Arguments(const Problem& p) {
        // The counter gives every call its own container (case0, case1), so one test can build
        // several problems under the same root without their names clashing.
        TreeItem* base = m_Root->CreateItem(TokenID(Numbered("case", m_NrCases++).c_str()));
        const SizeT nrTypes = p.partitioningOfType.size();
        const SizeT nrParts = p.regionOfAtom.size();
        AbstrUnit* land = NewUnit<UInt32>(base, "Land", p.cells, p.tileSize);
        AbstrUnit* types = NewUnit<UInt8>(base, "Types", nrTypes, 0, p.typeLower);
        AbstrUnit* parts = NewUnit<UInt8>(base, "Partitionings", nrParts, 0, p.partitioningLower);
        std::vector<SharedStr> typeNames;
        // These texts, T0, T1 and so on, are also the names of the items made under Suit, Minima
        // and Maxima, so the two must stay in step.
        for (SizeT t = 0; t != nrTypes; ++t)
            typeNames.push_back(SharedStr(Numbered("T", t).c_str()));
        std::vector<SharedStr> partNames;
        for (SizeT q = 0; q != nrParts; ++q)
            partNames.push_back(SharedStr(Numbered("P", q).c_str()));
        const AbstrDataItem* typeName = Attribute(base, "TypeName", types, DefaultUnit<SharedStr>(), typeNames);
        const AbstrDataItem* partName = Attribute(base, "PartitioningName", parts, DefaultUnit<SharedStr>(), partNames);
        // Shifts a copy, as the values must lie in the range of the Partitionings unit: {0, 1}
        // with a lower bound of 3 becomes {3, 4}.
        std::vector<UInt8> partValues = p.partitioningOfType;
        for (UInt8& q : partValues)
            q = UInt8(q + p.partitioningLower);
        const AbstrDataItem* typePart = Attribute(base, "TypePartitioning", types, parts, partValues);
        // Without partitionings there is no map to measure, so a single atomic region is made.
        const SizeT nrAtoms = nrParts ? p.regionOfAtom[0].size() : 1;
        AbstrUnit* atoms = NewUnit<AR>(base, "Atoms", nrAtoms, 0, p.atomLower);
        std::vector<const AbstrUnit*> regions;
        for (SizeT q = 0; q != nrParts; ++q) {
            regions.push_back(
                NewUnit<UInt32>(base, Numbered("Regions", q).c_str(), p.regionCounts[q], 0, p.regionLower));
            std::vector<UInt32> regionValues = p.regionOfAtom[q];
            for (UInt32& r : regionValues)
                r += p.regionLower;
            // Each region map is an attribute under Atoms itself, named like its entry in
            // PartitioningName.
            Attribute(atoms, Numbered("P", q), atoms, regions.back(), regionValues);
        }
        std::vector<AR> atomOfCell;
        atomOfCell.reserve(p.atomOfCell.size());
        // Values are shifted but not checked against the number of atomic regions, so a case can
        // pass one outside the range to the operator.
        for (UInt32 a : p.atomOfCell)
            atomOfCell.push_back(AR(a + p.atomLower));
        const AbstrDataItem* map = Attribute(base, "AtomOfCell", land, atoms, atomOfCell);
        TreeItem* suit = base->CreateItem(TokenID("Suit"));
        TreeItem* minima = base->CreateItem(TokenID("Minima"));
        TreeItem* maxima = base->CreateItem(TokenID("Maxima"));
        for (SizeT t = 0; t != nrTypes; ++t) {
            const std::string name = Numbered("T", t);
            Attribute(suit, name, land, DefaultUnit<Int32>(), p.suitability[t]);
            // The index is capped at the last partitioning, so a type with an invalid partitioning
            // still gets claims and the bad value reaches the operator through TypePartitioning.
            // With two partitionings, a value of 5 uses Regions1 here.
            const AbstrUnit* r = regions[std::min<SizeT>(p.partitioningOfType[t], nrParts - 1)];
            Attribute(minima, name, r, DefaultUnit<UInt32>(), p.minima[t]);
            Attribute(maxima, name, r, DefaultUnit<UInt32>(), p.maxima[t]);
        }
        TreeItem* unused = base->CreateItem(TokenID("Unused"));
        const AbstrDataItem* threshold =
            Attribute(base, "Threshold", DefaultUnit<Void>(), DefaultUnit<Int32>(), std::vector<Int32>{p.threshold});
        // The order is the positional order of the discrete_alloc arguments. The ipf_alloc call
        // takes the same list without the map, the seventh entry.
        return {typeName, land, suit, typePart, partName, atoms, map, minima, maxima, threshold, unused};
    }

    TreeItem* CallWith(const char* group, const std::vector<const TreeItem*>& args, bool calc = true) {
        // The holder stays in m_Results after the return, so the caller gets a plain pointer that
        // it must not release.
        TreeItemDualRef& holder = m_Results.emplace_back();
        ArgSeqType window(m_Stack, args);
        AbstrOperGroup::FindName(TokenID(group))->CreateResultByOperName(holder, window, calc);
        return holder.GetOld();
    }

    static const AbstrDataItem* Sub(const TreeItem* item, const char* name) {
        // The cast is unchecked, so the name must be that of a data item.
        return static_cast<const AbstrDataItem*>(item->GetConstSubTreeItemByID(TokenID(name)));
    }
    static std::string TextOf(const AbstrDataItem* item) {
        DataReadLock lock(item, true);
        const SharedStr text = debug_valcast<SharedStr>(item->GetRefObj())->GetIndexedValue(0);
        // An undefined status gets a text of its own, so that a test can tell it from an empty
        // one.
        return text.IsDefined() ? text.c_str() : "<undefined>";
    }

    // AR is the value type of the Atoms unit; atomic region numbers plus atomLower must fit in it.
    template <typename AR = UInt16>
    Outcome Allocate(const Problem& p) {
        const TreeItem* result = CallWith("discrete_alloc", Arguments<AR>(p));
        Outcome o;
        if (!result)
            return o;
        o.landUse = Values<UInt8>(Sub(result, "landuse"));
        o.status = TextOf(Sub(result, "status"));
        o.flag = Values<Bool>(Sub(result, "statusFlag")).at(0);
        // The bid price is the one item treated as optional; the others are read without a test
        // for null.
        if (const AbstrDataItem* bid = Sub(result, "bid_price"))
            o.bidPrice = Values<Int32>(bid);
        // Both containers hold one item per type, so the outer index of shadowPrices and totals is
        // the type's position from 0, whatever typeLower is.
        for (SizeT t = 0; t != p.partitioningOfType.size(); ++t) {
            const std::string name = Numbered("T", t);
            o.shadowPrices.push_back(
                Values<Int32>(Sub(result->GetConstSubTreeItemByID(TokenID("shadow_prices")), name.c_str())));
            o.totals.push_back(
                Values<UInt32>(Sub(result->GetConstSubTreeItemByID(TokenID("total_allocated")), name.c_str())));
        }
        return o;
    }

    unsigned m_NrCases = 0;
};

} // namespace kel::test
