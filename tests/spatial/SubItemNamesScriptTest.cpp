// The sub-items that operators make carry the names that the operators give them, spelled as they are
// documented, also when the process met the same name in another spelling first: names are found without regard
// to case, and a name's token keeps the spelling that came first (here the operator `point`, and the units of the
// container Met, which the model declares before any operator runs). An item whose rule makes them lists them
// below itself, hidden, as soon as its meta information is known.
#include "support/AllocationScripts.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

const std::string c_Model =
    std::string() +
    "container Met {\n"
    "  unit<UInt32> traceback; unit<UInt32> districts; unit<UInt32> uniondata; unit<UInt32> NR_ORGENTITY;\n"
    "  unit<UInt32> DIST; unit<UInt32> arcid; unit<UInt32> cutpoint; unit<UInt32> inarc; unit<UInt32> insegm;\n"
    "  unit<UInt32> segmid; unit<UInt32> nextpoint; unit<UInt32> sequencenr; unit<UInt32> ORDINAL;\n"
    "  unit<UInt32> north; unit<UInt32> IMPEDANCE; unit<UInt32> srczones; unit<UInt32> dstzones;\n"
    "  unit<UInt32> VALUES; unit<UInt32> next; unit<UInt32> READPOS; unit<UInt32> partnr;\n"
    "}\n"
    "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n"
    "attribute<UInt32> Cells (G): [1, 1, 2, 2, 1, 1];\n"
    "unit<UInt32> Patches: Expr = \"district(Cells)\";\n"
    "attribute<Float64> Cost (G): [1, 1, 1, 1, 1, 1];\n"
    "unit<UInt32> Seeds: nrofrows = 1;\n"
    "attribute<G> SeedAt (Seeds): [{0, 0}];\n"
    "attribute<Float64> Start (Seeds): [0];\n"
    "attribute<Float64> Dist (G): Expr = \"griddist(Cost, SeedAt, Start)\";\n"
    "unit<UInt32> Pt: nrofrows = 2;\n"
    "attribute<DPoint> XY (Pt): [{0, 0}, {0, 10}];\n"
    "unit<UInt32> One: nrofrows = 1;\n"
    "attribute<One> Nr (Pt): [0, 0];\n"
    "attribute<UInt32> Ord (Pt): [0, 1];\n"
    "attribute<DPoint> Road (arc, One): Expr = \"points2sequence(XY, Nr, Ord)\";\n"
    "unit<UInt32> Dots: Expr = \"sequence2points(Road)\";\n"
    "unit<UInt32> Segments: Expr = \"arc2segm(Road)\";\n"
    "unit<UInt32> Stops: nrofrows = 1;\n"
    "attribute<DPoint> At (Stops): [{1, 5}];\n"
    "unit<UInt32> Net: Expr = \"connect(Road, At)\";\n"
    "container Info: Expr = \"connect_info(Road, At)\";\n"
    "attribute<String> RegionName (One): ['North'];\n"
    "attribute<String> PartitionName (One): [''];\n"
    "attribute<One> Region (G): [0, 0, 0, 0, 0, 0];\n"
    "unit<UInt32> Nodes: nrofrows = 2;\n"
    "unit<UInt32> Links: nrofrows = 1;\n"
    "attribute<Float64> LinkImp (Links): [1];\n"
    "attribute<Nodes> From (Links): [0];\n"
    "attribute<Nodes> To (Links): [1];\n"
    "unit<UInt32> Zones: nrofrows = 1;\n"
    "unit<UInt32> Ends: nrofrows = 1;\n"
    "attribute<Nodes> EndNode (Ends): [1];\n"
    "attribute<Float64> EndImp (Ends): [0];\n"
    "attribute<Zones> EndZone (Ends): [0];\n"
    "attribute<Float64> MaxImp (Zones): [10];\n"
    "unit<UInt32> Matrix: Expr = \"dijkstra_od_maxdist(LinkImp, From, To, EndNode, EndImp, EndZone, EndNode, EndImp, "
    "EndZone, MaxImp)\";\n"
    "container Counts: Expr = \"reg_count(Region, RegionName, Met, PartitionName)\";\n"
    "unit<UInt32> Distinct: Expr = \"unique(Ord)\";\n"
    "unit<UInt32> Joined: Expr = \"union(Ord, Ord)\";\n"
    "unit<UInt32> Chosen: Expr = \"subset(Ord == 1)\";\n"
    "attribute<Pt> Pointers (One): Expr = \"invertAll(Nr)\";\n"
    "parameter<String> Text: ['3 4'];\n"
    "parameter<UInt32> From0: [0];\n"
    "attribute<UInt32> Read (Pt): Expr = \"ReadArray(Text, Pt, UInt32, From0)\";\n"
    "unit<UInt32> Parts: Expr = \"connected_parts(From, To)\";\n"
    "unit<UInt32> Land: nrofrows = 4;\n" +
    c_TwoTypesInOneRegion +
    "attribute<Atoms> AtomOfCell (Land): [0, 0, 0, 0];\n"
    "container Suit { attribute<Int32> A (Land): [10, 1, 5, 7]; attribute<Int32> B (Land): [1, 10, 6, 6]; }\n"
    "container Minima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): [2]; }\n"
    "container Maxima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): [2]; }\n"
    "container Unused;\n"
    "parameter<Int32> Threshold: [null];\n"
    "container Alloc: Expr = \"discrete_alloc(TypeName, Land, Suit, TypePartitioning, PartitioningName, Atoms, "
    "AtomOfCell, Minima, Maxima, Threshold, Unused)\";\n"
    "unit<UInt32> Declared: Expr = \"subset(Ord == 1)\" {\n"
    "  attribute<Pt> nr_OrgEntity;\n"
    "  attribute<UInt32> Own (Declared): Expr = \"UInt32(nr_OrgEntity) + 10\";\n"
    "}\n"
    "unit<UInt32> Ruled: Expr = \"subset(Ord == 1)\" {\n"
    "  attribute<UInt32> nr_OrgEntity (Ruled): Expr = \"const(UInt32(7), Ruled)\";\n"
    "  attribute<UInt32> Uses (Ruled): Expr = \"nr_OrgEntity + 1\";\n"
    "}\n";

