// discrete_alloc(typeNames, landUnits, suitabilities, typePartitioning, partitioningNames, atomicRegions,
// atomicRegionMap, minClaims, maxClaims, threshold, unused): gives every land unit one land-use type so that the
// total suitability is as high as the claims per type and region allow. The result container holds landuse,
// status, statusFlag, shadow_prices, total_allocated and bid_price.
//
// DiscrAlloc binds the arguments and results to the solver of DiscreteAllocation.h: it reads the claims and the
// regions into memory, maps the values of units to positions, and gives the solver the cells tile by tile under
// the locks it keeps. Only the reading of the atomic-region ids depends on their width.
#include "spatial/allocation/AllocationArgs.h"
#include "spatial/allocation/DiscreteAllocation.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "operators/element/OperArgs.h"
#include "tree/api/ValueDisplay.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kel {

namespace {

using allocation::c_NoLandUse;
using allocation::c_NullNumber;
using allocation::Claim;
using allocation::DiscreteAllocation;

constexpr oper_arg_policy p1 = oper_arg_policy::calc_as_result;
constexpr oper_arg_policy p3 = oper_arg_policy::calc_always;
constexpr oper_arg_policy p13 =
    oper_arg_policy::calc_as_result | oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree;
// One policy per argument, in call order. The type names, their partitionings and the partitioning
// names are calc_always because BindArguments reads their values to build the result items, even
// when no calculation is asked for.
constexpr oper_arg_policy s_DiscreteAllocArgPolicies[11] = {p3, p1, p13, p3, p3, p13, p1, p13, p13, p1, p13};

// The group is built on first use, so the static operators at the end can register with it
// whatever the order in which statics are initialised.
SpecialOperGroup& DiscreteAllocGroup() {
    static SpecialOperGroup group("discrete_alloc", 11, s_DiscreteAllocArgPolicies, oper_policy::none);
    return group;
}

/// Element 0 of the threshold parameter, read with suspension blocked.
Int32 GetThreshold(const TreeItem* item) {
    const AbstrDataItem* threshold = CheckedDataItem(item);
    PreparedDataReadLock lock(threshold, true);
    return threshold->GetRefObj()->GetValueAsInt32(0);
}

void WriteStatusFlag(AbstrDataItem* item, bool flag) {
    DataWriteLock lock(item, DwlType::CalcResult);
    debug_valcast<Bool>(lock.operator->())->SetIndexedValue(0, flag);
    lock.Commit();
}

/// The region reference of a partitioning and what is known of its regions.
struct PartitioningArg {
    const AbstrDataItem* regionRef = nullptr;
    const AbstrUnit* regionUnit = nullptr;
    // Mutable because RegionLabel is const but hands this holder to DisplayValue.
    mutable DisplayHolder labels;
};

// What is known of one land-use type. Its index in m_Types is the type position that the solver
// works with. The claims and suitabilities point into the arguments; the last two are result items
// made by BindTypes.
struct TypeArg {
    SharedStr name;
    TokenID id;
    // A position in m_Partitionings, not a value of the partitioning unit.
    UInt32 partitioning = 0;
    const AbstrDataItem* minClaims = nullptr;
    const AbstrDataItem* maxClaims = nullptr;
    const AbstrDataItem* suitabilities = nullptr;
    AbstrDataItem* shadowPrices = nullptr;
    AbstrDataItem* totalAllocated = nullptr;
};

/// The positions of a whole untiled attribute's values in its values unit; raises on an undefined or out-of-range
/// value, which no position stands for.
std::vector<UInt32> ReadPositions(const AbstrDataItem* item, UInt32 count) {
    DataReadLock lock(item, true);
    const SizeT n = item->GetAbstrDomainUnit()->GetCount(true);
    // The values are fetched below in one call for the whole domain, so a tiled domain is refused
    // first.
    if (item->GetAbstrDomainUnit()->GetNrTiles() > 1)
        item->throwItemError("Operation does not support tiled data");
    std::vector<UInt32> positions(n);
    if (n)
        item->GetRefObj()->GetValuesAsUInt32Array(0, n, positions.data(), 0);
    const UInt32 lower = LowerBound(item->GetAbstrValuesUnit());
    for (SizeT i = 0; i != n; ++i) {
        const UInt32 value = positions[i];
        // The subtraction is unsigned and wraps for a value below the lower bound, which is why
        // the value itself is tested too. With lower bound 1 and count 3, the values 1 to 3 become
        // 0 to 2, and both 0 and 4 are refused.
        positions[i] = value - lower;
        if (value < lower || positions[i] >= count)
            item->throwItemErrorF("value %s at position %u is not a valid position of %s",
                                  value == UNDEFINED_VALUE<UInt32>() ? std::string("null") : std::to_string(value), i,
                                  item->GetAbstrValuesUnit()->GetFullNameAsSpelt());
    }
    return positions;
}

// Unlike ReadPositions, this takes the values as they come, without a lower bound or range test.
// The item must have at least n elements.
std::vector<UInt32> ReadUInt32s(const AbstrDataItem* item, SizeT n) {
    PreparedDataReadLock lock(item, true);
    std::vector<UInt32> values(n);
    for (SizeT i = 0; i != n; ++i)
        values[i] = item->GetRefObj()->GetValueAsUInt32(i);
    return values;
}

/// One calculation of discrete_alloc: its arguments, results and locks; AR is the type of the atomic-region ids.
template <typename AR>
class DiscrAlloc final : public allocation::AllocationTiles {
public:
    // The arguments are kept by reference and must outlive this object.
    DiscrAlloc(TreeItem* root, const ArgSeqType& args) : m_Root(root), m_Args(args) {}

