// The order in which groups list their operators, as a client reads it through the exported enumeration: the
// families in the order of their type lists, the forms per partition type before the whole-domain form, and
// members of one value type in the place that their type lists give them.
#include "support/OperatorListing.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using kel::test::DataArgument;
using kel::test::ListedOperators;

/// The arguments of each type, `before` and `after` joined to each: "before,type,after".
std::vector<std::string> Each(const std::vector<std::string>& types, const std::string& before = "",
                              const std::string& after = "") {
    std::vector<std::string> each;
    for (const std::string& type : types)
        each.push_back((before.empty() ? "" : before + ",") + DataArgument(type) + (after.empty() ? "" : "," + after));
    return each;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> c_Partitions{"UInt8", "UInt16", "UInt32", "Bool", "UInt2", "UInt4", "SPoint", "WPoint"};
const std::vector<std::string> c_Numbers{"UInt8", "UInt16", "UInt32", "UInt64",  "Int8",
                                         "Int16", "Int32",  "Int64",  "Float32", "Float64"};
const std::vector<std::string> c_Bits{"Bool", "UInt2", "UInt4"};
const std::vector<std::string> c_Points{"SPoint", "IPoint", "WPoint", "UPoint", "DPoint", "FPoint"};
const std::string c_Text = DataArgument("String");

TEST(GroupListing, StringAggregationsListTheFormsPerPartitionTypeInOrderBeforeTheWholeDomain) {
    const std::vector<std::string> perPartition = Each(c_Partitions, c_Text);
    EXPECT_EQ(ListedOperators("asList"), Joined({Each(c_Partitions, c_Text + "," + c_Text), {c_Text + "," + c_Text}}));
    EXPECT_EQ(ListedOperators("asItemList"), Joined({perPartition, {c_Text}}));
    std::vector<std::string> exprList = perPartition;
    for (const std::string& p : c_Partitions)
        for (const std::string& v : c_Numbers)
            exprList.push_back(DataArgument(v) + "," + DataArgument(p));
    const std::vector<std::string> totals =
        Each({"String", "Float64", "Float32", "Int8", "UInt8", "Int16", "UInt16", "Int32", "UInt32"});
    exprList.insert(exprList.end(), totals.begin(), totals.end());
    EXPECT_EQ(ListedOperators("asExprList"), exprList);
    for (const char* group : {"min", "max", "first", "last"}) {
        const std::vector<std::string> listed = ListedOperators(group);
        ASSERT_GT(listed.size(), 9u) << group;
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 9), Joined({perPartition, {c_Text}}))
            << group;
    }
}

TEST(GroupListing, ComparisonsListStringWhereTheirTypeListsHaveIt) {
    std::vector<std::string> ordered = c_Numbers;
    ordered.insert(ordered.begin() + 8, c_Bits.begin(), c_Bits.end());
    ordered.push_back("String");
    std::vector<std::string> equality = Joined({ordered, c_Points});
    auto pairs = [](const std::vector<std::string>& types) {
        std::vector<std::string> each;
        for (const std::string& t : types)
            each.push_back(DataArgument(t) + "," + DataArgument(t));
        return each;
    };
    for (const char* group : {"eq", "ne"})
        EXPECT_EQ(ListedOperators(group), pairs(equality)) << group;
    for (const char* group : {"gt", "ge", "lt", "le"})
        EXPECT_EQ(ListedOperators(group), pairs(ordered)) << group;
    // The concatenation of texts was added to "add" after its numbers and points.
    EXPECT_EQ(ListedOperators("add"), Joined({{c_Text + "," + c_Text}, pairs(Joined({c_Numbers, c_Points}))}));
}

TEST(GroupListing, UnaryGroupsListTheirTypesInTheOrderOfMaking) {
    const std::vector<std::string> definedness =
        Joined({Each(c_Numbers), {c_Text}, Each(c_Points), Each({"FPolygon", "DPolygon"})});
    for (const char* group : {"IsNull", "IsDefined"})
        EXPECT_EQ(ListedOperators(group), definedness) << group;
    for (const char* group : {"Round", "RoundUp", "RoundDown", "RoundToZero"})
        EXPECT_EQ(ListedOperators(group), Each({"DPoint", "SPoint", "Float64", "Float32"})) << group;
    EXPECT_EQ(ListedOperators("neg"), Each(c_Numbers));
    std::vector<std::string> withBits = c_Numbers;
    withBits.insert(withBits.begin() + 8, c_Bits.begin(), c_Bits.end());
    EXPECT_EQ(ListedOperators("isZero"), Each(withBits));
}

