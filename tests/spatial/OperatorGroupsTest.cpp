// Every operator group that a rule can call holds an operator for each combination of argument types that it
// serves: counted here by number of arguments. The aggregations, the binary element operators, the casts and the
// order statistics are counted with their families; this table holds the other groups of the operator and spatial
// libraries, so that a type list or a registration that goes missing shows here.
#include "tree/api/OperatorSet.h"

#include "core/api/Objects.h"

#include "spatial/api/SpatialLoad.h"
#include "support/OperatorListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kel {

namespace {

using test::DataArgument;
using test::ListedOperators;
using test::ListedResultClasses;

/// Per number of arguments, how many operators a group holds.
using ArityCounts = std::map<std::uint32_t, std::uint32_t>;

std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

/// Every registered group by its name, letter case folded as rules fold it.
std::map<std::string, ArityCounts> RegisteredGroups() {
    KEL_Spa_Load();
    std::map<std::string, ArityCounts> groups;
    const std::uint32_t n = KEL_OperatorSet_GetNrOperatorGroups();
    for (std::uint32_t i = 0; i != n; ++i) {
        const KEL_OperatorGroup* group = KEL_OperatorSet_GetOperatorGroup(i);
        ArityCounts& counts = groups[Lower(KEL_OperatorGroup_GetName(group))];
        for (const KEL_Operator* oper = KEL_OperatorGroup_GetFirstMember(group); oper;
             oper = KEL_Operator_GetNextGroupMember(oper))
            ++counts[KEL_Operator_GetNrArguments(oper)];
    }
    return groups;
}

struct Expected {
    const char* group;
    ArityCounts counts;
};

} // namespace