    // Must run before BindArguments, which needs the type unit, the land units and the two
    // containers set here.
    void MakeResultItems(const AbstrUnit* typeUnit) {
        m_TypeUnit = typeUnit;
        m_LandUnits = ArgUnit(m_Args, 1);
        m_LandUse = CreateDataItem(m_Root, TokenID("landuse"), m_LandUnits, typeUnit);
        const AbstrUnit* voidUnit = DefaultUnitOf<Void>();
        m_Status = CreateDataItem(m_Root, TokenID("status"), voidUnit, DefaultUnitOf<SharedStr>());
        m_Status->SetKeepDataState(true);
        m_StatusFlag = CreateDataItem(m_Root, TokenID("statusFlag"), voidUnit, DefaultUnitOf<Bool>());
        m_StatusFlag->SetKeepDataState(true);
        m_ShadowPrices = m_Root->CreateItem(TokenID("shadow_prices"));
        m_TotalAllocated = m_Root->CreateItem(TokenID("total_allocated"));
    }

    void BindArguments() {
        // The partitionings come first, because BindTypes checks each type's partitioning against
        // their number and takes the region unit from them.
        BindPartitionings();
        BindTypes();
        // Without types there is no suitability unit and so no bid_price item. The code that
        // writes bid prices therefore tests m_BidPrice or its lock.
        if (m_SuitabilityUnit)
            m_BidPrice = CreateDataItem(m_Root, TokenID("bid_price"), m_LandUnits, m_SuitabilityUnit);
    }

    // Stops at the first argument whose data is not ready, and CreateResult then returns before
    // Calculate. The names and the type partitionings are not asked for here, since binding has
    // already read them.
    bool PrepareData() const {
        if (!PrepareDataForUser(m_Root, ArgDataItem(m_Args, 6)))
            return false;
        for (const PartitioningArg& p : m_Partitionings)
            if (!PrepareDataForUser(m_Root, p.regionRef))
                return false;
        for (const TypeArg& t : m_Types)
            if (!PrepareDataForUser(m_Root, t.minClaims) || !PrepareDataForUser(m_Root, t.maxClaims) ||
                !PrepareDataForUser(m_Root, t.suitabilities))
                return false;
        return true;
    }

    // Claims that cannot be met are an outcome and not an error: the reason goes into status and
    // statusFlag becomes false. Unusable input, such as an atomic-region id out of range, raises
    // instead.
    void Calculate() {
        SharedStr status;
        bool flag = false;
        if (m_Types.empty())
            status = SharedStr("No suitability maps");
        else
            flag = Allocate(status);
        reportD(SeverityTypeID::ST_MajorTrace, status.c_str());
        WriteStatusText(m_Status, status);
        WriteStatusFlag(m_StatusFlag, flag);
        m_Root->SetDataInMem();
    }

