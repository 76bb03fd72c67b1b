// A configuration of domains, attributes and parameters for the operator tests, and the calls of operator groups
// through the registry's choice of operator.
#pragma once

#include "core/actors/InterestPtr.h"
#include "operators/element/UnitArithmetic.h"
#include "operators/element/UnitCreators.h"
#include "support/ErrorText.h"
#include "support/MultiThreading.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/TileRangeList.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kel::test {

class OperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        cog_mul(); // the library registers its operators when it loads
        m_Root = TreeItem::CreateConfigRoot(TokenID("opRoot"));
    }
    void TearDown() override {
        m_Results.clear();
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    /// A UInt32 domain of n elements, cut into tiles of at most `tileSize` elements when given.
    const AbstrUnit* Domain(const char* name, SizeT n, SizeT tileSize = 0) {
        auto* unit =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        if (tileSize)
            unit->MakeTiledUnitFromSize(n, tileSize);
        else
            unit->SetCount(n);
        return unit;
    }
    /// A unit of type T with the range, cut into the given tiles when there are any.
    template <typename T>
    Unit<T>* RangeUnit(const char* name, Range<T> range, std::vector<Range<T>> tiles = {}) {
        auto* unit = static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(range);
        if constexpr (unit_traits<T>::is_countable)
            if (!tiles.empty())
                unit->SetTiles(std::make_unique<TileRangeList<T>>(std::move(tiles)));
        return unit;
    }
    template <typename T>
    const AbstrUnit* DefaultUnit() {
        return Unit<T>::GetStaticClass()->CreateDefault();
    }
    /// A values unit of type T with a metric of one base unit.
    template <typename T>
    const AbstrUnit* MetricUnit(const char* name, const char* baseUnit) {
        AbstrUnit* unit = Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name));
        SharedPtr<UnitMetric> metric = NewMetric();
        metric->SetBaseUnit(SharedStr(baseUnit), 1);
        unit->SetMetric(metric.get());
        return unit;
    }

    /// An attribute of DPoint sequences (arcs) over the domain, one sequence an element.
    AbstrDataItem* Arcs(const char* name, const AbstrUnit* domain, const std::vector<std::vector<DPoint>>& arcs) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<DPoint>(), VC_Sequence);
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        auto& view = debug_valcast<seq_vector<DPoint>>(lock.operator->())->GetDataWrite(c_AllTiles);
        for (SizeT i = 0; i < SizeT(arcs.size()); ++i)
            view[i].assign(arcs[i].data(), arcs[i].data() + arcs[i].size());
        lock.Commit();
        return item;
    }

    /// An attribute over the domain with the values, written tile by tile.
    template <typename T>
    AbstrDataItem* Attr(const char* name, const AbstrUnit* domain, const std::vector<T>& values,
                        const AbstrUnit* valuesUnit = nullptr) {
        AbstrDataItem* item =
            CreateDataItem(m_Root.get(), TokenID(name), domain, valuesUnit ? valuesUnit : DefaultUnit<T>());
        if constexpr (std::is_same_v<T, SharedStr>) {
            // A tile view of strings is a copy of the tile: texts are set element by element.
            DataWriteLock lock(item, DwlType::NewPrimaryData);
            auto* array = debug_valcast<T>(lock.operator->());
            for (SizeT i = 0; i < SizeT(values.size()); ++i)
                array->SetIndexedValue(i, values[i]);
            lock.Commit();
            return item;
        }
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<T>(lock.operator->());
        SizeT next = 0;
        for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
            lock.LockTile(t);
            auto view = array->GetDataWrite(t);
            for (SizeT i = 0; i < SizeT(view.size()); ++i)
                view[i] = values.at(next++);
        }
        EXPECT_EQ(next, values.size());
        lock.Commit();
        return item;
    }
    template <typename T>
    AbstrDataItem* Param(const char* name, T value, const AbstrUnit* valuesUnit = nullptr) {
        return Attr<T>(name, DefaultUnit<Void>(), {value}, valuesUnit);
    }
    AbstrDataItem* TextParam(const char* name, const char* text) {
        AbstrDataItem* item =
            CreateDataItem(m_Root.get(), TokenID(name), DefaultUnit<Void>(), DefaultUnit<SharedStr>());
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        debug_valcast<SharedStr>(lock.operator->())->SetIndexedValue(0, SharedStr(text));
        lock.Commit();
        return item;
    }

    /// Lets the group make (and, when `calc`, calculate) the result of its call with the arguments into the holder.
    void CallInto(TreeItemDualRef& holder, const char* group, std::initializer_list<const TreeItem*> args, bool calc) {
        std::vector<const TreeItem*> items(args.begin(), args.end());
        ArgSeqType window(m_Stack, items);
        AbstrOperGroup::FindName(TokenID(group))->CreateResultByOperName(holder, window, calc);
    }
    /// The same into a holder of the fixture, kept until the test ends with an interest in it, as a client holds
    /// what it reads: without one, a result's values may go once its last reader is done.
    TreeItem* Call(const char* group, std::initializer_list<const TreeItem*> args, bool calc = true) {
        TreeItemDualRef& holder = m_Results.emplace_back();
        CallInto(holder, group, args, calc);
        if (holder.GetOld())
            m_Interests.emplace_back(holder.GetOld());
        return holder.GetOld();
    }
    AbstrDataItem* CallData(const char* group, std::initializer_list<const TreeItem*> args) {
        return static_cast<AbstrDataItem*>(Call(group, args));
    }

    /// Every value of a data item, over all its tiles.
    template <typename T>
    static std::vector<T> Values(const AbstrDataItem* item) {
        DataReadLock lock(item, false);
        const auto* array = debug_valcast<T>(item->GetRefObj());
        EXPECT_TRUE(array) << "the result holds another value type";
        std::vector<T> values;
        if (!array)
            return values;
        for (tile_id t = 0; t < item->GetAbstrDomainUnit()->GetNrTiles(); ++t) {
            lock.LockTile(t);
            for (const auto& v : array->GetDataRead(t))
                values.push_back(T(v));
        }
        return values;
    }

    SharedPtr<TreeItem> m_Root;
    ArgStack m_Stack;
    std::deque<TreeItemDualRef> m_Results;
    std::vector<InterestPtr<const TreeItem>> m_Interests; ///< given back before the results go
};

} // namespace kel::test
