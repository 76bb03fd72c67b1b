/*
 * Tests data blocks on real data items: FillDataBlockItem parses a text and writes it into an
 * item, DataBlockTask keeps the text and expresses it as a call of DataArray, and the operator
 * group of that name makes and fills a result from such a text. The fixture builds a small
 * configuration for each test, with a domain that the items share. Values are read back under a
 * read lock, in part as numbers or points where a text would hide rounding or undefined values.
 */
#include "syntax/DataBlockTask.h"

#include "ConfigLoadTestSupport.h"

#include "tree/calculation/DataController.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/calculation/operators/OperPolicy.h"
#include "tree/calculation/operators/Operator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// A configuration with a domain of three elements and data items over it of several value types.
class DataBlockTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = TreeItem::CreateConfigRoot(TokenID("dbRoot"));
        auto* domain =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("dbDomain")));
        // Three elements is what Texts and the loops over the elements rely on; a block with fewer
        // values leaves a rest to be made undefined.
        domain->SetCount(3);
        m_Domain = domain;
    }
    void TearDown() override {
        // Auto delete has to be enabled while m_Root still points to the root; the reset then lets
        // go of the test's own reference.
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    AbstrDataItem* Item(const char* name, const UnitClass* values) {
        return CreateDataItem(m_Root.get(), TokenID(name), m_Domain, values->CreateDefault());
    }
    std::vector<std::string> Texts(const AbstrDataItem* item) const {
        // The lock is held until the texts are copied out, because the data object is read under
        // it.
        DataReadLock lock(item, true);
        std::vector<std::string> texts;
        for (SizeT i = 0; i != 3; ++i)
            texts.emplace_back(item->GetDataObj()->GetValueAsSharedStr(i).view());
        return texts;
    }
    static void Fill(AbstrDataItem* item, const char* text) {
        // The range ends before the terminating zero, which is not part of the block.
        FillDataBlockItem(item, {text, text + std::strlen(text)});
    }

    SharedPtr<TreeItem> m_Root;
    // A plain pointer into the tree under m_Root, so it must not be used after TearDown.
    const AbstrUnit* m_Domain = nullptr;
};

TEST_F(DataBlockTaskTest, WritesEachValueByItsKindIntoTheElements) {
    AbstrDataItem* numbers = Item("dbNumbers", Unit<Float64>::GetStaticClass());
    // The colour is stored as its number, 1 + 2 * 256 + 3 * 65536 = 197121, also in a floating
    // item.
    Fill(numbers, "[1, -2.5, /* a comment */ rgb(1, 2, 3)]");
    EXPECT_THAT(Texts(numbers), ElementsAre("1", "-2.5", "197121"));

    // null is the undefined value, and so is every element after the last value of a short block.
    AbstrDataItem* counts = Item("dbCounts", Unit<UInt32>::GetStaticClass());
    Fill(counts, "[null, 7]");
    EXPECT_THAT(Texts(counts), ElementsAre("null", "7", "null"));

    AbstrDataItem* bits = Item("dbBits", Unit<Bool>::GetStaticClass());
    Fill(bits, "[true, false, true]");
    EXPECT_THAT(Texts(bits), ElementsAre("True", "False", "True"));
    AbstrDataItem* bytes = Item("dbBytes", Unit<UInt8>::GetStaticClass());
    // A truth value written to a numeric item becomes 1 or 0.
    Fill(bytes, "[true, false, 200]");
    EXPECT_THAT(Texts(bytes), ElementsAre("1", "0", "200"));

    AbstrDataItem* names = Item("dbNames", Unit<SharedStr>::GetStaticClass());
    // Adjacent texts are joined into one value, and '' is a value of its own, so these are three
    // values for three elements.
    Fill(names, "['a', 'b' 'c', '']");
    EXPECT_THAT(Texts(names), ElementsAre("a", "bc", ""));
    // Texts are converted by the value type.
    AbstrDataItem* parsed = Item("dbParsed", Unit<UInt32>::GetStaticClass());
    Fill(parsed, "['5', '6', 8]");
    EXPECT_THAT(Texts(parsed), ElementsAre("5", "6", "8"));

    AbstrDataItem* points = Item("dbPoints", Unit<DPoint>::GetStaticClass());
    Fill(points, "[{1, 2}, {3.5, -4}]");
    // Points are compared as numbers here. The block has two of them, and the third element is not
    // looked at.
    DataReadLock lock(points, true);
    EXPECT_EQ(points->GetDataObj()->GetValueAsDPoint(0), DPoint(1, 2));
    EXPECT_EQ(points->GetDataObj()->GetValueAsDPoint(1), DPoint(3.5, -4));
}

