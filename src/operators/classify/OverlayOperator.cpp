// overlay(names, domain, container) and overlay32: the unit of the combinations of classes that occur in the
// layers, which the container holds under the names. The result unit (UInt16 or UInt32) gets UnionData, the region
// of each element of the domain, and one attribute per layer with the layer's class in each region. Regions are
// numbered in ascending product of the classes, the first layer the least significant digit. An element that lacks
// a class in any layer (undefined, or not below the layer's class count) gets no region.
//
// Limits: fewer than 256 names, layers of UInt8, UInt16, UInt32, Bool, UInt2 or UInt4 classes starting at 0, a
// product of class counts within 32 bits and at most 65535 regions for overlay. The products that occur are counted
// in a table of every possible product when that is not much larger than the domain, else collected and sorted.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "operators/lookup/IndexSort.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProcessor.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kel {

namespace {

constexpr oper_arg_policy s_OverlayArgPolicies[3] = {oper_arg_policy::calc_always, oper_arg_policy::calc_always,
                                                     oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree};

SpecialOperGroup& OverlayGroup() {
    static SpecialOperGroup group("overlay", 3, s_OverlayArgPolicies, oper_policy::none);
    return group;
}
SpecialOperGroup& Overlay32Group() {
    static SpecialOperGroup group("overlay32", 3, s_OverlayArgPolicies, oper_policy::none);
    return group;
}

constexpr UInt32 c_NoProduct = c_NoPosition;

struct Layer {
    TokenID name;
    const AbstrDataItem* data = nullptr;
    AbstrDataItem* classes = nullptr;
    UInt32 nrClasses = 0;
    UInt32 factor = 1;
};

/// Calls f(first, last) for consecutive blocks of [0, n), in parallel when multi-threading is on; each element is
/// written by one block only, so the results do not depend on the threads.
template <typename F>
void ForEachBlock(SizeT n, F&& f) {
    constexpr SizeT block = 1 << 18;
    const tile_id nrBlocks = tile_id((n + block - 1) / block);
    parallel_tileloop(nrBlocks, [&](tile_id b) { f(SizeT(b) * block, std::min(n, SizeT(b + 1) * block)); });
}

/// Multiplies one layer's classes into the products of every tile.
struct LayerAdder : UnitProcessor {
    Layer* layer = nullptr;
    std::vector<std::vector<UInt32>>* products = nullptr;
    UInt32* factor = nullptr;

    template <typename T>
    void Apply(const Unit<T>* classUnit) const {
        IndexPositions<T> positions;
        if constexpr (!IsInList<T>(Bits{})) {
            const Range<T> range = classUnit->GetRange();
            if (range.first != 0)
                throwErrorF("Overlay", "ValuesUnit of %s is not zero based", layer->data->GetName());
            positions = IndexPositions<T>(range);
        }
        const UInt32 nrClasses = positions.Count();
        KEL_CHECK(!nrClasses || *factor <= std::numeric_limits<UInt32>::max() / nrClasses);
        layer->nrClasses = nrClasses;
        layer->factor = *factor;
        DataReadLock lock(layer->data, false);
        const auto* values = static_cast<const DataArray<T>*>(layer->data->GetRefObj());
        for (tile_id t = 0; t < products->size(); ++t) {
            TileLock tile(values, t);
            decltype(auto) view = values->GetDataRead(t);
            std::vector<UInt32>& tileProducts = (*products)[t];
            const UInt32 f = *factor;
            ForEachBlock(SizeT(tileProducts.size()), [&](SizeT first, SizeT last) {
                for (SizeT i = first; i < last; ++i) {
                    const UInt32 c = positions(T(view[i]));
                    const UInt32 old = tileProducts[i];
                    tileProducts[i] = (c == c_NoPosition || old == c_NoProduct) ? c_NoProduct : old + c * f;
                }
            });
        }
        *factor *= nrClasses;
    }
};

using LayerTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4>;

/// Region numbers of the products that occur, in ascending product.
class Regions {
public:
    Regions(const std::vector<std::vector<UInt32>>& products, UInt32 nrProducts, UInt64 nrElements) {
        if (UInt64(nrProducts) <= 2 * nrElements + (1u << 16)) {
            m_Table.assign(nrProducts, 0);
            for (const auto& tile : products)
                for (UInt32 q : tile)
                    if (q != c_NoProduct)
                        m_Table[q] = 1;
            for (UInt32 q = 0; q < nrProducts; ++q)
                if (m_Table[q]) {
                    m_Table[q] = UInt32(m_Products.size());
                    m_Products.push_back(q);
                }
        } else {
            for (const auto& tile : products)
                for (UInt32 q : tile)
                    if (q != c_NoProduct)
                        m_Products.push_back(q);
            std::vector<UInt32> order(m_Products.size());
            FillIndexSequence(order);
            StableSortIndices<UInt32>(order, std::span<const UInt32>(m_Products));
            std::vector<UInt32> sorted;
            for (UInt32 p : order)
                if (sorted.empty() || sorted.back() != m_Products[p])
                    sorted.push_back(m_Products[p]);
            m_Products.swap(sorted);
        }
    }
    UInt32 Count() const { return UInt32(m_Products.size()); }
    UInt32 Product(UInt32 region) const { return m_Products[region]; }
    UInt32 RegionOf(UInt32 q) const {
        if (q == c_NoProduct)
            return c_NoPosition;
        if (!m_Table.empty())
            return m_Table[q];
        return UInt32(std::lower_bound(m_Products.begin(), m_Products.end(), q) - m_Products.begin());
    }

private:
    std::vector<UInt32> m_Table;    ///< by product: its region, when every product has an entry
    std::vector<UInt32> m_Products; ///< by region: its product
};

template <typename ResID>
class OverlayOperator final : public TernaryOperator {
public:
    OverlayOperator()
        : TernaryOperator(std::is_same_v<ResID, UInt16> ? OverlayGroup() : Overlay32Group(),
                          Unit<ResID>::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(),
                          AbstrUnit::GetStaticClass(), PersistentObject::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* names = ArgDataItem(args, 0);
        const AbstrUnit* domain = ArgUnit(args, 1);
        const TreeItem* container = ArgTreeItem(args, 2);
        const SizeT p = names->GetAbstrDomainUnit()->GetCount();
        KEL_CHECK(p < 256);
        AbstrUnit* regions = Unit<ResID>::GetStaticClass()->CreateResultUnit(result.GetOld());
        if (!result.GetOld())
            result.SetNew(regions);
        DataReadLock namesLock(names, true);
        std::vector<Layer> layers;
        for (SizeT i = 0; i < p; ++i) {
            const SharedStr name = debug_valcast<SharedStr>(names->GetRefObj())->GetIndexedValue(i);
            const TokenID id(name.IsDefined() ? name.c_str() : "");
            const TreeItem* found = container->GetConstSubTreeItemByID(id);
            if (!found)
                throwErrorF("Overlay", "%s not found in %s", name.c_str(), container->GetSourceName());
            if (!found->IsDataItem())
                found->throwItemErrorF("cannot be casted to type %s", "const AbstrDataItem*");
            Layer& layer = layers.emplace_back();
            layer.data = static_cast<const AbstrDataItem*>(found);
            layer.data->GetAbstrDomainUnit()->UnifyDomain(domain, UM_Throw);
            layer.name = id;
        }
        if (!mustCalc) {
            MakeResultItems(regions, domain, layers);
            return true;
        }
        for (const Layer& layer : layers)
            if (!PrepareDataForUser(regions, layer.data))
                return false;
        Calculate(regions, domain, layers);
        return true;
    }

private:
    /// UnionData and the attribute of each layer's class per region. When calculating, they are made once the
    /// regions are counted, so that their data are made for that count.
    static AbstrDataItem* MakeResultItems(AbstrUnit* regions, const AbstrUnit* domain, std::vector<Layer>& layers) {
        static const TokenID s_UnionData("UnionData");
        AbstrDataItem* unionData = CreateDataItem(regions, s_UnionData, domain, regions, VC_Single);
        for (Layer& layer : layers)
            layer.classes = CreateDataItem(regions, layer.name, regions, layer.data->GetAbstrValuesUnit(), VC_Single);
        return unionData;
    }