    // The tiles of the solver.
    UInt32 NrTiles() const override { return m_LandUnits->GetNrTiles(); }

    // Gives the solver one tile, with the ids of the map turned into positions. The positions are
    // built in one member buffer that each call overwrites, so a tile has to be dealt with before
    // the next one is loaded. The locks used here are set up by Allocate and PrepareAtomicRegions.
    void Load(UInt32 t, bool withBidPrices, allocation::AllocationTile& tile) override {
        m_MapLock.LockTile(t);
        const auto ids = debug_valcast<AR>(m_Map->GetRefObj())->GetDataRead(t);
        m_Positions.resize(ids.size());
        // Cleared per tile, so that an error names a value from the tile loaded last.
        m_FirstBadValue.reset();
        for (std::size_t i = 0; i != ids.size(); ++i) {
            // Wraps for an id below the lower bound, so the test below looks at the id as well.
            // With lower bound 1 and 4 atomic regions, the ids 1 to 4 become 0 to 3; 0 and 5 are
            // both invalid.
            const UInt32 position = UInt32(ids[i]) - m_AtomicLower;
            const bool valid =
                ids[i] != UNDEFINED_VALUE<AR>() && UInt32(ids[i]) >= m_AtomicLower && position < m_NrAtomicRegions;
            // The largest UInt32 marks an invalid cell. It can never be a position, as each
            // position is less than the UInt32 number of atomic regions. The raw id is lost here,
            // so the first one is kept for the message.
            m_Positions[i] = valid ? position : std::numeric_limits<UInt32>::max();
            if (!valid && !m_FirstBadValue)
                m_FirstBadValue = UInt32(ids[i]);
        }
        tile.atomicRegions = m_Positions;
        tile.suitabilities.resize(m_Types.size());
        for (std::size_t k = 0; k != m_Types.size(); ++k) {
            m_SuitabilityLocks[k].LockTile(t);
            tile.suitabilities[k] = debug_valcast<Int32>(m_Types[k].suitabilities->GetRefObj())->GetDataRead(t);
        }
        m_LandUseLock.LockTile(t);
        tile.landUse = debug_valcast<UInt8>(m_LandUse->GetDataObj())->GetDataWrite(t);
        // Emptied first, so that a tile object used before does not keep the bid prices of an
        // earlier load. They stay empty when they are not asked for or when there is no bid_price
        // item to lock.
        tile.bidPrices = {};
        if (withBidPrices && m_BidPriceLock.IsLocked()) {
            m_BidPriceLock.LockTile(t);
            tile.bidPrices = debug_valcast<Int32>(m_BidPrice->GetDataObj())->GetDataWrite(t);
        }
    }

    // The partitioning p is counted in the order of the partitioningNames argument.
    SharedStr RegionLabel(UInt32 p, UInt32 r) const override {
        const PartitioningArg& part = m_Partitionings[p];
        return mySSPrintF("%s %s", part.regionRef->GetName(), DisplayValue(part.regionUnit, r, false, part.labels));
    }

    // The argument is ignored: Load has replaced invalid ids by a marker, so the value the user
    // knows is the one it kept in m_FirstBadValue.
    [[noreturn]] void throwAtomicRegionOutOfRange(UInt32) const override {
        const UInt32 value = m_FirstBadValue.value_or(std::numeric_limits<UInt32>::max());
        AtomicRegionsNamed()->throwItemErrorF("Value %u out of range of valid Atomic Regions", value);
    }

private:
    /// The unit that an atomic-region id out of range is reported on, so that the message names it: the values unit
    /// of the map, or the atomic regions that the map's values stand for where that unit has no name, as the values
    /// unit of a calculated map has not.
    const AbstrUnit* AtomicRegionsNamed() const {
        const AbstrUnit* values = m_Map->GetAbstrValuesUnit();
        return values->GetFullName().empty() ? ArgUnit(m_Args, 5) : values;
    }