// A whole number keeps its value in every type that holds it, 32-bit digits or more; one that its type cannot
// hold gives the type's undefined value (0 for the packed types, which have none; any number but 0 is true),
// never the value cut to the type's bits.
TEST_F(DataBlockTaskTest, WholeNumbersKeepTheirValueInTypesThatHoldThem) {
    struct Case {
        const UnitClass* values;
        const char* block;
        std::vector<double> numbers; // as read back, -9999 for the undefined value
    };
    // Where a type cannot hold the number, cutting its bits would give a plausible wrong value:
    // 300 would become 44 in a UInt8, 65537 would become 1 in a UInt16 and 17 would become 1 in a
    // UInt4. The limits are tested from both sides, and 255 and 4294967295 are themselves the
    // undefined values of UInt8 and UInt32. Floating types round instead: 9007199254740993 is 2^53
    // + 1 and becomes 2^53 in a Float64, and 16777217 is 2^24 + 1 and becomes 2^24 in a Float32.
    const Case cases[] = {
        {Unit<Float64>::GetStaticClass(),
         "[4294967295, 4294967296, -4294967295]",
         {4294967295., 4294967296., -4294967295.}},
        {Unit<Float64>::GetStaticClass(),
         "[18446744073709551615, 9007199254740993, -1]",
         {18446744073709551615., 9007199254740992., -1}},
        {Unit<Float32>::GetStaticClass(),
         "[4294967295, 16777217, -4294967296]",
         {4294967296., 16777216., -4294967296.}},
        {Unit<UInt32>::GetStaticClass(), "[4294967295, 4294967294, -1]", {-9999, 4294967294., -9999}},
        {Unit<Int32>::GetStaticClass(), "[2147483648, -2147483647, 4294967295]", {-9999, -2147483647., -9999}},
        {Unit<UInt8>::GetStaticClass(), "[300, 256, 254]", {-9999, -9999, 254}},
        {Unit<UInt8>::GetStaticClass(), "[255, -1, 4294967295]", {-9999, -9999, -9999}},
        {Unit<Int8>::GetStaticClass(), "[200, -129, -127]", {-9999, -9999, -127}},
        {Unit<UInt16>::GetStaticClass(), "[65536, 65537, 65534]", {-9999, -9999, 65534}},
        {Unit<UInt4>::GetStaticClass(), "[16, 17, 15]", {0, 0, 15}},
        {Unit<UInt2>::GetStaticClass(), "[4, 5, 3]", {0, 0, 3}},
        {Unit<Bool>::GetStaticClass(), "[2, 0, -1]", {1, 0, 1}},
    };
    for (const Case& c : cases) {
        // Names the value type and the block in a failure message, since all cases share the same
        // expectation.
        SCOPED_TRACE(std::string(c.values->GetID().GetStr()) + " " + c.block);
        AbstrDataItem* item = Item("dbWhole", c.values);
        Fill(item, c.block);
        DataReadLock lock(item, true);
        std::vector<double> numbers;
        for (SizeT i = 0; i != 3; ++i)
            numbers.push_back(item->GetDataObj()->GetValueAsFloat64(i));
        EXPECT_EQ(numbers, c.numbers);
        // The next case makes an item of the same name with another values unit, so this one is
        // given up first.
        item->EnableAutoDelete();
    }
}

