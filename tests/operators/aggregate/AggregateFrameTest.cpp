// The frame of the aggregations as callers meet it: the order in which a group lists its operators, the result
// item made once and reused, the checks of the arguments and what a failed calculation leaves behind.
#include "../lookup/LookupTestSupport.h"

#include "core/objects/Class.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

/// The names of the classes of the value types, in the order in which a group lists its operators.
template <typename... T>
std::vector<std::string> ClassNames(type_list<T...>) {
    // The pack expands inside braces, so the names come out in the order in which the types are
    // written in the type_list. The comparisons below depend on that order, not just on which
    // types are present.
    return {std::string(DataArray<T>::GetStaticClass()->GetName())...};
}

std::string ClassName(const Class* c) {
    return std::string(c->GetName());
}

/// An operator of a group as "result(arg, arg)".
std::string Signature(const Operator& o) {
    std::string text = ClassName(o.GetResultClass()) + "(";
    // The separator goes before each argument but the first, which gives "r(v)" for one argument
    // and "r(v, p)" for two. The expected lists are formatted with the same spacing, so a change
    // here has to be made there as well.
    for (arg_index i = 0; i < o.GetNrArguments(); ++i)
        text += (i ? ", " : "") + ClassName(o.GetArgClass(i));
    return text + ")";
}

/// What a group lists from its head: for each value type, its operators per partition type, then the one for the
/// whole domain. The result has the value type, or `result` where that is given.
std::vector<std::string> ExpectedList(const std::vector<std::string>& values, const std::string& result) {
    // Eight partition types plus the whole-domain form make nine entries per value type, the
    // factor 9 in the size check of the test that uses this list.
    const std::vector<std::string> partitions =
        ClassNames(type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint>{});
    std::vector<std::string> list;
    for (const std::string& v : values) {
        // An empty `result` means that the operator returns its own value type, as min does; count
        // passes the name of the UInt32 class and gets that in front of each entry.
        const std::string r = result.empty() ? v : result;
        for (const std::string& p : partitions)
            list.push_back(fmt::format("{}({}, {})", r, v, p));
        list.push_back(fmt::format("{}({})", r, v));
    }
    return list;
}

class AggregateFrameTest : public LookupTest {};

// Compares the member list of a group, read from its head, with the list that ExpectedList builds.
// The comparison is ordered, so an operator registered at another place fails here even when the
// group still holds the same operators.
TEST_F(AggregateFrameTest, GroupsListUInt8ValuesAndPartitionsFirstAndTheWholeDomainLastPerValueType) {
    const std::vector<std::string> numbers =
        ClassNames(type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Float32, Float64, SPoint, IPoint,
                             WPoint, UPoint, DPoint, FPoint>{});
    const std::vector<std::string> withBits =
        ClassNames(type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                             Float64, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>{});
    const std::vector<std::string> flags = ClassNames(type_list<Bool>{});
    // Signatures start with the result class, so this name serves as the prefix by which the text
    // forms in front are recognised.
    const std::string text = ClassName(DataArray<SharedStr>::GetStaticClass());
    struct Case {
        const char* group;
        // Refers to one of the vectors above, which outlive the loop; a temporary vector passed
        // here would dangle.
        const std::vector<std::string>& values;
        std::string result;
        std::size_t textForms; // registered later, so listed in front
    };
    for (const Case& c : {Case{"count", numbers, ClassNames(type_list<UInt32>{})[0], 0}, Case{"min", numbers, "", 9},
                          Case{"max", numbers, "", 9}, Case{"first", withBits, "", 9}, Case{"last", withBits, "", 9},
                          Case{"any", flags, "", 0}, Case{"all", flags, "", 0}}) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> listed;
        // Walks the group's own chain of members until it ends in null, so what is compared is the
        // order of the chain itself.
        for (const Operator* o = AbstrOperGroup::FindName(TokenID(c.group))->GetFirstMember(); o;
             o = o->GetNextGroupMember())
            listed.push_back(Signature(*o));
        // Has to stop the test when it fails, because the lines below index and slice `listed` by
        // these counts. For first: 9 text forms + 19 value types * 9 = 180 operators; for count: 0
        // + 16 * 9 = 144.
        ASSERT_EQ(listed.size(), c.textForms + c.values.size() * 9);
        // Of the text forms only the result class is compared; their arguments and mutual order
        // are left open.
        for (std::size_t i = 0; i < c.textForms; ++i)
            EXPECT_EQ(listed[i].substr(0, text.size()), text) << i;
        EXPECT_EQ(std::vector<std::string>(listed.begin() + std::ptrdiff_t(c.textForms), listed.end()),
                  ExpectedList(c.values, c.result));
    }
}