TEST(OperatorGroups, HoldAnOperatorPerArgumentCombination) {
    // "lookup" holds the lookups of 8 index types into 22 value types and, with the unit first, the 223
    // conversions; "Range" is the group that rules call as range.
    const Expected expected[] = {
        {"id", {{1, 8}}},
        {"index", {{1, 20}}},
        {"direct_index", {{1, 20}}},
        {"ordinal", {{1, 8}}},
        {"subindex", {{3, 20}}},
        {"invert", {{1, 8}}},
        {"invertAll", {{1, 8}}},
        {"lookup", {{2, 399}}},
        {"rlookup", {{2, 20}}},
        {"classify", {{2, 13}}},
        {"pcount", {{1, 8}}},
        {"overlay", {{3, 1}}},
        {"overlay32", {{3, 1}}},
        {"iif", {{3, 22}}},
        {"rgb", {{3, 8}}},
        {"substr", {{3, 1}}},
        {"replace", {{3, 1}}},
        {"neg", {{1, 10}}},
        {"not", {{1, 13}}},
        {"complement", {{1, 11}}},
        {"exp", {{1, 2}}},
        {"log", {{1, 2}}},
        {"sin", {{1, 2}}},
        {"cos", {{1, 2}}},
        {"tan", {{1, 2}}},
        {"atan", {{1, 2}}},
        {"sqrt", {{1, 20}}},
        {"unquote", {{1, 1}}},
        {"quote", {{1, 1}}},
        {"undquote", {{1, 1}}},
        {"dquote", {{1, 1}}},
        {"UpperCase", {{1, 1}}},
        {"LowerCase", {{1, 1}}},
        {"strlen", {{1, 1}}},
        {"AsHex", {{1, 1}}},
        {"IsNull", {{1, 19}}},
        {"IsDefined", {{1, 19}}},
        {"isPositive", {{1, 10}}},
        {"isNegative", {{1, 10}}},
        {"isZero", {{1, 13}}},
        {"Round", {{1, 4}}},
        {"RoundDown", {{1, 4}}},
        {"RoundUp", {{1, 4}}},
        {"RoundToZero", {{1, 4}}},
        {"trim", {{1, 1}}},
        {"ltrim", {{1, 1}}},
        {"rtrim", {{1, 1}}},
        {"const", {{2, 20}}},
        {"true", {{0, 1}}},
        {"false", {{0, 1}}},
        {"pi", {{0, 1}}},
        {"asDataString", {{1, 1}}},
        {"RD2LatLong", {{2, 6}}},
        {"RD2LatLongEd50", {{2, 6}}},
        {"RD2LatLongWgs84", {{2, 6}}},
        {"RD2LatLongGE", {{2, 6}}},
        {"LatLongWgs842RD", {{2, 6}}},
        {"EXEC", {{1, 1}, {2, 1}, {3, 1}}},
        {"EXECDLL", {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"storage_name", {{1, 1}}},
        {"expand", {{2, 1}}},
        {"ReadArray", {{4, 1}}},
        {"ReadElems", {{3, 1}}},
        {"ReadLines", {{3, 1}}},
        {"DocData", {{0, 1}}},
        {"interpolate_linear", {{3, 80}}},
        {"rnd_uniform", {{3, 4}}},
        {"rnd_permutation", {{2, 3}}},
        {"DefaultUnit", {{1, 1}}},
        {"DomainUnit", {{1, 1}}},
        {"ValuesUnit", {{1, 1}}},
        {"NrOfRows", {{1, 8}}},
        {"LowerBound", {{1, 16}}},
        {"UpperBound", {{1, 16}}},
        {"BoundRange", {{1, 16}}},
        {"BoundCenter", {{1, 16}}},
        {"GetMetricFactor", {{1, 16}}},
        {"GetProjectionFactor", {{1, 6}}},
        {"GetProjectionOffset", {{1, 6}}},
        {"GetProjectionBase", {{1, 6}}},
        {"PropValue", {{2, 1}}},
        {"combine", {{0, 1}}},
        {"gridset", {{4, 6}}},
        {"Range", {{3, 16}}},
        {"TiledUnit", {{1, 3}, {2, 3}}},
        {"union_unit", {{1, 1}}},
        {"union", {{1, 22}}},
        {"union_data", {{2, 22}}},
        {"unique", {{1, 20}}},
        {"sort", {{1, 19}}},
        {"SubItem", {{2, 1}}},
        {"subset", {{1, 1}}},
        {"lower_bound", {{1, 2}}},
        {"upper_bound", {{1, 2}}},
        {"center_bound", {{1, 2}}},
        {"first_node", {{1, 2}}},
        {"last_node", {{1, 2}}},
        {"centroid", {{1, 2}}},
        {"mid", {{1, 2}}},
        {"centroid_or_mid", {{1, 2}}},
        {"arc_length", {{2, 2}}},
        {"area", {{2, 2}}},
        {"points2sequence", {{3, 2}}},
        {"sequence2points", {{1, 2}}},
        {"arc2segm", {{1, 2}}},
        {"dyna_point", {{3, 2}}},
        {"point_in_polygon", {{2, 2}}},
        {"canyon", {{9, 2}}},
        {"triangualize", {{1, 2}}},
        {"potential", {{2, 2}}},
        {"potentialIpps64", {{2, 3}}},
        {"potentialIppi32", {{2, 2}}},
        {"potentialRaw64", {{2, 3}}},
        {"potentialSlow", {{2, 3}}},
        {"potentialPacked", {{2, 1}}},
        {"potentialRawPacked", {{2, 2}}},
        {"proximity", {{2, 2}}},
        {"point", {{2, 6}, {3, 6}}},
        {"pointrow", {{1, 6}}},
        {"pointcol", {{1, 6}}},
        {"dist2", {{2, 1}}},
        {"Mandelbrot", {{4, 1}}},
        {"raster_merge", {{2, 26}}},
        {"district", {{1, 2}}},
        {"diversity", {{3, 2}}},
        {"reg_count", {{4, 8}}},
        {"dijkstra", {{4, 3}, {5, 3}, {9, 3}}},
        {"dijkstra_directed", {{4, 3}, {5, 3}, {9, 3}}},
        {"dijkstra_maxdist", {{5, 3}, {6, 3}}},
        {"dijkstra_maxdist_directed", {{5, 3}, {6, 3}}},
        {"dijkstra_od", {{9, 3}}},
        {"dijkstra_od_directed", {{9, 3}}},
        {"dijkstra_od_maxdist", {{10, 3}}},
        {"dijkstra_od_maxdist_directed", {{10, 3}}},
        {"dijkstra_od_limitmass", {{11, 3}}},
        {"dijkstra_od_limitmass_directed", {{11, 3}}},
        {"griddist", {{3, 4}}},
        {"connect", {{2, 4}}},
        {"connect_info", {{2, 2}}},
        {"spatialIndex", {{3, 6}}},
        {"connected_parts", {{2, 1}}},
        {"trace_back", {{4, 10}}},
        {"service_area", {{3, 1}}},
        {"discrete_alloc", {{11, 3}}},
        {"ipf_alloc", {{10, 1}}},
    };
    const std::map<std::string, ArityCounts> groups = RegisteredGroups();
    for (const Expected& e : expected) {
        const auto found = groups.find(Lower(e.group));
        ASSERT_NE(found, groups.end()) << e.group;
        EXPECT_EQ(found->second, e.counts) << e.group;
    }
}

// The groups whose result type follows the units of their arguments make the result to learn its class; their
// operators list the class of all data items as their result, not that of a data object.
TEST(OperatorGroups, GroupsThatChooseTheirResultTypeListTheClassOfAllDataItems) {
    RegisteredGroups();
    const std::vector<std::pair<const char*, std::size_t>> groups{
        {"invert", 8}, {"invertAll", 8}, {"rlookup", 20}, {"classify", 13}, {"point_in_polygon", 2},
        {"index", 20}, {"subindex", 20}, {"pcount", 8},   {"ReadArray", 1}, {"ReadElems", 1}};
    for (const auto& [group, count] : groups)
        EXPECT_EQ(ListedResultClasses(group), std::vector<std::string>(count, "AbstrDataItem")) << group;
}

// Arguments that take a data item of any value type list the class of all data items.
TEST(OperatorGroups, ArgumentsOfAnyValueTypeListTheClassOfAllDataItems) {
    RegisteredGroups();
    EXPECT_EQ(ListedOperators("asDataString"), std::vector<std::string>{"AbstrDataItem"});
    for (const std::string& listed : ListedOperators("subindex"))
        EXPECT_TRUE(listed.starts_with("AbstrDataItem,")) << listed;
    const std::vector<std::string> gridset = ListedOperators("gridset");
    ASSERT_EQ(gridset.size(), 6u);
    for (const std::string& listed : gridset)
        EXPECT_TRUE(listed.starts_with("AbstrUnit,AbstrDataItem,AbstrDataItem,")) << listed;
}

// The order statistics list, value type by value type from UInt8 to Float64, their forms per partition type
// (UInt8 to WPoint) before the whole-domain form; the weighted ones those with Float64 weights before Float32.
TEST(OperatorGroups, OrderStatisticsListTheirFormsValueTypeByValueType) {
    KEL_Spa_Load();
    const std::vector<std::string> values{"UInt8", "UInt16", "UInt32", "UInt64", "Int8",    "Int16",  "Int32",
                                          "Int64", "Bool",   "UInt2",  "UInt4",  "Float32", "Float64"};
    const std::vector<std::string> partitions{"UInt8", "UInt16", "UInt32", "Bool",
                                              "UInt2", "UInt4",  "SPoint", "WPoint"};
    std::vector<std::string> nth;
    std::vector<std::string> weighted;
    for (const std::string& v : values) {
        for (const std::string& p : partitions)
            nth.push_back(DataArgument(v) + "," + DataArgument("UInt32") + "," + DataArgument(p));
        nth.push_back(DataArgument(v) + "," + DataArgument("UInt32"));
        for (const char* w : {"Float64", "Float32"})
            for (const std::string& p : partitions)
                weighted.push_back(DataArgument(v) + "," + DataArgument(w) + "," + DataArgument(w) + "," +
                                   DataArgument(p));
        for (const char* w : {"Float64", "Float32"})
            weighted.push_back(DataArgument(v) + "," + DataArgument(w) + "," + DataArgument(w));
    }
    EXPECT_EQ(ListedOperators("nth_element"), nth);
    EXPECT_EQ(ListedOperators("nth_element_weighted"), weighted);
}

// The operator set lists groups in the order in which they are made: the order statistics as nth_element,
// nth_element_weighted, rth_element, one after the other.
TEST(OperatorGroups, OrderStatisticGroupsFollowEachOtherInTheOperatorSet) {
    KEL_Spa_Load();
    std::vector<std::string> names;
    for (std::uint32_t i = 0, n = KEL_OperatorSet_GetNrOperatorGroups(); i != n; ++i)
        names.emplace_back(KEL_OperatorGroup_GetName(KEL_OperatorSet_GetOperatorGroup(i)));
    const auto nth = std::ranges::find(names, "nth_element");
    ASSERT_NE(nth, names.end());
    ASSERT_GE(names.end() - nth, 3);
    EXPECT_EQ(std::vector<std::string>(nth, nth + 3),
              (std::vector<std::string>{"nth_element", "nth_element_weighted", "rth_element"}));
}

} // namespace kel