TEST(SubItemNamesScript, OperatorsNameTheirSubItemsInTheirOwnSpelling) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    struct Case {
        const char* item;
        std::vector<std::string> subItems;
    };
    const Case cases[] = {
        {"Patches", {"Districts"}},
        {"Dist", {"TraceBack"}},
        {"Dots", {"Point", "SequenceNr", "Ordinal"}},
        {"Segments", {"Point", "NextPoint", "SequenceNr"}},
        {"Net", {"UnionData", "nr_OrgEntity"}},
        {"Info", {"dist", "ArcID", "CutPoint", "InArc", "InSegm", "SegmID"}},
        {"Matrix", {"Impedance", "SrcZones", "DstZones"}},
        {"Counts", {"North"}},
        {"Distinct", {"Values"}},
        {"Joined", {"UnionData"}},
        {"Chosen", {"nr_OrgEntity"}},
        {"Pointers", {"Next"}},
        {"Read", {"ReadPos"}},
        {"Parts", {"PartNr"}},
        {"Alloc", {"landuse", "status", "statusFlag", "shadow_prices", "total_allocated", "bid_price"}},
        {"Alloc/shadow_prices", {"A", "B"}},
    };
    const auto listed = [&model](const char* path) {
        std::vector<std::string> names;
        for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(model.Item(path)); sub;
             sub = KEL_TreeItem_GetNextItem(sub))
            names.push_back(KEL_TreeItem_GetName(sub));
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Listed in the operator's order before anything is calculated, hidden, and the same items after the
        // calculation, where the paths lead to them.
        EXPECT_EQ(listed(c.item), c.subItems);
        ASSERT_EQ(model.Update(c.item), "");
        EXPECT_EQ(listed(c.item), c.subItems);
        const KEL_TreeItem* first = KEL_TreeItem_GetFirstSubItem(model.Item(c.item));
        for (const std::string& name : c.subItems) {
            const std::string path = std::string(c.item) + "/" + name;
            const KEL_TreeItem* sub = model.Item(path.c_str());
            ASSERT_NE(sub, nullptr) << path;
            EXPECT_STREQ(KEL_TreeItem_GetName(sub), name.c_str());
            EXPECT_TRUE(KEL_TreeItem_IsHidden(sub)) << path;
            EXPECT_EQ(sub, first) << path;
            first = KEL_TreeItem_GetNextItem(first);
        }
    }
    // A listed item holds what its namesake in the result holds.
    EXPECT_EQ(model.Values("Alloc/landuse"), (std::vector<double>{0, 1, 1, 0})) << model.TakeErrors();
    EXPECT_EQ(model.Values("Alloc/shadow_prices/A").size(), 1u) << model.TakeErrors();
    EXPECT_EQ(model.Values("Chosen/nr_OrgEntity"), (std::vector<double>{1})) << model.TakeErrors();
    // The visible walk gives the item's own sub-items first, the listed ones among them, and then those of the
    // result that the item refers to.
    const KEL_TreeItem* chosen = model.Item("Chosen");
    const KEL_TreeItem* own = KEL_TreeItem_GetFirstVisibleSubItem(chosen);
    ASSERT_EQ(own, KEL_TreeItem_GetFirstSubItem(chosen));
    const KEL_TreeItem* referred = KEL_TreeItem_GetNextVisibleItem(own);
    ASSERT_NE(referred, nullptr);
    EXPECT_STREQ(KEL_TreeItem_GetName(referred), "nr_OrgEntity");
    EXPECT_FALSE(KEL_TreeItem_IsCacheItem(own));
    EXPECT_TRUE(KEL_TreeItem_IsCacheItem(referred));
    EXPECT_EQ(KEL_TreeItem_GetNextVisibleItem(referred), nullptr);
}

