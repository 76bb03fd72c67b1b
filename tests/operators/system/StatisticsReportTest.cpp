// The statistics report of data items, and the running moments behind it.
#include "operators/system/StatisticsReport.h"
#include "operators/LoadedConfigTest.h"
#include "operators/OperatorTestSupport.h"
#include "operators/api/Statistics.h"
#include "tree/api/Tree.h"
#include "tree/items/notify/StateChange.h"

#include "support/TempFolder.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace kel::test {
namespace {

// Checks the running count, sum, variance and extremes on plain numbers first, and then as the
// text that KEL_NumericDataItem_GetStatistics gives for an item. The report tests build items in
// the tree of the fixture or load them from a script, and values written through a DataWriteLock
// are committed before a report is asked for. Report and Heading let many of them compare the
// whole text, so a change of spacing or line order in the report shows up here. The later tests
// cover how long a report may be reused and what it says of an item that failed.
TEST(RunningMomentsTest, VarianceDividesByNAndStdDevByNMinusOne) {
    RunningMoments m;
    for (Float64 v : {1.0, 2.0, 3.0})
        m.Add(v);
    EXPECT_EQ(m.Count(), 3u);
    EXPECT_EQ(m.Sum(), 6.0);
    EXPECT_EQ(m.Average(), 2.0);
    // The mean is 2 and the squared deviations add up to 1 + 0 + 1 = 2, so the variance is 2 / 3
    // and the standard deviation the root of 2 / 2.
    EXPECT_NEAR(m.Variance(), 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(m.StdDev(), 1.0, 1e-15);
    EXPECT_EQ(m.Minimum(), 1.0);
    EXPECT_EQ(m.Maximum(), 3.0);
}

TEST(RunningMomentsTest, TheVarianceStaysExactForALargeMean) {
    // The sum of squares minus the squared sum loses every digit of the spread here.
    RunningMoments m;
    for (Float64 v : {4.0, 7.0, 13.0, 16.0})
        m.Add(1e9 + v);
    // The mean of the offsets is 10 and their squared deviations are 36 + 9 + 9 + 36 = 90, which
    // gives 90 / 4 and the root of 90 / 3. Squares of values near 1e9 are near 1e18, where
    // neighbouring doubles lie 128 apart, more than the whole spread.
    EXPECT_NEAR(m.Variance(), 22.5, 1e-6);
    EXPECT_NEAR(m.StdDev(), std::sqrt(30.0), 1e-6);
}

TEST(RunningMomentsTest, WithoutValuesTheExtremesAreTheLargestFiniteNumbers) {
    RunningMoments m;
    EXPECT_EQ(m.Minimum(), std::numeric_limits<Float64>::max());
    // The negated max is needed because numeric_limits::min() is the smallest positive normal
    // number, not the lowest one.
    EXPECT_EQ(m.Maximum(), -std::numeric_limits<Float64>::max());
    EXPECT_EQ(m.Sum(), 0.0);
}

class StatisticsReportTest : public OperatorTest {
protected:
    // Copies the text, so that a later report cannot change a string under comparison, and turns a
    // null result into an empty string, since a std::string may not be made from null.
    static std::string Report(const TreeItem* item, bool* done = nullptr) {
        const char* text = KEL_NumericDataItem_GetStatistics(item, done);
        return text ? text : "";
    }
    static std::string Heading(const TreeItem* item) {
        return "Statistics for " + std::string(item->GetFullName().GetStr()) + ":\n";
    }
};

TEST_F(StatisticsReportTest, NumbersGetTheirMomentsAndCounts) {
    // The -9999 counts as a null: it is part of Count but not of the moments, so the average is 6
    // / 3 and not taken over four elements.
    const AbstrDataItem* item = Attr<Float64>("statsNumbers", Domain("statsNumbersDomain", 4), {1, 2, -9999, 3});
    EXPECT_EQ(Report(item), Heading(item) +
                                "\nValuesType   Float64\n\nCount    : 4"
                                "\nMaximum  : 3\nMinimum  : 1\nSum      : 6\nAverage  : 2\nVariance : 0.666666667"
                                "\nStdDev   : 1\nNr Nulls : 1\nNr Values: 3");
}

TEST_F(StatisticsReportTest, OneValueHasNoStdDevAndNoValueNoAverage) {
    // With one value the divisor n - 1 is zero, so the StdDev line is left out, while the
    // variance, 0 / 1, is still shown.
    const AbstrDataItem* one = Attr<Int32>("statsOne", Domain("statsOneDomain", 1), {5});
    EXPECT_EQ(Report(one), Heading(one) + "\nValuesType   Int32\n\nCount    : 1"
                                          "\nMaximum  : 5\nMinimum  : 5\nSum      : 5\nAverage  : 5\nVariance : 0"
                                          "\nNr Nulls : 0\nNr Values: 1");
    // With nulls alone the Average, Variance and StdDev lines drop out. Sum and the extremes stay,
    // and the extremes are those of Float64 although the values are Float32.
    const AbstrDataItem* none = Attr<Float32>("statsNone", Domain("statsNoneDomain", 2), {-9999.0f, -9999.0f});
    EXPECT_EQ(Report(none), Heading(none) + "\nValuesType   Float32\n\nCount    : 2"
                                            "\nMaximum  : -1.79769313E+308\nMinimum  : 1.79769313E+308\nSum      : 0"
                                            "\nNr Nulls : 2\nNr Values: 0");
}

TEST_F(StatisticsReportTest, TilesAreReadInTurnAndTheMetricIsShown) {
    // Five elements in tiles of two make tiles of 2, 2 and 1, hence the three tiles in the report.
    const AbstrUnit* domain = Domain("statsTiled", 5, 2);
    const AbstrDataItem* item =
        Attr<UInt8>("statsTiledValues", domain, {1, 2, 3, 4, 5}, MetricUnit<UInt8>("statsMeter", "m"));
    const std::string text = Report(item);
    EXPECT_TRUE(text.starts_with(Heading(item) + "\nValuesMetric m\nValuesType   UInt8\n\nCount    : 5\n#Tiles   : 3"))
        << text;
    // The squared deviations 4 + 1 + 0 + 1 + 4 give 10 / 5 = 2. The closing newline in the pattern
    // keeps a variance such as 2.5 from matching.
    EXPECT_NE(text.find("\nSum      : 15\nAverage  : 3\nVariance : 2\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nNr Nulls : 0\nNr Values: 5")) << text;
}

TEST_F(StatisticsReportTest, StringsCountTheirUndefinedValues) {
    AbstrDataItem* item =
        CreateDataItem(m_Root.get(), TokenID("statsTexts"), Domain("statsTextsDomain", 3), DefaultUnit<SharedStr>());
    DataWriteLock lock(item, DwlType::NewPrimaryData);
    auto* array = debug_valcast<SharedStr>(lock.operator->());
    array->SetIndexedValue(0, SharedStr("a"));
    array->SetIndexedValue(1, SharedStr::Undefined());
    // An empty string is a value and differs from an undefined one, so the report counts one null
    // and two values.
    array->SetIndexedValue(2, SharedStr(""));
    // The lock object lives until the end of the test, so the values are committed explicitly
    // before the report reads them.
    lock.Commit();
    EXPECT_EQ(Report(item), Heading(item) + "\nValuesType   String\n\nCount    : 3\nNr Nulls : 1\nNr Values: 2");
}

TEST_F(StatisticsReportTest, EmptyDomainsUnitsAndTemplatesGetShortReports) {
    // Without elements the report ends after Count: even the lines for nulls and values are
    // absent.
    const AbstrDataItem* empty = Attr<Float64>("statsEmpty", Domain("statsEmptyDomain", 0), {});
    EXPECT_EQ(Report(empty), Heading(empty) + "\nValuesType   Float64\n\nCount    : 0");
    const AbstrUnit* unit = Domain("statsUnit", 3);
    EXPECT_EQ(Report(unit), Heading(unit) + "Not available since this is not a DataItem");
    const AbstrDataItem* templ = Attr<Float64>("statsTemplate", Domain("statsTemplateDomain", 1), {1});
    templ->SetIsTemplate();
    EXPECT_EQ(Report(templ), Heading(templ) +
                                 "\nNot available since the DataItem is part of a calculation sceme template.\nGo to "
                                 "its instantiations to see actual data");
}

TEST_F(StatisticsReportTest, AReportIsReusedUntilItsItemChanges) {
    const AbstrUnit* domain = Domain("statsReuseDomain", 2);
    AbstrDataItem* item = Attr<Float64>("statsReuse", domain, {1, 3});
    // Keeps the raw pointer instead of calling Report, because the test compares addresses: an
    // equal pointer shows that the second call gave the same buffer.
    const char* first = KEL_NumericDataItem_GetStatistics(item, nullptr);
    const std::string text = first;
    EXPECT_NE(text.find("\nSum      : 4"), std::string::npos);
    EXPECT_EQ(KEL_NumericDataItem_GetStatistics(item, nullptr), first);
    EXPECT_EQ(std::string(first), text);

    // Only index 1 is written and the 1 at index 0 stays, so the new sum is 1 + 5 = 6. The pointer
    // in first is not read after this change.
    DataWriteLock lock(item, DwlType::UpdatePrimaryData);
    debug_valcast<Float64>(lock.operator->())->SetIndexedValue(1, 5);
    lock.Commit();
    EXPECT_NE(Report(item).find("\nSum      : 6"), std::string::npos) << Report(item);
}

TEST_F(StatisticsReportTest, AFailedItemReportsItsFailure) {
    const AbstrDataItem* item = Attr<Float64>("statsFailed", Domain("statsFailedDomain", 1), {1});
    // The item already has its value when it fails, so the report has to put the failure before
    // numbers it could have shown.
    item->Fail("the input is broken", PS_PrimaryData);
    const std::string text = Report(item);
    EXPECT_NE(text.find("\nProcessing statistics failed because:\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("the input is broken"), std::string::npos) << text;
}

TEST_F(StatisticsReportTest, TheReportIsForgottenWhenItsItemGoes) {
    // Nameless result items hear no deletion notice; another item may then take the address of the one reported on.
    const AbstrUnit* domain = Domain("statsGoneDomain", 1);
    // The item is declared before its lock, so on return the lock is released while the item still
    // exists.
    auto make = [&](Float64 value) {
        SharedPtr<AbstrDataItem> item(CreateCacheDataItem(domain, DefaultUnit<Float64>()));
        DataWriteLock lock(item.get(), DwlType::CalcResult);
        debug_valcast<Float64>(lock.operator->())->SetIndexedValue(0, value);
        lock.Commit();
        return item;
    };
    // Each item is dropped at the end of its round, so a report remembered by address alone could
    // show the sum 7 for the item that holds 8.
    for (Float64 value : {7.0, 8.0, 9.0}) {
        SharedPtr<AbstrDataItem> item = make(value);
        const std::string text = Report(item.get());
        // The cast to int matters: std::to_string of the double would give 7.000000, which the
        // report does not print.
        EXPECT_NE(text.find("\nSum      : " + std::to_string(int(value))), std::string::npos) << text;
    }
    EXPECT_EQ(GetNrItemStateChangeRegistrations(), 0u); // the last one went with its item
}

class StatisticsOfAScriptTest : public LoadedConfigTest {};

// An attribute over a unit whose count cannot be had says why it failed, as its update does, also before anything
// asked for it: the report gave "Cardinality is undefined" for a unit whose rule names nothing, and for a unit
// without a count, in place of the reason of the attribute.
TEST_F(StatisticsOfAScriptTest, AnAttributeOverAUnitWithoutACountReportsItsOwnFailure) {
    // X fails through the rule of its unit, which names an unknown item. Y has no rule, and its
    // unit states no count.
    Load("container S {\n"
         "    unit<UInt32> BadUnit: Expr = \"Nowhere\";\n"
         "    attribute<Float64> X (BadUnit): Expr = \"Float64(id(BadUnit))\";\n"
         "    unit<UInt32> NoCount;\n"
         "    attribute<Float64> Y (NoCount);\n"
         "}\n");
    // The round without an update comes first for each path, so there the report itself has to
    // bring the item to its failure.
    for (const char* path : {"X", "Y"})
        for (bool updated : {false, true}) {
            SCOPED_TRACE(std::string(path) + (updated ? " after its update" : " before its update"));
            const TreeItem* item = m_Root->FindItem(TokenID(path));
            ASSERT_TRUE(item);
            if (updated)
                KEL_TreeItem_Update(item);
            // Starts as true, so the check after the loop notices a failed report that leaves it
            // false.
            bool done = true;
            // The cast gives both elements the type bool*; a bare nullptr beside &done would leave
            // the element type of the list undeducible.
            for (bool* flag : {static_cast<bool*>(nullptr), &done}) {
                const std::string text = KEL_NumericDataItem_GetStatistics(item, flag);
                ASSERT_TRUE(item->IsFailed()) << text;
                // Read after the report, because in the first round the item may not have failed
                // before that call.
                const std::string reason = item->GetFailReason().c_str();
                EXPECT_EQ(text.find("Cardinality is undefined"), std::string::npos) << text;
                EXPECT_NE(text.find("\nProcessing statistics failed because:\n\n" + reason), std::string::npos)
                    << text << "\n-- the reason: " << reason;
            }
            EXPECT_TRUE(done);
        }
    EXPECT_NE(std::string(m_Root->FindItem(TokenID("X"))->GetFailReason().c_str()).find("Unknown identifier 'Nowhere'"),
              std::string::npos);
}

// An item whose values are calculated but cannot be written says that it failed and why, as its update does, and
// shows no numbers as if all went well: in a folder that may not be written, and where a file stands in the place
// of its folder.
TEST_F(StatisticsOfAScriptTest, AnItemWhoseWriteFailedReportsItsFailure) {
    TempFolder folder;
    // A plain file takes the name blocker, so no folder of that name can be made to hold
    // values.dbf.
    folder.Write("blocker", "a file where a folder should be");
    std::filesystem::create_directories(folder / "locked");
    std::filesystem::permissions(folder / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool canWriteLocked = ::access((folder / "locked").c_str(), W_OK) == 0; // as the root user can
    for (const char* place : {"blocker/values.dbf", "locked/values.dbf"}) {
        SCOPED_TRACE(place);
        // Skipping comes before Load, so this round leaves no tree or session to give up.
        if (std::string(place).starts_with("locked") && canWriteLocked)
            continue;
        // The rule itself can be calculated, giving 1, 2 and 3, so the failure can come only from
        // storing the result.
        const std::string script = "container S {\n"
                                   "    unit<UInt32> U: nrofrows = 3;\n"
                                   "    attribute<Float64> X (U): Expr = \"Float64(id(U)) + 1.0\", StorageName = \"" +
                                   (folder / place) + "\";\n}\n";
        Load(script.c_str());
        const TreeItem* item = m_Root->FindItem(TokenID("X"));
        ASSERT_TRUE(item);
        KEL_TreeItem_Update(item);
        ASSERT_TRUE(item->IsFailed()) << "the write was refused";
        const std::string reason = item->GetFailReason().c_str();
        bool done = true;
        for (bool* flag : {static_cast<bool*>(nullptr), &done}) {
            const std::string text = KEL_NumericDataItem_GetStatistics(item, flag);
            EXPECT_NE(text.find("\nProcessing statistics failed because:\n\n" + reason), std::string::npos)
                << text << "\n-- the reason: " << reason;
            EXPECT_EQ(text.find("Sum"), std::string::npos) << text;
        }
        EXPECT_TRUE(done);
        // The next round loads its own script, so the tree and session of this one go first.
        // m_Root is cleared last, as the first step still goes through it.
        m_Root->EnableAutoDelete();
        SessionData::Release();
        m_Root = nullptr;
    }
    // The rights return only after the loop, since the second place needs the folder locked.
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
}

} // namespace
} // namespace kel::test