TEST(GroupListing, CovarianceAndCorrelationListThePartitionTypesOutermostAndTheWholeDomainLast) {
    std::vector<std::string> listed;
    for (const std::string& p : c_Partitions)
        for (const std::string& v : c_Numbers)
            listed.push_back(DataArgument(v) + "," + DataArgument(v) + "," + DataArgument(p));
    // No whole-domain form for the 64-bit integers; the others in the reverse order of their making.
    for (const char* v : {"Float64", "Float32", "Int8", "UInt8", "Int16", "UInt16", "Int32", "UInt32"})
        listed.push_back(DataArgument(v) + "," + DataArgument(v));
    for (const char* group : {"cov", "corr"})
        EXPECT_EQ(ListedOperators(group), listed) << group;
}

TEST(GroupListing, TiledUnitListsTheFormOfOneArgumentBeforeThatOfTwoPerType) {
    std::vector<std::string> listed;
    for (const char* type : {"UInt32", "SPoint", "WPoint"}) {
        listed.push_back(DataArgument(type));
        listed.push_back(DataArgument(type) + "," + DataArgument(type));
    }
    EXPECT_EQ(ListedOperators("TiledUnit"), listed);
}

/// The types of a list from its last to its first.
std::vector<std::string> Reversed(std::vector<std::string> types) {
    return {types.rbegin(), types.rend()};
}

TEST(GroupListing, CastGroupsListTheDefaultUnitThenTheirSourcesFromLastToFirstThenTheUnitCast) {
    // Sources in the order in which the casts are registered: text first, then the numbers and packed bits.
    const std::vector<std::string> numberTargets{"Float64", "Float32", "UInt4",  "UInt2",  "Bool",   "Int64", "Int32",
                                                 "Int16",   "Int8",    "UInt64", "UInt32", "UInt16", "UInt8"};
    std::vector<std::string> numberSources = numberTargets;
    numberSources.insert(numberSources.begin(), "String");
    const std::vector<std::string> points{"FPoint", "DPoint", "UPoint", "WPoint", "IPoint", "SPoint"};
    const std::vector<std::string> polygons{"DPolygon", "FPolygon"};

    for (const char* group : {"Bool", "UInt8", "Int16", "Float64"})
        EXPECT_EQ(ListedOperators(group), Joined({{""}, Each(Reversed(numberSources)), {"AbstrUnit"}})) << group;
    for (const char* group : {"FPoint", "SPoint"})
        EXPECT_EQ(ListedOperators(group), Joined({{""}, Each(Reversed(points))})) << group;
    EXPECT_EQ(ListedOperators("DPolygon"), Each(Reversed(polygons)));
    // The texts of values and String(x, digits) joined the group before its cast from String.
    EXPECT_EQ(ListedOperators("String"), Joined({{"", c_Text},
                                                 Each(Reversed(points)),
                                                 Each(Reversed(numberTargets)),
                                                 {DataArgument("Float32") + "," + DataArgument("UInt8"),
                                                  DataArgument("Float64") + "," + DataArgument("UInt8")}}));

    // Per block and source, every convert(x, unit) was registered before every lookup(unit, x).
    struct Block {
        std::vector<std::string> sources, targets;
    };
    const std::vector<Block> blocks{
        {numberSources, numberTargets}, {{"String"}, {"String"}}, {points, points}, {polygons, polygons}};
    auto unitOf = [](const std::string& target) {
        return "Unit<" + (target == "FPolygon" ? "FPoint" : target == "DPolygon" ? "DPoint" : target) + ">";
    };
    std::vector<std::string> converts, lookups;
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        for (const std::string& source : Reversed(block->sources))
            for (const std::string& target : Reversed(block->targets)) {
                converts.push_back(DataArgument(source) + "," + unitOf(target));
                lookups.push_back(unitOf(target) + "," + DataArgument(source));
            }
    EXPECT_EQ(ListedOperators("convert"), converts);
    const std::vector<std::string> listedLookups = ListedOperators("lookup");
    ASSERT_GT(listedLookups.size(), lookups.size());
    EXPECT_EQ(std::vector<std::string>(listedLookups.begin(), listedLookups.begin() + lookups.size()), lookups);
}