TEST(SubItemNamesScript, SubItemsDeclaredUnderARuleKeepTheirPlaceAndTheirValues) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    // The declared namesake takes the result's values; a declared item of its own keeps its own rule. Neither is
    // hidden, and the result adds nothing that the script has not declared here.
    EXPECT_EQ(model.Children("Declared"), (std::vector<std::string>{"nr_OrgEntity", "Own"}));
    EXPECT_EQ(model.Values("Declared/nr_OrgEntity"), (std::vector<double>{1})) << model.TakeErrors();
    EXPECT_EQ(model.Values("Declared/Own"), (std::vector<double>{11})) << model.TakeErrors();
    for (const char* path : {"Declared/nr_OrgEntity", "Declared/Own"})
        EXPECT_FALSE(KEL_TreeItem_IsHidden(model.Item(path))) << path;
    // A declared namesake with a rule of its own keeps that rule, unhidden, and the rules beside it read it. Saved
    // and loaded again, the script holds just what it declared.
    for (int round = 0; round != 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(model.Children("Ruled"), (std::vector<std::string>{"nr_OrgEntity", "Uses"}));
        EXPECT_EQ(model.Values("Ruled/nr_OrgEntity"), (std::vector<double>{7})) << model.TakeErrors();
        EXPECT_EQ(model.Values("Ruled/Uses"), (std::vector<double>{8})) << model.TakeErrors();
        EXPECT_STREQ(KEL_TreeItem_GetExpr(model.Item("Ruled/nr_OrgEntity")), "const(UInt32(7), Ruled)");
        EXPECT_FALSE(KEL_TreeItem_IsHidden(model.Item("Ruled/nr_OrgEntity")));
        EXPECT_TRUE(KEL_TreeItem_IsHidden(model.Item("Chosen/nr_OrgEntity"))) << "a listed item is not saved";
        if (round == 0)
            model.SaveAndReload();
    }
}

TEST(SubItemNamesScript, AListedItemThatAClientMakesAgainIsTheListedOneAndKeepsItsSelection) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    const KEL_TreeItem* listed = model.Item("Chosen/nr_OrgEntity");
    auto* chosen = const_cast<KEL_TreeItem*>(model.Item("Chosen"));
    KEL_TreeItem* made = KEL_TreeItem_CreateItem(chosen, "nr_OrgEntity", KEL_AbstrDataItem_GetStaticClass());
    EXPECT_EQ(made, listed);
    model.TakeErrors();
    // Its calculator is the item's selection: a rule of the client's is refused, with the reason.
    KEL_TreeItem_SetExpr(made, "const(UInt32(7), Chosen)");
    EXPECT_NE(model.TakeErrors().find("not allowed since Calculator is set by parent"), std::string::npos);
    EXPECT_EQ(model.Values("Chosen/nr_OrgEntity"), (std::vector<double>{1})) << model.TakeErrors();
    EXPECT_EQ(model.Children("Chosen"), (std::vector<std::string>{"nr_OrgEntity"}));
}

} // namespace
} // namespace kel::test