// Floating coordinates take every whole number a Float64 takes; the 32-bit undefined literal is a number there.
TEST_F(DataBlockTaskTest, FloatingCoordinatesTakeWholeNumbersBeyondThirtyTwoBits) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "FPoint" : "DPoint");
        // An FPoint holds the nearest float of each number.
        auto number = [single](double x) { return single ? double(float(x)) : x; };
        AbstrDataItem* item =
            Item("dbWidePoints", single ? Unit<FPoint>::GetStaticClass() : Unit<DPoint>::GetStaticClass());
        // The numbers lie just around 2^32. A DPoint keeps them exactly, while an FPoint rounds
        // 4294967295 up to 4294967296 and -4294967297 to -4294967296.
        Fill(item, "[{4294967295, 4294967296}, (-4294967297, 1.5), {1, 2}]");
        DataReadLock lock(item, true);
        EXPECT_EQ(item->GetDataObj()->GetValueAsDPoint(0), DPoint(number(4294967295.), number(4294967296.)));
        EXPECT_EQ(item->GetDataObj()->GetValueAsDPoint(1), DPoint(number(-4294967297.), 1.5));
        EXPECT_EQ(item->GetDataObj()->GetValueAsDPoint(2), DPoint(1, 2));
        item->EnableAutoDelete();
    }
}