    // Each name must be that of an attribute under the atomic-region unit, which gives every
    // atomic region its region. The values unit of that attribute is the region unit of the
    // partitioning.
    void BindPartitionings() {
        const AbstrDataItem* names = ArgDataItem(m_Args, 4);
        const TreeItem* atomicUnit = ArgTreeItem(m_Args, 5);
        DataReadLock lock(names, true);
        const SizeT n = names->GetAbstrDomainUnit()->GetCount(true);
        for (SizeT i = 0; i != n; ++i) {
            const SharedStr name = debug_valcast<SharedStr>(names->GetRefObj())->GetIndexedValue(i);
            const TokenID id(name.IsDefined() ? name.c_str() : "");
            const SharedStr contextText = mySSPrintF("discrete_alloc %s", id.GetStr());
            SharedStrContextHandle context(contextText);
            const TreeItem* found = atomicUnit->GetConstSubTreeItemByID(id);
            if (!found)
                atomicUnit->throwItemErrorF("SubItem expected with the name %s", id.GetStr());
            const AbstrDataItem* regionRef = CheckedDataItem(found);
            // UM_None is passed and the outcome tested, so that a mismatch gets the message below;
            // BindTypes leaves raising to UM_Throw.
            if (!ArgUnit(m_Args, 5)->UnifyDomain(regionRef->GetAbstrDomainUnit(), UM_None))
                throwCheckFailed(__FILE__, __LINE__, "atomicRegionUnit->UnifyDomain(regioRefDI->GetAbstrDomainUnit())");
            // Added in row order, so that the position of a partitioning in its unit is its index
            // here.
            m_Partitionings.push_back({regionRef, regionRef->GetAbstrValuesUnit(), {}});
        }
    }

    // Finds the claims and suitabilities of each type by the type's name and creates its result
    // items. It runs also when only the result structure is asked for, so mismatched units are
    // reported before any calculation.
    void BindTypes() {
        const AbstrDataItem* typeNames = ArgDataItem(m_Args, 0);
        const AbstrDataItem* typePartitioning = ArgDataItem(m_Args, 3);
        DataReadLock namesLock(typeNames, true);
        DataReadLock partitioningLock(typePartitioning, true);
        // Both arguments are read with the same row number below, so they must have the same
        // domain.
        typePartitioning->GetAbstrDomainUnit()->UnifyDomain(typeNames->GetAbstrDomainUnit(), UM_Throw);
        typePartitioning->GetAbstrValuesUnit()->UnifyDomain(ArgDataItem(m_Args, 4)->GetAbstrDomainUnit(), UM_Throw);
        const SizeT n = m_TypeUnit->GetCount(true);
        const UInt32 partitioningLower = LowerBound(typePartitioning->GetAbstrValuesUnit());
        for (SizeT i = 0; i != n; ++i) {
            // The reference stays valid for the whole pass, as m_Types grows only at the start of
            // the next one.
            TypeArg& type = m_Types.emplace_back();
            type.name = debug_valcast<SharedStr>(typeNames->GetRefObj())->GetIndexedValue(i);
            type.id = TokenID(type.name.IsDefined() ? type.name.c_str() : "");
            const SharedStr contextText = mySSPrintF("discrete_alloc_init %s", type.id.GetStr());
            SharedStrContextHandle context(contextText);
            type.minClaims = ClaimsOf(ArgTreeItem(m_Args, 7), type.id);
            type.maxClaims = ClaimsOf(ArgTreeItem(m_Args, 8), type.id);
            // The partitioning is a value of its unit: its position is the value less the unit's lower bound.
            const UInt32 value = typePartitioning->GetRefObj()->GetValueAsUInt32(i);
            type.partitioning = value - partitioningLower;
            // Tested before the partitioning is used as an index into m_Partitionings below.
            if (value == UNDEFINED_VALUE<UInt32>() || value < partitioningLower ||
                type.partitioning >= m_Partitionings.size())
                RefuseArgument(typePartitioning, 4,
                               mySSPrintF("the partitioning of type %s is not one of the %u partitionings",
                                          type.name.IsDefined() ? type.name.c_str() : "",
                                          UInt32(m_Partitionings.size()))
                                   .c_str());
            const AbstrUnit* regions = m_Partitionings[type.partitioning].regionUnit;
            // The claims need one row per region of the type's partitioning, because PrepareClaims
            // takes row r as the claim for region r.
            regions->UnifyDomain(type.minClaims->GetAbstrDomainUnit(), UM_Throw);
            regions->UnifyDomain(type.maxClaims->GetAbstrDomainUnit(), UM_Throw);
            type.suitabilities = CheckedDataItem(ArgTreeItem(m_Args, 2)->GetConstSubTreeItemByID(type.id));
            type.suitabilities->GetAbstrDomainUnit()->UnifyDomain(m_LandUnits, UM_Throw);
            // Load reads the suitability tiles as Int32 without conversion, so another value type
            // is refused here.
            if (type.suitabilities->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_Int32)
                type.suitabilities->throwItemErrorF("cannot be casted to type %s", "const DataArray<Int32>*");
            const AbstrUnit* suitabilityUnit = type.suitabilities->GetAbstrValuesUnit();
            // The first type sets the suitability unit and the others must agree with it: bids of
            // different types are compared with each other, and bid_price has one unit for them
            // all.
            if (!m_SuitabilityUnit)
                m_SuitabilityUnit = suitabilityUnit;
            else
                m_SuitabilityUnit->UnifyValues(suitabilityUnit, UM_Throw);
            type.shadowPrices = CreateDataItem(m_ShadowPrices, type.id, regions, suitabilityUnit);
            type.totalAllocated = CreateDataItem(m_TotalAllocated, type.id, regions, DefaultUnitOf<UInt32>());
        }
    }

