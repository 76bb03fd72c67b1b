// The sub-items that operators make carry the names that the operators give them, spelled as they are
// documented, also when the process met the same name in another spelling first: names are found without regard
// to case, and a name's token keeps the spelling that came first (here the operator `point`, and the units of the
// container Met, which the model declares before any operator runs).
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

const char* const c_Model =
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
    "unit<UInt32> Parts: Expr = \"connected_parts(From, To)\";\n";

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(model.Update(c.item), "");
        for (const std::string& name : c.subItems) {
            const std::string path = std::string(c.item) + "/" + name;
            const KEL_TreeItem* sub = model.Item(path.c_str());
            ASSERT_NE(sub, nullptr) << path;
            EXPECT_STREQ(KEL_TreeItem_GetName(sub), name.c_str());
        }
    }
}

} // namespace
} // namespace kel::test