TEST_F(DataBlockTaskTest, AFailureIsAnErrorOfTheItemWithThePlaceInTheBlock) {
    struct Case {
        const char* block;
        const char* message;
    };
    // One case for each source of failure: more values than elements, a value that is out of
    // range, and a syntax error. Index 3 is the fourth value, as indexes count from zero. In the
    // last block the caret stands under the first comma, because no value follows it.
    const Case cases[] = {
        {"[1, 2, 3, 4]", "DoArrayAssignment: Index 3 out of range of domain dbDomain at\n[1, 2, 3, 4]\n"},
        {"[1, rgb(300, 0, 0)]", "DataBlockAssignment error Value Red out of range"},
        {"[1, , 2]", "']' after data value assignments expected at\n[1, , 2]\n  ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        AbstrDataItem* item = Item("dbFailing", Unit<UInt32>::GetStaticClass());
        std::string error = ErrorOf([&] { Fill(item, c.block); });
        // The item's path is in the message besides the place in the block, so that a user can
        // find the item.
        EXPECT_THAT(error, HasSubstr("/dbFailing"));
        EXPECT_THAT(error, HasSubstr(c.message));
        // The write was not committed: the item keeps none of the values.
        EXPECT_FALSE(item->IsDataInMem());
        // The error leaves through the write lock, which must be released on the way or the item
        // would stay locked.
        EXPECT_EQ(item->GetLockCount(), 0);
        // The item is looked up under the root, so it has to be there still after the failure. It
        // is then given up, as the next case uses the name again.
        m_Root->GetSubTreeItemByID(TokenID("dbFailing"))->EnableAutoDelete();
    }
}

TEST_F(DataBlockTaskTest, TheTaskKeepsTheTextAndCallsDataArrayOverTheItemsUnits) {
    AbstrDataItem* item = Item("dbTask", Unit<UInt32>::GetStaticClass());
    const char text[] = "[1, /* two */ 2]";
    // The end leaves out the terminating zero that sizeof counts. The last argument is the number
    // of values in the text, which the caller supplies.
    SharedPtr<DataBlockTask> task(new DataBlockTask(item, text, text + sizeof(text) - 1, 2));
    EXPECT_TRUE(task->IsDataBlockTask());
    EXPECT_FALSE(task->HasFixedController());
    EXPECT_EQ(task->GetExprText(), SharedStr(text));
    // The flag is on the item once a task exists for it; the copy below sets it on its own holder
    // as well.
    EXPECT_TRUE(item->GetTSF(TSF_StorageDisabled));

    // The expression is a list of the operator name and three arguments: the domain, the values
    // unit and the text. It is walked with Left for an element and Right for what follows it.
    LispRef expr = task->GetLispExpr();
    ASSERT_TRUE(expr.IsRealList());
    EXPECT_EQ(expr.Left().GetSymbId(), TokenID("DataArray"));
    LispPtr args = expr.Right();
    EXPECT_EQ(args.Left(), m_Domain->GetAsLispRef(std::uint32_t(oper_arg_policy::calc_as_result)));
    EXPECT_EQ(args.Right().Left(), item->GetAbstrValuesUnit()->GetAsLispRef(1));
    LispPtr block = args.Right().Right().Left();
    ASSERT_TRUE(block.IsStrn());
    // The text is passed on unparsed, with the comment still in it.
    EXPECT_EQ(std::string(block.GetStrngStr(), block.GetStrngEnd()), text);
    // The list ends here, so there is no fourth argument.
    EXPECT_TRUE(args.Right().Right().Right().IsEndp());
    EXPECT_EQ(task->GetOrgLispExpr(), expr);

    // A copy for another item shares the text and calls over that item's units.
    AbstrDataItem* other = Item("dbTaskCopy", Unit<UInt32>::GetStaticClass());
    SharedPtr<DataBlockTask> copy(new DataBlockTask(other, *task));
    EXPECT_EQ(copy->GetHolder(), other);
    EXPECT_EQ(copy->GetExprText(), SharedStr(text));
    EXPECT_EQ(copy->GetValueCount(), 2u);
    // The copy's third argument equals that of the source, while the units before it come from the
    // new holder.
    EXPECT_EQ(copy->GetLispExpr().Right().Right().Right().Left(), block);
    EXPECT_TRUE(other->GetTSF(TSF_StorageDisabled));
}

TEST_F(DataBlockTaskTest, TheDataArrayGroupMakesAndFillsTheResultFromTheText) {
    // An item over the void domain has one element and so acts as a parameter; it holds the whole
    // block as a single text.
    AbstrDataItem* text = CreateDataItem(m_Root.get(), TokenID("dbText"), Unit<Void>::GetStaticClass()->CreateDefault(),
                                         Unit<SharedStr>::GetStaticClass()->CreateDefault());
    {
        // The scope ends the write lock before the operator reads the text. The value is written
        // at index 0, the only element, and Commit makes the write count.
        DataWriteLock lock(text, DwlType::NewPrimaryData);
        std::unique_ptr<AbstrValue> value(text->CreateAbstrValue());
        value->AssignFromCharPtr("[4, 5, 6]");
        lock->SetAbstrValue(0, *value);
        lock.Commit();
    }
    const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID("DataArray"));
    ASSERT_TRUE(group->HasPolicy(oper_policy::dynamic_result_class));
    SegmentedStack<const TreeItem*> stack;
    ArgSeqType args(stack);
    // The arguments go in the order of the expression that a task makes: domain, values unit,
    // text.
    args.push_back(m_Domain);
    args.push_back(Unit<UInt32>::GetStaticClass()->CreateDefault());
    args.push_back(text);
    SharedPtr<TreeItemDualRef> holder(new TreeItemDualRef);
    // With false the call only makes the result item over the given units; its data is not there
    // yet.
    ASSERT_TRUE(group->CreateResultByOperName(*holder, args, false));
    auto* result = static_cast<AbstrDataItem*>(holder->GetOld());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetAbstrDomainUnit(), m_Domain);
    EXPECT_FALSE(result->IsDataInMem());
    // With true the call fills the item that the first call left in the holder, so both calls need
    // the same holder and arguments.
    ASSERT_TRUE(group->CreateResultByOperName(*holder, args, true));
    EXPECT_EQ(holder->GetOld(), result);
    EXPECT_THAT(Texts(result), ElementsAre("4", "5", "6"));

    // The text must be a parameter.
    SegmentedStack<const TreeItem*> stack2;
    ArgSeqType wrong(stack2);
    // This item lies over the domain of three elements, so it is not a parameter. It is refused
    // when the result is made, before any text is read.
    AbstrDataItem* names = Item("dbTexts", Unit<SharedStr>::GetStaticClass());
    wrong.push_back(m_Domain);
    wrong.push_back(Unit<UInt32>::GetStaticClass()->CreateDefault());
    wrong.push_back(names);
    SharedPtr<TreeItemDualRef> other(new TreeItemDualRef);
    EXPECT_THAT(ErrorOf([&] { group->CreateResultByOperName(*other, wrong, false); }),
                HasSubstr("Should have a void domain"));
}

} // namespace
