// overlay(names, domain, container) and overlay32: the unit of the combinations of classes that occur in the
// layers, which the container holds under the names. The result unit (UInt16 or UInt32) gets UnionData, the region
// of each element of the domain, and one attribute per layer with the layer's class in each region. Regions are
// numbered in ascending product of the classes, the first layer the least significant digit. An element that lacks
// a class in any layer (undefined, or not below the layer's class count) gets no region.
//
// Limits: fewer than 256 names, layers of UInt8, UInt16, UInt32, Bool, UInt2 or UInt4 classes starting at 0, a
// product of class counts within 32 bits and at most 65535 regions for overlay. The products that occur are counted
// in a table of every possible product when that is not much larger than the domain, else collected and sorted.
#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/platform/Memory.h"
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
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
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
    constexpr SizeT block = 1 << 15;
    const tile_id nrBlocks = tile_id((n + block - 1) / block);
    parallel_tileloop(nrBlocks, [&](tile_id b) { f(SizeT(b) * block, std::min(n, SizeT(b + 1) * block)); });
}

/// The products of one tile, made block by block: each block passes through every layer while it is in the cache.
/// The first layer writes every product, so their room is not cleared first; large ones are buffers for overwrite,
/// one given back lately or one from the system with its pages in place.
class TileProducts {
public:
    TileProducts() = default;
    explicit TileProducts(SizeT n) : m_Bytes(std::size_t(n) * sizeof(UInt32)) {
        if (m_Bytes >= c_LargeBufferSize)
            m_Data = static_cast<UInt32*>(AllocateLargeBufferForOverwrite(m_Bytes));
        else
            m_Small = std::make_unique_for_overwrite<UInt32[]>(n), m_Data = m_Small.get();
    }
    TileProducts(TileProducts&& other) noexcept
        : m_Small(std::move(other.m_Small)), m_Data(std::exchange(other.m_Data, nullptr)),
          m_Bytes(std::exchange(other.m_Bytes, 0)) {}
    TileProducts& operator=(TileProducts&& other) noexcept {
        std::swap(m_Small, other.m_Small);
        std::swap(m_Data, other.m_Data);
        std::swap(m_Bytes, other.m_Bytes);
        return *this;
    }
    ~TileProducts() {
        if (m_Data && !m_Small)
            FreeLargeBuffer(m_Data, m_Bytes);
    }
    UInt32* get() const { return m_Data; }
    UInt32 operator[](SizeT i) const { return m_Data[i]; }

private:
    std::unique_ptr<UInt32[]> m_Small;
    UInt32* m_Data = nullptr;
    std::size_t m_Bytes = 0;
};

/// One layer's share of the products of a block of a tile: its class times its factor; `initial` for the first
/// layer, which finds no products yet.
using LayerKernel = std::function<void(tile_id t, SizeT first, SizeT last, UInt32* products, bool initial)>;

/// The first layer's products of n elements whose classes are numbers from 0: no product where a value is no class
/// (undefined, or not below nrClasses). Branch-free, so that it vectorises.
template <typename T>
__attribute__((target_clones("avx2", "default"))) void FirstLayerProducts(const T* values, SizeT n, UInt32 nrClasses,
                                                                          UInt32 factor, UInt32* products) {
    for (SizeT i = 0; i < n; ++i) {
        const UInt32 c = UInt32(values[i]);
        products[i] = c < nrClasses ? c * factor : c_NoProduct;
    }
}

/// A later layer's share of the products, as FirstLayerProducts; an element without a product keeps none.
template <typename T>
__attribute__((target_clones("avx2", "default"))) void AddLayerProducts(const T* values, SizeT n, UInt32 nrClasses,
                                                                        UInt32 factor, UInt32* products) {
    for (SizeT i = 0; i < n; ++i) {
        const UInt32 c = UInt32(values[i]);
        const UInt32 old = products[i];
        products[i] = (c < nrClasses) & (old != c_NoProduct) ? old + c * factor : c_NoProduct;
    }
}

