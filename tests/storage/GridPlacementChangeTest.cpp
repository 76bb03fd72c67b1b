// The place of a grid read from a file follows the holder's DialogData and SyncMode when a client or the property
// editor changes them in the session: what is calculated over the grid afterwards is what a session that opens the
// changed script finds, also where the change takes the place away.
#include "support/ScriptModel.h"

#include "core/api/Objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

// Three rows and four columns of cells of 10, the lower-left corner at (100, 200).
constexpr const char* c_Grid = "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n"
                               "1 2 3 4\n5 6 7 8\n9 10 11 12\n";

/// A model whose grid Maps/G is read from `file` as `kind`, with the holder's properties `props` (", DialogData =
/// ...") and those of the container around it `around`; Answer sums the column coordinates of the cells where the
/// grid's place puts them, Base names the unit it is placed on.
std::string Model(const std::string& file, const std::string& kind, const std::string& props,
                  const std::string& around) {
    return "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
           "unit<DPoint> Other: Range = \"[{0, 0}, {1000, 1000})\";\n"
           "container Maps" +
           around + " { unit<SPoint> G: StorageName = \"" + file + "\", StorageType = \"" + kind +
           "\", StorageReadOnly = \"True\"" + props +
           " { attribute<Int32> GridData; } }\n"
           "attribute<Float64> X (Maps/G): Expr = \"Float64(pointcol(id(Maps/G))) * "
           "PointCol(GetProjectionFactor(Maps/G)) + "
           "PointCol(GetProjectionOffset(Maps/G))\";\n"
           "parameter<Float64> Answer: Expr = \"sum(X)\";\n"
           "parameter<String> Base: Expr = \"PropValue(GetProjectionBase(Maps/G), 'name')\";\n";
}

/// What the model gives: the sum and the name of the base.
std::string Observed(ScriptModel& model) {
    const std::vector<double> answer = model.Values("Answer");
    const std::vector<std::string> base = model.Texts("Base");
    return (answer.empty() ? std::string("failed") : std::to_string(answer[0])) + " on " +
           (base.empty() ? std::string("nothing") : base[0]) + model.TakeErrors();
}

void SetProperty(ScriptModel& model, const char* path, const char* name, const char* text) {
    const KEL_TreeItem* item = model.Item(path);
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), name),
                                    const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(item)), text);
}

TEST(GridPlacementChange, ThePlaceFollowsDialogDataAndSyncModeSetInTheSession) {
    ScriptModel::LoadSpatialOperators();
    TempFolder data;
    data.Write("g.asc", c_Grid);
    {
        // An image with a world file, as the system writes one for a grid that it places.
        TempFolder writer;
        ScriptModel model(writer);
        model.Load("unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
                   "unit<SPoint> Placed: Expr = \"range(gridset(World, point(-10.0, 10.0), point(230.0, 100.0), "
                   "SPoint), point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))\";\n"
                   "attribute<Int32> Out (Placed): Expr = \"Int32(pointcol(id(Placed)))\", StorageName = \"" +
                   (data / "g.tif") + "\";\n");
        ASSERT_EQ(model.Update("Out"), "");
    }
    struct File {
        const char* name;
        const char* kind;
        bool followsSyncMode; // an ASCII grid takes its place from its header under any SyncMode
    };
    const File files[] = {{"g.asc", "asc", false}, {"g.asc", "gdal.grid", true}, {"g.tif", "tif", true}};
    struct Change {
        const char* what;
        const char* before; // the holder's properties in the script
        const char* at;     // the item whose property is set in the session to `text`
        const char* property;
        const char* text;
        const char* after;  // the holder's properties in the script of a new session
        const char* around; // those of the container around it there
        bool forSyncMode;
    };
    const char* const placed = ", DialogData = \"World\"";
    const Change changes[] = {
        {"placement taken away", placed, "Maps/G", "DialogData", "", "", "", false},
        {"another base", placed, "Maps/G", "DialogData", "Other", ", DialogData = \"Other\"", "", false},
        {"placement given", "", "Maps/G", "DialogData", "World", placed, "", false},
        {"no place read", placed, "Maps/G", "SyncMode", "None", ", DialogData = \"World\", SyncMode = \"None\"", "",
         true},
        {"no place read around it", placed, "Maps", "SyncMode", "None", placed, ": SyncMode = \"None\"", true},
    };
    for (const File& file : files) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(file.kind) + ": " + change.what);
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(Model(data / file.name, file.kind, change.before, ""));
            const std::string before = Observed(model);
            SetProperty(model, change.at, change.property, change.text);
            ASSERT_EQ(model.TakeErrors(), "");
            const std::string inSession = Observed(model);
            model.Close();

            TempFolder freshFolder;
            ScriptModel fresh(freshFolder);
            fresh.Load(Model(data / file.name, file.kind, change.after, change.around));
            const std::string expected = Observed(fresh);
            EXPECT_EQ(inSession, expected) << "before the change: " << before;
            if (!change.forSyncMode || file.followsSyncMode) {
                EXPECT_NE(before, expected) << "the change must show";
            }
        }
    }
}