// The modus groups list differently from the others: per value type the whole-domain form comes
// first, and the forms per partition follow. With 9 value types this gives 9 * (1 + 8) = 81
// operators for modus and 9 * (8 + 8 * 8) = 648 for modus_weighted.
TEST_F(AggregateFrameTest, ModusGroupsListValueTypesFromBoolOnWithTheWholeDomainFirst) {
    const std::vector<std::string> values =
        ClassNames(type_list<Bool, UInt2, UInt4, Int8, Int16, Int32, UInt8, UInt16, UInt32>{});
    const std::vector<std::string> weights =
        ClassNames(type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, Float64, Float32>{});
    // The partition argument is listed as UInt32 in every form, whereas the other groups list a
    // class per partition type.
    const std::string partition = ClassNames(type_list<UInt32>{})[0];
    std::vector<std::string> plain, weighted;
    // Each form per partition is listed eight times, alike.
    for (const std::string& v : values) {
        plain.push_back(fmt::format("{}({})", v, v));
        for (const std::string& w : weights)
            weighted.push_back(fmt::format("{}({}, {})", v, v, w));
        // The weights run inside the copies: the eight weight types are listed in full for one
        // copy before the next copy starts. Swapping the two loops would give the same entries in
        // another order and fail.
        for (int copy = 0; copy != 8; ++copy) {
            plain.push_back(fmt::format("{}({}, {})", v, v, partition));
            for (const std::string& w : weights)
                weighted.push_back(fmt::format("{}({}, {}, {})", v, v, w, partition));
        }
    }
    for (const auto& [group, expected] : {std::pair{"modus", plain}, std::pair{"modus_weighted", weighted}}) {
        std::vector<std::string> listed;
        for (const Operator* o = AbstrOperGroup::FindName(TokenID(group))->GetFirstMember(); o;
             o = o->GetNextGroupMember())
            listed.push_back(Signature(*o));
        EXPECT_EQ(listed, expected) << group;
    }
}

// Each case pairs a group with argument types for which it has no operator, so the call has to
// fail while the operator is being chosen.
TEST_F(AggregateFrameTest, TypesWithoutAnOperatorFailInTheLookup) {
    const AbstrUnit* domain = Domain("afNoOpD", 2);
    AbstrDataItem* flags = Attr<Bool>("afNoOpB", domain, {Bool(0), Bool(1)});
    AbstrDataItem* codes = Attr<UInt2>("afNoOpC", domain, {UInt2(0), UInt2(1)}, BitUnit<UInt2>("afNoOpCU"));
    AbstrDataItem* nibbles = Attr<UInt4>("afNoOpN", domain, {UInt4(0), UInt4(1)}, BitUnit<UInt4>("afNoOpNU"));
    AbstrDataItem* numbers = Attr<Float32>("afNoOpV", domain, {1, 2});
    AbstrDataItem* ints = Attr<Int32>("afNoOpI", domain, {0, 1});
    AbstrDataItem* reals = Attr<Float64>("afNoOpF", domain, {0, 1});
    AbstrDataItem* points = Attr<IPoint>("afNoOpP", domain, {IPoint(0, 0), IPoint(0, 1)});
    AbstrDataItem* fpoints = Attr<FPoint>("afNoOpFP", domain, {FPoint(0, 0), FPoint(0, 1)});
    struct Case {
        const char* group;
        std::initializer_list<const TreeItem*> args;
    };
    // Packed values have no count, min or max, any and all take Bool values only, partitions are of the eight
    // partition types, and no group takes three arguments.
    for (const Case& c :
         {Case{"count", {flags}}, Case{"min", {codes}}, Case{"max", {nibbles, flags}}, Case{"any", {numbers}},
          Case{"all", {ints, flags}}, Case{"count", {numbers, ints}}, Case{"first", {numbers, reals}},
          Case{"last", {numbers, points}}, Case{"min", {numbers, fpoints}}, Case{"any", {flags, ints}},
          Case{"count", {numbers, flags, flags}}}) {
        // The text is matched up to the start of the argument list, so an error raised later, from
        // within an operator, does not pass for a failed lookup.
        const std::string error = TextOf([&] { Call(c.group, c.args); });
        EXPECT_NE(error.find("Cannot find operator for these arguments:\narg1 of type"), std::string::npos)
            << c.group << ": " << error;
    }
}