    // Serves the minimum and the maximum claims alike; an absent attribute is reported on the
    // container it was looked for in.
    static const AbstrDataItem* ClaimsOf(const TreeItem* container, TokenID id) {
        const TreeItem* found = container->GetConstSubTreeItemByID(id);
        if (!found || !found->IsDataItem())
            container->throwItemErrorF("Claimset should contain an attribute for %s", id.GetStr());
        const auto* claims = static_cast<const AbstrDataItem*>(found);
        if (claims->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt32)
            claims->throwItemError("Should contain UInt32 values");
        return claims;
    }

    // Lays the claims out type after type and, within a type, region after region, so the claim of
    // type k in region r is at firstClaim + r. With 3 regions for type 0 and 2 for type 1, the
    // second type starts at 3 and its region 1 is claim 4. WriteShadowPrices relies on this
    // layout.
    std::vector<allocation::Claim> PrepareClaims(std::vector<allocation::LandUseType>& types) const {
        std::vector<allocation::Claim> claims;
        for (UInt32 k = 0; k != m_Types.size(); ++k) {
            const TypeArg& arg = m_Types[k];
            allocation::LandUseType& type = types.emplace_back();
            type.name = arg.name;
            type.partitioning = arg.partitioning;
            // Taken before the claims of this type are added, so it is the index of the first of
            // them.
            type.firstClaim = UInt32(claims.size());
            type.nrClaims = UInt32(m_Partitionings[arg.partitioning].regionUnit->GetCount(true));
            const std::vector<UInt32> maxima = ReadUInt32s(arg.maxClaims, type.nrClaims);
            const std::vector<UInt32> minima = ReadUInt32s(arg.minClaims, type.nrClaims);
            for (UInt32 r = 0; r != type.nrClaims; ++r) {
                Claim& claim = claims.emplace_back();
                claim.type = k;
                claim.region = r;
                claim.min = minima[r];
                claim.max = maxima[r];
            }
        }
        return claims;
    }

    // Gives for each atomic region its region position per partitioning. ReadPositions raises on a
    // null or a value outside the region unit, so each entry is less than nrRegions.
    std::vector<allocation::Partitioning> PrepareRegions() const {
        std::vector<allocation::Partitioning> partitionings;
        for (const PartitioningArg& arg : m_Partitionings) {
            allocation::Partitioning& p = partitionings.emplace_back();
            p.nrRegions = UInt32(arg.regionUnit->GetCount(true));
            p.regionOf = ReadPositions(arg.regionRef, p.nrRegions);
        }
        return partitionings;
    }