// The unit operators of "mul", "div" and "pow" take their parameter as a data item, of whatever value type, and
// list it so; a rule that scales a unit by a parameter or raises it to a power finds them.
TEST(GroupListing, UnitOperatorsListTheirParameterAsADataItem) {
    auto units = [](const std::string& before, const std::string& after) {
        std::vector<std::string> each;
        for (const std::string& type : c_Numbers)
            each.push_back(before + "Unit<" + type + ">" + after);
        return each;
    };
    for (const char* group : {"mul", "div"}) {
        SCOPED_TRACE(group);
        const std::vector<std::string> listed = ListedOperators(group);
        // After the point and mixed unit pairs: the parameter forms, then the same-type pairs.
        const std::vector<std::string> parameters = units("AbstrDataItem,", "");
        ASSERT_GE(listed.size(), 6 + 34 + parameters.size());
        EXPECT_EQ(std::vector<std::string>(listed.begin() + 40, listed.begin() + 50), parameters);
    }
    EXPECT_EQ(ListedOperators("pow"), units("", ",AbstrDataItem"));

    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<Float64> M: Expr = \"BaseUnit('m', Float64)\";\nparameter<Float64> Two: [2];\nparameter<UInt8> "
               "Three: [3];\n"
               "unit<Float64> Area: Expr = \"pow(M, Two)\";\nunit<Float64> Km: Expr = \"mul(Three, M)\";\n"
               "unit<Float64> PerM: Expr = \"div(Two, M)\";\n");
    for (const char* unit : {"Area", "Km", "PerM"})
        EXPECT_EQ(model.Failure(unit), "") << unit;
}

// PropValue takes any item of the tree, and lists it so; a data item, a unit and a container all give their text.
TEST(GroupListing, PropValueListsAnyTreeItemBeforeItsPropertyName) {
    EXPECT_EQ(ListedOperators("PropValue"), std::vector<std::string>{"TreeItem," + c_Text});

    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2, Descr = \"rows\";\n"
               "attribute<Float64> A (D): [1, 2], Descr = \"values\";\n"
               "container C: Descr = \"group\" { parameter<UInt8> P: [1]; }\n"
               "parameter<String> OfUnit: Expr = \"PropValue(D, 'Descr')\";\n"
               "parameter<String> OfAttribute: Expr = \"PropValue(A, 'Descr')\";\n"
               "parameter<String> OfContainer: Expr = \"PropValue(C, 'Descr')\";\n");
    EXPECT_EQ(model.Texts("OfUnit"), std::vector<std::string>{"rows"});
    EXPECT_EQ(model.Texts("OfAttribute"), std::vector<std::string>{"values"});
    EXPECT_EQ(model.Texts("OfContainer"), std::vector<std::string>{"group"});
}

TEST(GroupListing, GroupsShowTheSpellingTheyAreMadeWith) {
    // Names match without regard to case, and the unit property "Range" made the token of the group "range" first.
    std::set<std::string> names;
    for (std::uint32_t i = 0; i != KEL_OperatorSet_GetNrOperatorGroups(); ++i)
        names.insert(KEL_OperatorGroup_GetName(KEL_OperatorSet_GetOperatorGroup(i)));
    for (const char* shown : {"range", "TiledUnit", "asDataString", "String", "lookup"})
        EXPECT_EQ(names.count(shown), 1u) << shown;
    EXPECT_EQ(names.count("Range"), 0u);

    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> R: Expr = \"range(UInt32, 'a', 'b')\";");
    EXPECT_THAT(model.Failure("R"), testing::HasSubstr("range Error: Cannot find operator for these arguments"));
}

} // namespace