// Calls a group twice with one holder: first to make the result item, then to calculate it. The
// item's units must be right after the first call already, since a caller may ask for them without
// wanting the data.
TEST_F(AggregateFrameTest, TheResultIsMadeOnceAndCalculatedOnlyWhenAsked) {
    const AbstrUnit* domain = Domain("afReuseD", 3);
    AbstrDataItem* values = Attr<Int16>("afReuseV", domain, {4, -9999, 2});
    // The range [10, 12) gives two partitions: 10 holds just the undefined value, 11 holds 4 and
    // 2.
    AbstrDataItem* rel = Attr<UInt8>("afReuseRel", domain, {11, 10, 11}, RangeUnit<UInt8>("afReuseP", {10, 12}));
    struct Case {
        const char* group;
        std::initializer_list<const TreeItem*> args;
        const AbstrUnit* domain;
        const AbstrUnit* values;
    };
    // Without a partition the result has the Void domain, with one the values unit of the
    // partition attribute. The values unit is that of the values, except for count, which has the
    // default UInt32 unit.
    for (const Case& c : {Case{"min", {values}, DefaultUnit<Void>(), values->GetAbstrValuesUnit()},
                          Case{"count", {values}, DefaultUnit<Void>(), DefaultUnit<UInt32>()},
                          Case{"last", {values, rel}, rel->GetAbstrValuesUnit(), values->GetAbstrValuesUnit()},
                          Case{"count", {values, rel}, rel->GetAbstrValuesUnit(), DefaultUnit<UInt32>()}}) {
        SCOPED_TRACE(std::string(c.group) + (c.args.size() == 2 ? " per partition" : ""));
        // A fresh holder per case, as the item it holds after the first call is what the second
        // call has to find again.
        TreeItemDualRef holder;
        CallInto(holder, c.group, c.args, false);
        auto* made = static_cast<AbstrDataItem*>(holder.GetOld());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetAbstrDomainUnit(), c.domain);
        EXPECT_EQ(made->GetAbstrValuesUnit(), c.values);
        EXPECT_EQ(made->GetValueComposition(), VC_Single);
        // Making the item without calculating must leave neither the argument nor the result
        // locked.
        EXPECT_EQ(values->GetLockCount(), 0);
        EXPECT_EQ(made->GetLockCount(), 0);
        // Asked again, to calculate: the same item.
        CallInto(holder, c.group, c.args, true);
        // Compares pointers: callers that kept the item from the first call must see the
        // calculated data in that same item.
        EXPECT_EQ(holder.GetOld(), made);
        EXPECT_FALSE(made->WasFailed());
        EXPECT_EQ(values->GetLockCount(), 0);
        EXPECT_EQ(rel->GetLockCount(), 0);
    }
    // Here the holder is empty when the calculation is asked for, so making and calculating happen
    // in one call.
    TreeItemDualRef holder;
    CallInto(holder, "last", {values, rel}, true);
    // Partition 10 has no defined value and stays undefined; in partition 11 the 2 comes after the
    // 4.
    EXPECT_EQ(Values<Int16>(static_cast<const AbstrDataItem*>(holder.GetOld())), (std::vector<Int16>{-9999, 2}));
}

// Both domains have three elements, so an equal number of elements is not enough for them to
// unify. Asked without calculation, the call must fail already and leave the holder empty.
TEST_F(AggregateFrameTest, DomainsThatDoNotUnifyFailBeforeAResultIsMade) {
    AbstrDataItem* values = Attr<UInt32>("afUnifyV", Domain("afUnifyD", 3), {1, 2, 3});
    AbstrDataItem* rel = Attr<UInt8>("afUnifyRel", Domain("afUnifyOther", 3), {0, 1, 0});
    for (const char* group : {"count", "min", "max", "first", "last"}) {
        TreeItemDualRef holder;
        const std::string error = TextOf([&] { CallInto(holder, group, {values, rel}, false); });
        // The partition's domain is unified with that of the values.
        const std::size_t of = error.find("Domain unification of");
        // When the first search finds nothing, `of` is npos and this search gives npos too, so the
        // one assertion below covers both parts of the message.
        const std::size_t with = error.find(" with ", of);
        ASSERT_NE(with, std::string::npos) << group << ": " << error;
        // The order of the names tells which domain is unified with which. A name that is missing
        // gives npos, which is not below `with`, so that fails as well.
        EXPECT_LT(error.find("afUnifyOther", of), with) << error;
        EXPECT_NE(error.find("afUnifyD", with), std::string::npos) << error;
        EXPECT_EQ(holder.GetOld(), nullptr) << group;
    }
}