    /// The cells of every atomic region, after the map's tiles are checked against the land units.
    std::vector<UInt32> PrepareAtomicRegions() {
        const AbstrUnit* atomicUnit = ArgUnit(m_Args, 5);
        m_Map = ArgDataItem(m_Args, 6);
        const AbstrUnit* mapDomain = m_Map->GetAbstrDomainUnit();
        mapDomain->UnifyDomain(m_LandUnits, UM_Throw);
        // Load uses one tile number for the map, the suitabilities and landuse, and pairs their
        // cells by index. Domains that unify may still be cut into tiles differently, so the
        // number and the sizes of the tiles are compared too.
        bool sameTiles = mapDomain->GetNrTiles() == m_LandUnits->GetNrTiles();
        for (UInt32 t = 0; sameTiles && t != mapDomain->GetNrTiles(); ++t)
            sameTiles = mapDomain->GetTileCount(t) == m_LandUnits->GetTileCount(t);
        if (!sameTiles)
            mapDomain->throwItemErrorF("%s unification of %s (%s: %s) with %s (%s: %s) is not possible because of %s",
                                       "Domain", mapDomain->GetFullNameAsSpelt().c_str(),
                                       mapDomain->GetMetricAndProjectionStr().c_str(),
                                       mapDomain->GetValueType()->GetName(), m_LandUnits->GetFullNameAsSpelt().c_str(),
                                       m_LandUnits->GetMetricAndProjectionStr().c_str(),
                                       m_LandUnits->GetValueType()->GetName(), "different tiles");
        // The count, the lower bound and the map lock are members because Load needs them for each
        // tile later on. This method must therefore run before the solver loads its first tile.
        m_NrAtomicRegions = UInt32(atomicUnit->GetCount(true));
        m_AtomicLower = LowerBound(atomicUnit);
        m_MapLock = DataReadLock(m_Map, false);
        std::vector<UInt32> counts(m_NrAtomicRegions, 0);
        UInt64 total = 0;
        const auto* map = debug_valcast<AR>(m_Map->GetRefObj());
        // Only the first invalid id is kept, and it is raised after all tiles are read.
        std::optional<UInt32> badValue;
        for (UInt32 t = 0; t != mapDomain->GetNrTiles(); ++t) {
            m_MapLock.LockTile(t);
            const auto ids = map->GetDataRead(t);
            for (const AR id : ids) {
                const UInt32 position = UInt32(id) - m_AtomicLower;
                if (id != UNDEFINED_VALUE<AR>() && UInt32(id) >= m_AtomicLower && position < m_NrAtomicRegions)
                    ++counts[position];
                else if (!badValue)
                    badValue = UInt32(id);
            }
            total += ids.size();
        }
        // A cell outside every atomic region cannot be allocated, also when the claims cannot be met anyway: the
        // solution would raise this for it, and a failed feasibility test must not hide it.
        if (badValue)
            AtomicRegionsNamed()->throwItemErrorF("Value %u out of range of valid Atomic Regions", *badValue);
        // The tiles together must hold every land unit. A unit of 1000 elements whose tiles hold
        // 400 and 500 is refused, as 100 cells would never be loaded.
        const UInt64 landUnits = m_LandUnits->GetCount(true);
        if (landUnits != total)
            m_LandUnits->throwItemErrorF("Land Unit set had %u elements, but total nr of elements in tiles is %u. Use "
                                         "a land unit set with a completely covering tiling",
                                         landUnits, total);
        return counts;
    }