/// Binds a layer's classes to its kernel, and the layer's factor and class count.
struct LayerBinder : UnitProcessor {
    Layer* layer = nullptr;
    UInt32* factor = nullptr;
    LayerKernel* kernel = nullptr;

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
        if (nrClasses && *factor > std::numeric_limits<UInt32>::max() / nrClasses)
            throwCheckFailed(__FILE__, __LINE__, "!nrRegions || m_AtomicRegionFactor <= MAX_VALUE(ProdID) / nrRegions");
        layer->nrClasses = nrClasses;
        layer->factor = *factor;
        const auto* values = static_cast<const DataArray<T>*>(layer->data->GetRefObj());
        const UInt32 f = *factor;
        if constexpr (!IsInList<T>(Bits{})) {
            // Classes start at 0, so a value is its class when it is below the class count.
            *kernel = [values, nrClasses, f](tile_id t, SizeT first, SizeT last, UInt32* products, bool initial) {
                const T* view = values->GetDataRead(t).data() + first;
                if (initial)
                    FirstLayerProducts(view, last - first, nrClasses, f, products + first);
                else
                    AddLayerProducts(view, last - first, nrClasses, f, products + first);
            };
            *factor *= nrClasses;
            return;
        }
        *kernel = [values, positions, f](tile_id t, SizeT first, SizeT last, UInt32* products, bool initial) {
            decltype(auto) view = values->GetDataRead(t);
            if (initial)
                for (SizeT i = first; i < last; ++i) {
                    const UInt32 c = positions(T(view[i]));
                    products[i] = c == c_NoPosition ? c_NoProduct : c * f;
                }
            else
                for (SizeT i = first; i < last; ++i) {
                    const UInt32 c = positions(T(view[i]));
                    const UInt32 old = products[i];
                    products[i] = (c == c_NoPosition || old == c_NoProduct) ? c_NoProduct : old + c * f;
                }
        };
        *factor *= nrClasses;
    }
};

using LayerTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4>;

/// Region numbers of the products that occur, in ascending product. With a table of every possible product the
/// pass that makes the products marks those that occur; else they are collected and sorted.
class Regions {
public:
    static bool UsesTable(UInt32 nrProducts, UInt64 nrElements) {
        return UInt64(nrProducts) <= 2 * nrElements + (1u << 16);
    }
    /// From the marks of the products that occur.
    explicit Regions(const std::vector<UInt8>& marks) : m_Table(marks.size()) {
        for (UInt32 q = 0; q < UInt32(marks.size()); ++q) {
            m_Table[q] = UInt32(m_Products.size());
            if (marks[q])
                m_Products.push_back(q);
        }
    }
    /// From the products themselves, a tile at a time.
    Regions(const std::vector<UInt32*>& products, const std::vector<SizeT>& counts) {
        for (std::size_t t = 0; t < products.size(); ++t)
            for (SizeT i = 0; i < counts[t]; ++i)
                if (products[t][i] != c_NoProduct)
                    m_Products.push_back(products[t][i]);
        std::vector<UInt32> order(m_Products.size());
        FillIndexSequence(order);
        StableSortIndices<UInt32>(order, std::span<const UInt32>(m_Products));
        std::vector<UInt32> sorted;
        for (UInt32 p : order)
            if (sorted.empty() || sorted.back() != m_Products[p])
                sorted.push_back(m_Products[p]);
        m_Products.swap(sorted);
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

/// The names, and so the layers, must be fewer than this.
constexpr SizeT c_MaxLayers = 256;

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
        if (p >= c_MaxLayers)
            throwCheckFailed(__FILE__, __LINE__, "p < 256");
        AbstrUnit* regions = Unit<ResID>::GetStaticClass()->CreateResultUnit(result.GetOld());
        if (!result.GetOld())
            result.SetNew(regions);
        DataReadLock namesLock(names, true);
        std::vector<Layer> layers;
        for (SizeT i = 0; i < p; ++i) {
            const SharedStr name = debug_valcast<SharedStr>(names->GetRefObj())->GetIndexedValue(i);
            const TokenID id(name.IsDefined() ? name.c_str() : "");
            // Errors of each layer's step say which layer they are of.
            CDebugContextHandle context("overlay", id.GetStr(), true);
            const TreeItem* found = container->GetConstSubTreeItemByID(id);
            if (!found)
                throwErrorF("Overlay", "%s not found in %s", name.c_str(), container->GetSourceName());
            Layer& layer = layers.emplace_back();
            layer.data = CheckedDataItem(found);
            layer.data->GetAbstrDomainUnit()->UnifyDomain(domain, UM_Throw);
            layer.name = id;
        }
        if (!mustCalc) {
            MakeResultItems(regions, domain, layers);
            return true;
        }
        for (const Layer& layer : layers) {
            CDebugContextHandle context("overlay", layer.name.GetStr(), true);
            if (!PrepareDataForUser(regions, layer.data))
                return false;
        }
        reportD(SeverityTypeID::ST_MajorTrace, "overlay started");
        Calculate(regions, domain, layers);
        return true;
    }

private:
    static AbstrDataItem* MakeUnionData(AbstrUnit* regions, const AbstrUnit* domain) {
        static const ItemName s_UnionData("UnionData");
        return CreateDataItem(regions, s_UnionData, domain, regions, VC_Single);
    }
    /// The attribute of each layer's class per region. When calculating, they are made once the regions are
    /// counted, so that their data are made for that count.
    static void MakeClassItems(AbstrUnit* regions, std::vector<Layer>& layers) {
        for (Layer& layer : layers)
            layer.classes = CreateDataItem(regions, layer.name, regions, layer.data->GetAbstrValuesUnit(), VC_Single);
    }
    static AbstrDataItem* MakeResultItems(AbstrUnit* regions, const AbstrUnit* domain, std::vector<Layer>& layers) {
        AbstrDataItem* unionData = MakeUnionData(regions, domain);
        MakeClassItems(regions, layers);
        return unionData;
    }