/// A model whose grid Maps/G is placed on the unit that its DialogData `dialogData` names, "World" or an expression
/// such as "=Named" (Named gives `named`): that of container A or B, whichever the Using of Maps finds, each a grid
/// set over Earth whose cells have the size that `sizeA` or 5.0 gives; Answer sums the column coordinates of the
/// cells in Earth.
std::string ModelOnNamedUnit(const std::string& file, const std::string& kind, const char* sizeA, const char* used,
                             const char* dialogData, const char* named) {
    auto world = [](const char* size) {
        return std::string("unit<DPoint> World: Expr = \"gridset(Earth, point(") + size + ", " + size +
               ", Earth), point(0.0, 0.0, Earth), DPoint)\";";
    };
    return "unit<DPoint> Earth: Range = \"[{0, 0}, {100000, 100000})\";\n"
           "container A { " +
           world(sizeA) + " }\ncontainer B { " + world("5.0") + " }\nparameter<String> Named: Expr = \"'" + named +
           "'\";\n"
           "container Maps: Using = \"" +
           used + "\" { unit<SPoint> G: StorageName = \"" + file + "\", StorageType = \"" + kind +
           "\", StorageReadOnly = \"True\", DialogData = \"" + dialogData +
           "\" { attribute<Int32> GridData; } }\n"
           "attribute<Float64> X (Maps/G): Expr = \"Float64(pointcol(id(Maps/G))) * "
           "PointCol(GetProjectionFactor(Maps/G)) + PointCol(GetProjectionOffset(Maps/G))\";\n"
           "parameter<Float64> Answer: Expr = \"sum(X)\";\n"
           "parameter<String> Base: Expr = \"PropValue(GetProjectionBase(Maps/G), 'name')\";\n";
}

TEST(GridPlacementChange, ThePlaceFollowsTheUnitThatDialogDataNames) {
    ScriptModel::LoadSpatialOperators();
    TempFolder data;
    data.Write("g.asc", c_Grid);
    const char* const kinds[] = {"asc", "gdal.grid"};
    struct Change {
        const char* what;
        const char* dialogData;
        void (*make)(ScriptModel& model);
        const char* sizeA; // the cell size of A/World in a new session
        const char* used;  // what Maps uses there
        const char* named; // what Named gives there
    };
    const Change changes[] = {
        {"the rule of the named unit", "World",
         [](ScriptModel& model) {
             KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("A/World")),
                                  "gridset(Earth, point(3.0, 3.0, Earth), point(0.0, 0.0, Earth), DPoint)");
         },
         "3.0", "A", "A/World"},
        {"another unit of that name found", "World",
         [](ScriptModel& model) { KEL_TreeItem_AddNamespaceUsage(const_cast<KEL_TreeItem*>(model.Item("Maps")), "B"); },
         "2.0", "B", "A/World"},
        {"another name that the text's expression gives", "=Named",
         [](ScriptModel& model) { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Named")), "'/B/World'"); },
         "2.0", "A", "/B/World"},
    };
    for (const char* kind : kinds) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(kind) + ": " + change.what);
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(ModelOnNamedUnit(data / "g.asc", kind, "2.0", "A", change.dialogData, "A/World"));
            const std::string before = Observed(model);
            change.make(model);
            ASSERT_EQ(model.TakeErrors(), "");
            const std::string inSession = Observed(model);
            model.Close();

            TempFolder freshFolder;
            ScriptModel fresh(freshFolder);
            fresh.Load(
                ModelOnNamedUnit(data / "g.asc", kind, change.sizeA, change.used, change.dialogData, change.named));
            const std::string expected = Observed(fresh);
            EXPECT_EQ(inSession, expected) << "before the change: " << before;
            EXPECT_NE(before, expected) << "the change must show";
        }
    }
}

} // namespace