    // Runs the solver and writes all results but the status. It returns true only if the claims
    // proved feasible and also hold for the solution found. The argument data is read first, so
    // that errors in it are raised before any result is locked for writing.
    bool Allocate(SharedStr& status) {
        reportD(SeverityTypeID::ST_MajorTrace, "DiscrAlloc.Prepare started");
        std::vector<allocation::LandUseType> types;
        std::vector<Claim> claims = PrepareClaims(types);
        std::vector<allocation::Partitioning> partitionings = PrepareRegions();
        std::vector<UInt32> counts = PrepareAtomicRegions();
        // Taken here because counts is moved into the solver below, while the trace message still
        // needs its size.
        const UInt32 nrAtomic = UInt32(counts.size());
        const UInt64 nrLandUnits = m_LandUnits->GetCount(true);
        // The solver gets this object as its source of tiles and calls back into Load, RegionLabel
        // and throwAtomicRegionOutOfRange.
        DiscreteAllocation problem(std::move(types), std::move(partitionings), std::move(claims), std::move(counts),
                                   nrLandUnits, *this);
        std::string messages;
        const bool feasible = problem.FeasibilityTest(messages);
        if (feasible) {
            // One lock per type, in the order of m_Types, since Load uses the type position as
            // index for both. They must be there before the solver loads a tile.
            for (const TypeArg& t : m_Types)
                m_SuitabilityLocks.emplace_back(t.suitabilities, false);
            problem.BuildPriorityQueues();
            reportF(SeverityTypeID::ST_MajorTrace,
                    "DiscrAlloc: Prepare created alloc structs for %u cells, %u landuse types, %u (min-max) claims, %u "
                    "unique partitionings, %u atomic regions, %u unique regions, and %u priority queues",
                    nrLandUnits, UInt32(m_Types.size()), UInt32(problem.Claims().size()),
                    UInt32(m_Partitionings.size()), nrAtomic, problem.NrUniqueRegions(), problem.NrQueues());
        } else
            messages.insert(0, "DiscrAlloc.FeasibilityTest failed: ");
        // Locked whether or not the claims are feasible, because FillUnallocated writes these
        // items too.
        m_LandUseLock = DataWriteLock(m_LandUse, DwlType::CalcResult, nullptr, false);
        if (m_BidPrice)
            m_BidPriceLock = DataWriteLock(m_BidPrice, DwlType::CalcResult, nullptr, false);
        bool flag = false;
        if (feasible) {
            reportF(SeverityTypeID::ST_MajorTrace, "DiscrAlloc.Solve started with suitability container %s",
                    ArgTreeItem(m_Args, 2)->GetFullNameAsSpelt());
            problem.Solve(GetThreshold(ArgTreeItem(m_Args, 9)));
            flag = problem.CheckAllClaims(messages);
            // The statistics come before ToTypeValues, as they load the tiles again and need type
            // positions in landuse. If the claims do not hold, the messages are kept as they are
            // and become the status.
            if (flag)
                messages = allocation::CompletedStatusText(problem.ComputeStatistics());
            // Done also when the check of the claims failed: landuse then keeps what the solver
            // found, although statusFlag is false and the shadow prices are null.
            ToTypeValues();
        } else
            FillUnallocated();
        m_ShadowPrices->SetDataInMem();
        m_TotalAllocated->SetDataInMem();
        WriteShadowPrices(problem, flag);
        // The commits follow the last write to the cells, which both branches above may do.
        m_BidPriceLock.Commit();
        m_LandUseLock.Commit();
        status = SharedStr(std::string_view(messages));
        return flag;
    }

    /// The solver writes type positions; landuse holds values of the type unit.
    void ToTypeValues() {
        const UInt32 lower = LowerBound(m_TypeUnit);
        // With lower bound 0 the positions already are the values, and the tiles need not be
        // visited again.
        if (!lower)
            return;
        auto* landUse = debug_valcast<UInt8>(m_LandUse->GetDataObj());
        for (UInt32 t = 0; t != NrTiles(); ++t) {
            m_LandUseLock.LockTile(t);
            // The mark for an unallocated cell must not be shifted, or it would no longer be
            // recognised. With lower bound 1, position 2 becomes 3 and c_NoLandUse stays.
            for (UInt8& k : landUse->GetDataWrite(t))
                k = k == c_NoLandUse ? k : UInt8(k + lower);
        }
    }

    // Used when the feasibility test failed and the solver did not run: each cell is marked as
    // unallocated, with a null bid price if there is a bid_price item.
    void FillUnallocated() {
        auto* landUse = debug_valcast<UInt8>(m_LandUse->GetDataObj());
        for (UInt32 t = 0; t != NrTiles(); ++t) {
            m_LandUseLock.LockTile(t);
            for (UInt8& k : landUse->GetDataWrite(t))
                k = c_NoLandUse;
            if (m_BidPrice) {
                m_BidPriceLock.LockTile(t);
                for (Int32& v : debug_valcast<Int32>(m_BidPrice->GetDataObj())->GetDataWrite(t))
                    v = c_NullNumber;
            }
        }
    }