    /// Binds each layer to its kernel and gives it its factor; the product of the class counts ends in `factor`.
    /// A layer that cannot be combined (classes not starting at 0, a value type without classes, too many
    /// combinations) fails the result unit with its error; its items are made all the same, as its meta
    /// information gives them, and carry the reason why they have no values. Then the answer is false.
    static bool BindKernels(AbstrUnit* regionUnit, const AbstrUnit* domain, std::vector<Layer>& layers,
                            std::vector<LayerKernel>& kernels, UInt32& factor) {
        kernels.resize(layers.size());
        try {
            for (std::size_t l = 0; l < layers.size(); ++l) {
                VisitorChain<LayerBinder, LayerTypes> binder;
                binder.layer = &layers[l];
                binder.factor = &factor;
                binder.kernel = &kernels[l];
                layers[l].data->GetAbstrValuesUnit()->AcceptUnitProcessor(binder);
            }
        } catch (const KelException& error) {
            AbstrDataItem* unionData = MakeResultItems(regionUnit, domain, layers);
            regionUnit->Fail(error.GetAsText(), PS_DataReady);
            unionData->Fail(error.GetAsText(), PS_DataReady);
            for (const Layer& layer : layers)
                layer.classes->Fail(error.GetAsText(), PS_DataReady);
            return false;
        }
        return true;
    }

    /// Each layer's class per region, a tile at a time: one virtual call per tile, not per region.
    static void WriteLayerClasses(const AbstrUnit* regionUnit, const std::vector<Layer>& layers,
                                  const Regions& regions) {
        std::vector<UInt32> values;
        for (const Layer& layer : layers) {
            DataWriteLock lock(layer.classes, DwlType::CalcResult);
            AbstrDataObject* classes = layer.classes->GetDataObj();
            for (tile_id t = 0, n = regionUnit->GetNrTiles(); t < n; ++t) {
                const SizeT first = regionUnit->GetTileFirstIndex(t);
                values.resize(regionUnit->GetTileCount(t));
                for (SizeT i = 0; i < SizeT(values.size()); ++i)
                    values[i] = (regions.Product(UInt32(first + i)) / layer.factor) % layer.nrClasses;
                classes->SetValuesAsUInt32Array(0, SizeT(values.size()), values.data(), t);
            }
            lock.Commit();
        }
    }