// In contrast to domains that do not unify, this failure comes after the result item was made: the
// item remains in the holder, marked as failed, and the locks taken for the calculation have to be
// gone.
TEST_F(AggregateFrameTest, AFailedCalculationLeavesAFailedResultAndNoLocks) {
    // The result's domain, the partition's values unit, has two tiles: the result cannot be written whole.
    const AbstrUnit* domain = Domain("afFailD", 4);
    const AbstrUnit* tiledParts = RangeUnit<UInt8>("afFailP", {0, 4}, {{0, 2}, {2, 4}});
    AbstrDataItem* rel = Attr<UInt8>("afFailRel", domain, {0, 1, 2, 3}, tiledParts);
    AbstrDataItem* numbers = Attr<Float32>("afFailV", domain, {1, 2, 3, 4});
    AbstrDataItem* flags = Attr<Bool>("afFailB", domain, {Bool(1), Bool(0), Bool(1), Bool(0)});
    // The values vary per case because any and all take Bool values only, while first and last are
    // run with both numbers and packed values.
    struct Case {
        const char* group;
        AbstrDataItem* values;
    };
    for (const Case& c :
         {Case{"count", numbers}, Case{"min", numbers}, Case{"max", numbers}, Case{"first", numbers},
          Case{"last", numbers}, Case{"first", flags}, Case{"last", flags}, Case{"any", flags}, Case{"all", flags}}) {
        SCOPED_TRACE(c.group);
        TreeItemDualRef holder;
        const std::string error = TextOf([&] { CallInto(holder, c.group, {c.values, rel}, true); });
        EXPECT_NE(error.find("Operation does not support tiled data"), std::string::npos) << error;
        const auto* made = static_cast<const AbstrDataItem*>(holder.GetOld());
        // Stops the test before `made` is dereferenced below.
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->WasFailed());
        EXPECT_EQ(made->GetLockCount(), 0);
        EXPECT_EQ(c.values->GetLockCount(), 0);
        EXPECT_EQ(rel->GetLockCount(), 0);
    }
}

// Calls an operator directly, past the lookup in its group that would have chosen a form by the
// arguments, and expects the operator's own check of the argument count to refuse the call.
TEST_F(AggregateFrameTest, APerPartitionOperatorCalledWithoutItsPartitionFailsItsPrecondition) {
    AbstrDataItem* values = Attr<UInt8>("afPreV", Domain("afPreD", 2), {1, 2});
    ArgStack stack;
    for (const char* group : {"count", "min", "max", "first", "last"}) {
        // An operator of UInt8 values per partition, called as the whole-domain form would be.
        const Operator* perPartition = nullptr;
        // There is no break, so of the operators that match, one per partition type, the last one
        // listed is kept. Which one it is does not matter to the check.
        for (const Operator* o = AbstrOperGroup::FindName(TokenID(group))->GetFirstMember(); o;
             o = o->GetNextGroupMember())
            if (o->GetNrArguments() == 2 && o->GetArgClass(0) == DataArray<UInt8>::GetStaticClass())
                perPartition = o;
        ASSERT_TRUE(perPartition) << group;
        // One argument for an operator that takes two.
        std::vector<const TreeItem*> items{values};
        const ArgSeqType args(stack, items);
        TreeItemDualRef holder;
        const std::string error = TextOf([&] { perPartition->CreateResult(holder, args, true); });
        EXPECT_NE(error.find("Precondition Exception Error: args.size() == 2"), std::string::npos) << error;
        // The check comes before a result is made, so the holder stays empty although calculation
        // was asked for.
        EXPECT_EQ(holder.GetOld(), nullptr);
    }
}

} // namespace

} // namespace kel::test