    // Writes one price and one total per region for each type. Without a valid solution all of
    // them are null, so that figures of a failed allocation are not taken for results.
    void WriteShadowPrices(const DiscreteAllocation& problem, bool flag) const {
        for (UInt32 k = 0; k != m_Types.size(); ++k) {
            const allocation::LandUseType& type = problem.Types()[k];
            DataWriteLock prices(m_Types[k].shadowPrices, DwlType::CalcResult);
            DataWriteLock totals(m_Types[k].totalAllocated, DwlType::CalcResult);
            for (UInt32 r = 0; r != type.nrClaims; ++r) {
                // The same indexing by firstClaim and region as PrepareClaims used to lay the
                // claims out.
                const Claim& claim = problem.Claims()[type.firstClaim + r];
                prices->SetValueAsInt32(r, flag ? claim.price.value : c_NullNumber);
                totals->SetValueAsUInt32(r, flag ? claim.allocated : UNDEFINED_VALUE<UInt32>());
            }
            prices.Commit();
            totals.Commit();
        }
    }

    TreeItem* m_Root;
    const ArgSeqType& m_Args;
    const AbstrUnit* m_TypeUnit = nullptr;
    const AbstrUnit* m_LandUnits = nullptr;
    AbstrDataItem* m_LandUse = nullptr;
    AbstrDataItem* m_Status = nullptr;
    AbstrDataItem* m_StatusFlag = nullptr;
    AbstrDataItem* m_BidPrice = nullptr;
    TreeItem* m_ShadowPrices = nullptr;
    TreeItem* m_TotalAllocated = nullptr;
    const AbstrUnit* m_SuitabilityUnit = nullptr;
    std::vector<PartitioningArg> m_Partitionings;
    std::vector<TypeArg> m_Types;

    // Null until PrepareAtomicRegions sets it; Load and AtomicRegionsNamed use it without a test.
    const AbstrDataItem* m_Map = nullptr;
    UInt32 m_NrAtomicRegions = 0;
    UInt32 m_AtomicLower = 0;
    // The locks are members so that they last from one Load to the next while the solver goes
    // through the tiles.
    DataReadLock m_MapLock;
    std::vector<DataReadLock> m_SuitabilityLocks;
    DataWriteLock m_LandUseLock;
    DataWriteLock m_BidPriceLock;
    std::vector<UInt32> m_Positions;
    std::optional<UInt32> m_FirstBadValue;
};

// One operator per width of the atomic-region ids. The argument classes are in call order, as in
// the policies, and only the atomic-region unit and its map depend on AR.
template <typename AR>
class HitchcockTransportationOperator final : public FixedArityOperator<11> {
public:
    HitchcockTransportationOperator()
        : FixedArityOperator<11>(
              DiscreteAllocGroup(), TreeItem::GetStaticClass(),
              {DataArray<SharedStr>::GetStaticClass(), AbstrUnit::GetStaticClass(), TreeItem::GetStaticClass(),
               DataArray<UInt8>::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(), Unit<AR>::GetStaticClass(),
               DataArray<AR>::GetStaticClass(), TreeItem::GetStaticClass(), TreeItem::GetStaticClass(),
               DataArray<Int32>::GetStaticClass(), TreeItem::GetStaticClass()}) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* typeUnit = LandUseTypeUnit(ArgTreeItem(args, 0));
        const TreeItem* atomicRegionMapA = ArgTreeItem(args, 6);
        KEL_CHECK(atomicRegionMapA);
        // The root is made only if the result has none yet; an existing one is used again.
        if (!result.GetOld())
            result.SetNew(TreeItem::CreateCacheRoot());
        // Lives for this call only, so the arguments are bound anew each time and the locks it
        // holds end with it.
        DiscrAlloc<AR> problem(result.GetOld(), args);
        problem.MakeResultItems(typeUnit);
        problem.BindArguments();
        // Without mustCalc the result items are set up and the arguments checked, but no cell is
        // read or written.
        if (!mustCalc)
            return true;
        if (!problem.PrepareData())
            return false;
        problem.Calculate();
        return true;
    }
};

// Registered in this order, so that the UInt8 form is tried first.
const HitchcockTransportationOperator<UInt32> s_DiscreteAlloc32;
const HitchcockTransportationOperator<UInt16> s_DiscreteAlloc16;
const HitchcockTransportationOperator<UInt8> s_DiscreteAlloc8;

} // namespace

} // namespace kel
