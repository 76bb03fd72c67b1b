// Timings of a page of a table, printed by bench_KelViewer (--gtest_filter='TableBench*' for these alone). They
// assert nothing about time.
#include "../table/TableTestSupport.h"
#include "BestTime.h"

#include <chrono>
#include <cstdio>

namespace kel::test {
namespace {

// PageTime builds a table, brings it to a settled state and times its redraw, so that the test has
// just to call it for a small and a large row count and compare.
class TableBench : public TableTest {
protected:
    /// The time of drawing one page of a table of n rows of numbers and texts, with the cursor in the middle.
    double PageTime(SizeT n, const char* name, bool sorted = false) {
        // The items take their names from the given one, such as vwrBenchTable100Domain and
        // vwrBenchTable100Values, so calls with different names can share one root.
        AbstrUnit* domain = Domain((std::string(name) + "Domain").c_str(), n);
        AbstrDataItem* values = CreateDataItem(m_Root.get(), TokenID((std::string(name) + "Values").c_str()), domain,
                                               Unit<Float64>::GetStaticClass()->CreateDefault());
        {
            // The block ends the write lock before the view is given the values.
            DataWriteLock lock(values, DwlType::NewPrimaryData);
            auto data = debug_valcast<Float64>(lock.operator->())->GetDataWrite();
            // The values run from 0 to 499.5 and start again after 1000 rows, so ten million rows
            // hold each value 10 000 times.
            for (SizeT i = 0; i < SizeT(data.size()); ++i)
                data[i] = Float64(i % 1000) * 0.5;
            lock.Commit();
        }
        KEL_DataView* view = TableView({1000, 700}, m_Root->CreateItem(TokenID((std::string(name) + "View").c_str())));
        EXPECT_TRUE(VWR_DataView_AddItem(view, values));
        DrawAll(view);
        if (sorted) {
            // The sort is timed as a single run, apart from the page time that the method returns.
            const auto start = std::chrono::steady_clock::now();
            TableOf(view).SortOnAttr(values, true);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("sorting %zu rows through their index: %.1f ms\n", std::size_t(n), took.count());
        }
        TableOf(view).SetCursorCell(UInt32(n / 2), 1, true);
        // Moving the cursor to the middle may scroll, so the new page is drawn once before the
        // timing starts.
        DrawAll(view);
        SavePicture(view, name);
        const QRect area = static_cast<TableDataView*>(view)->GetViewControl().GetAbsDeviceRect();
        // The area is invalidated in each run, so that each update has the whole page to draw.
        return BestMilliseconds(25, [&] {
            view->InvalidateRect(area);
            view->UpdateView();
        });
    }
};

TEST_F(TableBench, PageOfTenMillionRows) {
    const double small = PageTime(100, "vwrBenchTable100");
    const double large = PageTime(10000000, "vwrBenchTable10M");
    std::printf("table page redraw: 100 rows %.3f ms, 10 000 000 rows %.3f ms, ratio %.2f (limit 2)\n", small, large,
                large / small);
    const double sortedSmall = PageTime(100, "vwrBenchSorted100", true);
    const double sortedLarge = PageTime(10000000, "vwrBenchSorted10M", true);
    std::printf("sorted table page redraw: 100 rows %.3f ms, 10 000 000 rows %.3f ms, ratio %.2f\n", sortedSmall,
                sortedLarge, sortedLarge / sortedSmall);
}

} // namespace
} // namespace kel::test