    static void Calculate(AbstrUnit* regionUnit, const AbstrUnit* domain, std::vector<Layer>& layers) {
        const tile_id nrTiles = domain->GetNrTiles();
        std::vector<std::vector<UInt32>> products(nrTiles);
        UInt64 nrElements = 0;
        for (tile_id t = 0; t < nrTiles; ++t) {
            products[t].assign(domain->GetTileCount(t), 0);
            nrElements += products[t].size();
        }
        UInt32 factor = 1;
        try {
            for (Layer& layer : layers) {
                VisitorChain<LayerAdder, LayerTypes> adder;
                adder.layer = &layer;
                adder.products = &products;
                adder.factor = &factor;
                layer.data->GetAbstrValuesUnit()->AcceptUnitProcessor(adder);
            }
        } catch (const KelException& error) {
            // A layer that cannot be combined leaves a unit without regions; its attributes carry the failure.
            regionUnit->SetCount(0);
            AbstrDataItem* unionData = MakeResultItems(regionUnit, domain, layers);
            unionData->Fail(error.GetAsText(), PS_DataReady);
            for (const Layer& layer : layers)
                layer.classes->Fail(error.GetAsText(), PS_DataReady);
            return;
        }
        // Without layers every element is region 0 of one region.
        const Regions regions(products, factor, nrElements);
        const UInt32 nrAtomicRegions = regions.Count();
        if (nrTiles)
            KEL_CHECK(nrAtomicRegions <= std::numeric_limits<ResID>::max());
        regionUnit->SetCount(nrAtomicRegions);
        AbstrDataItem* unionData = MakeResultItems(regionUnit, domain, layers);

        DataWriteLock unionLock(unionData, DwlType::CalcResult, nullptr, false);
        auto* out = static_cast<DataArray<ResID>*>(unionData->GetDataObj());
        for (tile_id t = 0; t < nrTiles; ++t) {
            TileLock tile(out, t);
            const std::span<ResID> view = out->GetDataWrite(t);
            ForEachBlock(SizeT(view.size()), [&](SizeT first, SizeT last) {
                for (SizeT i = first; i < last; ++i) {
                    const UInt32 r = regions.RegionOf(products[t][i]);
                    view[i] = r == c_NoPosition ? UNDEFINED_VALUE<ResID>() : ResID(r);
                }
            });
        }
        unionLock.Commit();
        products.clear();
        for (const Layer& layer : layers) {
            DataWriteLock lock(layer.classes, DwlType::CalcResult);
            AbstrDataObject* classes = layer.classes->GetDataObj();
            for (UInt32 r = 0; r < nrAtomicRegions; ++r)
                classes->SetValueAsUInt32(r, (regions.Product(r) / layer.factor) % layer.nrClasses);
            lock.Commit();
        }
    }
};

const OverlayOperator<UInt16> s_Overlay;
const OverlayOperator<UInt32> s_Overlay32;

} // namespace

} // namespace kel