    static void Calculate(AbstrUnit* regionUnit, const AbstrUnit* domain, std::vector<Layer>& layers) {
        UInt32 factor = 1;
        std::vector<LayerKernel> kernels;
        if (!BindKernels(regionUnit, domain, layers, kernels, factor))
            return;
        const tile_id nrTiles = domain->GetNrTiles();
        std::vector<SizeT> counts(nrTiles);
        UInt64 nrElements = 0;
        for (tile_id t = 0; t < nrTiles; ++t)
            nrElements += counts[t] = domain->GetTileCount(t);
        // 32-bit regions take the products in their own place and are numbered there; 16-bit ones need room of
        // their own for the products.
        constexpr bool inPlace = std::is_same_v<ResID, UInt32>;
        AbstrDataItem* unionData = MakeUnionData(regionUnit, domain);
        DataWriteLock unionLock(unionData, DwlType::CalcResult, nullptr, false);
        auto* out = static_cast<DataArray<ResID>*>(unionData->GetDataObj());
        std::vector<TileLock> outTiles;
        std::vector<TileProducts> room(inPlace ? 0 : nrTiles);
        std::vector<UInt32*> products(nrTiles);
        for (tile_id t = 0; t < nrTiles; ++t) {
            outTiles.emplace_back(out, t);
            if constexpr (inPlace)
                products[t] = out->GetDataWrite(t).data();
            else
                products[t] = (room[t] = TileProducts(counts[t])).get();
        }
        // One pass: each block of a tile goes through every layer, then marks the products that occur.
        const bool useTable = Regions::UsesTable(factor, nrElements);
        // A byte a product, so that the marks of many products stay in the cache.
        std::vector<UInt8> marks(useTable ? factor : 0, 0);
        {
            std::vector<DataReadLock> layerLocks;
            layerLocks.reserve(layers.size());
            for (const Layer& layer : layers)
                layerLocks.emplace_back(layer.data, false);
            for (tile_id t = 0; t < nrTiles; ++t) {
                std::vector<TileLock> tiles;
                tiles.reserve(layers.size());
                for (const Layer& layer : layers)
                    tiles.emplace_back(layer.data->GetRefObj(), t);
                UInt32* tileProducts = products[t];
                ForEachBlock(counts[t], [&](SizeT first, SizeT last) {
                    if (kernels.empty()) // without layers every element is region 0 of one region
                        std::fill(tileProducts + first, tileProducts + last, UInt32(0));
                    for (std::size_t l = 0; l < kernels.size(); ++l)
                        kernels[l](t, first, last, tileProducts, l == 0);
                    // A mark is stored only where it is missing: a store to a mark that is there already would
                    // still take its cache line from the other threads, which read it all the time.
                    if (useTable)
                        for (SizeT i = first; i < last; ++i)
                            if (const UInt32 q = tileProducts[i]; q != c_NoProduct) {
                                const std::atomic_ref<UInt8> mark(marks[q]);
                                if (!mark.load(std::memory_order_relaxed))
                                    mark.store(1, std::memory_order_relaxed);
                            }
                });
            }
        }
        const Regions regions = useTable ? Regions(marks) : Regions(products, counts);
        const UInt32 nrAtomicRegions = regions.Count();
        if (nrTiles && nrAtomicRegions > std::numeric_limits<ResID>::max())
            throwCheckFailed(__FILE__, __LINE__, "nrAtomicRegions <= MAX_VALUE(ResID)");
        regionUnit->SetCount(nrAtomicRegions);
        for (tile_id t = 0; t < nrTiles; ++t) {
            const std::span<ResID> view = out->GetDataWrite(t);
            const UInt32* tileProducts = products[t];
            ForEachBlock(SizeT(view.size()), [&](SizeT first, SizeT last) {
                for (SizeT i = first; i < last; ++i) {
                    const UInt32 r = regions.RegionOf(tileProducts[i]);
                    view[i] = r == c_NoPosition ? UNDEFINED_VALUE<ResID>() : ResID(r);
                }
            });
        }
        outTiles.clear();
        unionLock.Commit();
        room.clear();
        MakeClassItems(regionUnit, layers);
        WriteLayerClasses(regionUnit, layers, regions);
    }
};

const OverlayOperator<UInt16> s_Overlay;
const OverlayOperator<UInt32> s_Overlay32;

} // namespace

} // namespace kel
