// A loaded script saved as configuration, as script and as XML, and loaded again from what was saved: the second
// tree has the same items, properties and values as the first, and saving it gives the same text again.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

/// Every kind of item that a script declares: data blocks of each value type with quoted and undefined values,
/// properties with quotes in them, hidden items, a template with an instance, and a container of its own file.
const char* const c_Model = R"kel(
    unit<UInt32> Row: nrofrows = 3, Descr = "three \"rows\" of 'values'";
    attribute<Float64> Reals (Row): [1.5, null, -2];
    attribute<Float32> Floats (Row): [0.25, -1e3, null];
    attribute<Int8> Int8s (Row): [-127, 0, 127];
    attribute<Int16> Int16s (Row): [-32768, null, 32767];
    attribute<Int32> Int32s (Row): [-7, 0, null];
    attribute<Int64> Int64s (Row): [-70000, 1, null];
    attribute<UInt8> UInt8s (Row): [0, 200, 254];
    attribute<UInt16> UInt16s (Row): [65534, null, 1];
    attribute<UInt32> UInt32s (Row): [4000000000, null, 3];
    attribute<UInt64> UInt64s (Row): [5, 6, null];
    attribute<Bool> Flags (Row): [true, false, true];
    attribute<UInt2> Twos (Row): [0, 3, 2];
    attribute<UInt4> Fours (Row): [15, 0, 9];
    attribute<String> Names (Row): ['it''s', 'a"b', ''];
    attribute<DPoint> Places (Row): [{1, 2}, {3.5, -4}, {0, 0}];
    attribute<FPoint> FPlaces (Row): [{1.5, 2}, {3, -4}, null];
    attribute<IPoint> IPlaces (Row): [{-1, 2}, {3, 4}, {5, 6}];
    attribute<SPoint> SPlaces (Row): [{1, -2}, {3, 4}, {5, 6}];
    attribute<UPoint> UPlaces (Row): [{1, 2}, {3, 4}, {5, 6}];
    attribute<WPoint> WPlaces (Row): [{1, 2}, {3, 4}, {5, 6}];
    parameter<Int32> Count: [ -7 ];
    parameter<String> Title: ['one ''two'' "three"'];
    parameter<Int32> Doubled: Expr = "Count * Int32(2)", Label = "twice \"the\" first";
    attribute<Float64> Scaled (Row): Expr = "Reals * 10.0", Descr = "a\\tb";
    unit<UInt8> Zone: nrofrows = 2 {
        attribute<String> Name: ['north', 'south'];
        attribute<UInt32> Code: Expr = "UInt32(id(Zone)) + 10";
    }
    unit<SPoint> Grid: Range = "[{0, 0}, {2, 2})";
    attribute<UInt8> Cells (Grid): [1, 2, 3, 4];
    unit<Float64> Metre: Expr = "BaseUnit('m', Float64)";
    attribute<Metre> Distance (Row): [100, 30, 5];
    attribute<DPoint> Shape (Row, polygon);
    parameter<DPoint> Route (arc);
    container Shop: Using = "Secret" {
        parameter<UInt32> Basket: Expr = "Hidden * 2";
    }
    container Secret: IsHidden = "True" {
        parameter<UInt32> Hidden: Expr = "42";
    }
    container Scale: IsTemplate = "True" {
        attribute<Float64> Input (Row);
        parameter<Float64> Factor: Expr = "10.0";
        attribute<Float64> Result (Row): Expr = "Input * Factor";
    }
    container Halved: Expr = "Scale(Reals, 0.5)";
    #include <parts.kel>
)kel";

const char* const c_Parts = R"(container Parts {
    parameter<Float64> Share: [0.75];
    attribute<String> Labels (/Row): ['x', 'y''s', 'z'];
})";

/// A saved file without the comment lines and blank lines at its head, which each save takes over from the
/// file that it saves.
std::string WithoutHeader(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == '\n' || text.compare(at, 2, "//") == 0))
        at = std::min(text.find('\n', at), text.size() - 1) + 1;
    return text.substr(at);
}

/// The values of every data item below the root, each as the text that the data functions give, by path.
std::vector<std::string> AllTexts(ScriptModel& model) {
    std::vector<std::string> all;
    for (const std::string& path : model.AllPaths()) {
        const KEL_TreeItem* item = model.Item(path.c_str());
        if (path.starts_with("Scale") || path == "Shape" || path == "Route")
            continue;
        if (KEL_TreeItem_AsAbstrUnit(item)) {
            all.push_back(path + ": " + std::to_string(model.Count(path.c_str())) + " elements");
            continue;
        }
        if (!KEL_TreeItem_AsAbstrDataItem(item))
            continue;
        std::string line = path + ":";
        for (const std::string& text : model.Texts(path.c_str()))
            line += " " + text;
        all.push_back(line);
    }
    return all;
}

class ScriptSaveTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { folder.Write("cfg/main/parts.kel", c_Parts); }

    TempFolder folder;
};

TEST_P(ScriptSaveTest, ASavedModelLoadsAgainWithTheSameItemsAndValues) {
    const std::string ext = GetParam();
    ScriptModel model(folder);
    model.Load(c_Model);
    std::vector<std::string> paths = model.AllPaths();
    std::vector<std::string> texts = AllTexts(model);
    ASSERT_THAT(texts, testing::Contains("Names: it's a\"b "));
    ASSERT_THAT(texts, testing::Contains("Halved/Result: 0.75 null -1"));
    ASSERT_THAT(texts, testing::Contains("Parts/Labels: x y's z"));
    ASSERT_THAT(texts, testing::Contains("Shop/Basket: 84"));
    ASSERT_THAT(texts, testing::Contains("Grid: 4 elements"));
    ASSERT_THAT(texts, testing::Contains("Zone/Code: 10 11"));

    const std::string first = folder / ("saved/first." + ext);
    ASSERT_TRUE(model.Save(first));
    // The container of its own file is an include of the file that it came from, which is written to a folder
    // named after the saved file.
    EXPECT_THAT(folder.Read("saved/first." + ext), HasSubstr("parts.kel"));
    EXPECT_TRUE(folder.Exists("saved/first/parts.kel"));

    model.LoadFile(first);
    EXPECT_EQ(model.AllPaths(), paths);
    EXPECT_EQ(AllTexts(model), texts);
    EXPECT_TRUE(KEL_TreeItem_IsHidden(model.Item("Secret")));
    EXPECT_TRUE(KEL_TreeItem_IsTemplate(model.Item("Scale")));
    EXPECT_THAT(model.Failure("Halved/Result"), IsEmpty());
    // Sequences of points stay sequences: polygons and arcs, of an attribute and of a parameter.
    EXPECT_EQ(KEL_DataItem_GetValueComposition(KEL_TreeItem_AsAbstrDataItem(model.Item("Shape"))), KEL_VC_POLYGON);
    EXPECT_EQ(KEL_DataItem_GetValueComposition(KEL_TreeItem_AsAbstrDataItem(model.Item("Route"))), KEL_VC_SEQUENCE);

    // The loaded copy is saved as the same text, properties and quotes included.
    const std::string second = folder / ("saved/second." + ext);
    ASSERT_TRUE(model.Save(second));
    const std::pair<std::string, const char*> files[] = {{"." + ext, "Reals"}, {"/parts.kel", "Labels"}};
    for (const auto& [suffix, piece] : files) {
        std::string saved = WithoutHeader(folder.Read("saved/first" + suffix));
        EXPECT_THAT(saved, HasSubstr(piece)) << suffix;
        EXPECT_EQ(WithoutHeader(folder.Read("saved/second" + suffix)), saved) << suffix;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ScriptSaveTest, ::testing::Values("kel", "xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(ScriptSave, ADataBlockIsWrittenInOnePairOfBrackets) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 3;\n"
               "attribute<Float64> Reals (Row): [1.5, null, -2];\n"
               "attribute<String> Names (Row): ['it''s', 'a\"b', ''];");
    ASSERT_TRUE(model.Save(folder / "saved.kel"));
    std::string saved = folder.Read("saved.kel");
    EXPECT_THAT(saved, HasSubstr("[1.5, null, -2]"));
    EXPECT_THAT(saved, HasSubstr("['it''s', 'a\"b', '']"));
    EXPECT_THAT(saved, testing::Not(HasSubstr("[[")));
}

// A save that cannot put its script in place leaves nothing new behind: neither the copy of the configuration's
// folder nor the folder of its included files, and whatever stood there before stays.
TEST(ScriptSave, AFailedSaveLeavesNoFolderBesideTheTarget) {
    TempFolder folder;
    ScriptModel model(folder);
    folder.Write("cfg/main/extra.kel", "container Extra;\n");
    model.Load("unit<UInt32> Row: nrofrows = 3;\nattribute<Int32> Values (Row): [1, 2, 3];");
    // A folder under the target's name blocks the script from taking its place.
    folder.Write("out/saved.kel/keep.txt", "x");
    EXPECT_FALSE(model.Save(folder / "out/saved.kel"));
    model.TakeErrors();
    EXPECT_FALSE(std::filesystem::exists(folder / "out/saved")) << "a failed save left the copied folder";
    EXPECT_EQ(folder.Read("out/saved.kel/keep.txt"), "x");
    // An existing folder of that name is kept.
    folder.Write("out/saved/own.txt", "y");
    EXPECT_FALSE(model.Save(folder / "out/saved.kel"));
    model.TakeErrors();
    EXPECT_EQ(folder.Read("out/saved/own.txt"), "y");
    // Unblocked, the save copies the folder and writes the script.
    std::filesystem::remove_all(folder / "out/saved.kel");
    ASSERT_TRUE(model.Save(folder / "out/saved.kel")) << model.TakeErrors();
    EXPECT_TRUE(std::filesystem::exists(folder / "out/saved/extra.kel"));
}

// The words of a composition are case-sensitive in a heading, where `(Poly)` names a unit: a model whose unit Poly
// the program met before the word "poly" still saves its polygons and arcs in the words that read them again.
TEST(ScriptSave, CompositionsAreSavedInTheirOwnWordsBesideAUnitSpelledAlike) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Poly: nrofrows = 2;\n"
               "unit<UInt32> ARC: nrofrows = 2;\n"
               "attribute<DPoint> Shape (Poly, polygon);\n"
               "attribute<DPoint> Route (ARC, arc);");
    ASSERT_TRUE(model.Save(folder / "saved.kel"));
    ASSERT_TRUE(model.Save(folder / "saved.xml"));
    EXPECT_THAT(folder.Read("saved.kel"), HasSubstr("Shape(Poly,poly)"));
    for (const char* name : {"saved.kel", "saved.xml"}) {
        SCOPED_TRACE(name);
        model.LoadFile(folder / name);
        EXPECT_EQ(KEL_DataItem_GetValueComposition(KEL_TreeItem_AsAbstrDataItem(model.Item("Shape"))), 1u);
        EXPECT_EQ(KEL_DataItem_GetValueComposition(KEL_TreeItem_AsAbstrDataItem(model.Item("Route"))), 2u);
    }
}

TEST(ScriptSave, SavingAgainGivesTheSameTextWithItsLeadingComments) {
    TempFolder folder;
    folder.Write("own.kel",
                 "// A model of two rules.\n/* kept as it is */\n\n\ncontainer Root {\n"
                 "  parameter<Float64> A: Expr = \"1.5\";\n  parameter<Float64> B: Expr = \"A * 2.0\";\n}\n");
    ScriptModel model(folder);
    model.LoadFile(folder / "own.kel");
    std::string previous;
    for (const char* name : {"first.kel", "second.kel", "third.kel"}) {
        ASSERT_TRUE(model.Save(folder / name));
        std::string saved = folder.Read(name);
        EXPECT_TRUE(saved.starts_with("// A model of two rules.\n/* kept as it is */\n\ncontainer Root")) << saved;
        if (!previous.empty()) {
            EXPECT_EQ(saved, previous) << name;
        }
        previous = saved;
        model.LoadFile(folder / name);
        EXPECT_EQ(model.Values("B"), std::vector<double>{3.0}) << name;
    }
}

// A script without comments at its head is saved without any: the version line is only for an item that has no
// script of its own, so that a save does not put a line at the top of a file that did not have one.
TEST(ScriptSave, AScriptWithoutLeadingCommentsIsSavedWithoutAHeader) {
    TempFolder folder;
    folder.Write("plain.kel", "container Root {\n  parameter<Float64> A: Expr = \"1.5\";\n  #include <parts.kel>\n}\n");
    folder.Write("plain/parts.kel", "container Parts {\n  parameter<Float64> Share: [0.75];\n}\n");
    ScriptModel model(folder);
    model.LoadFile(folder / "plain.kel");
    ASSERT_TRUE(model.Save(folder / "saved.kel")) << model.TakeErrors();
    const std::string saved = folder.Read("saved.kel");
    EXPECT_TRUE(saved.starts_with("\ncontainer Root") || saved.starts_with("container Root")) << saved;
    const std::string included = folder.Read("saved/parts.kel");
    EXPECT_TRUE(included.starts_with("\ncontainer Parts") || included.starts_with("container Parts")) << included;
    model.LoadFile(folder / "saved.kel");
    EXPECT_EQ(model.Values("Parts/Share"), std::vector<double>{0.75});
}

/// Values at the edges of every value type, written as texts through the exported functions into the elements of
/// data blocks. Those of the integers and texts read back as the same texts; the floats are shown rounded.
struct EdgeValues {
    const char* path;
    std::vector<const char*> texts;
    bool shownAsWritten = true;
};

const char* const c_EdgeModel = R"kel(
    unit<UInt32> Row: nrofrows = 3;
    attribute<Int64> Int64s (Row): [1, 2, 3];
    attribute<UInt64> UInt64s (Row): [4294967296, 1, 2];
    attribute<Int32> Int32s (Row): [1, 2, 3];
    attribute<UInt32> UInt32s (Row): [1, 2, 3];
    attribute<Int16> Int16s (Row): [1, 2, 3];
    attribute<UInt16> UInt16s (Row): [1, 2, 3];
    attribute<Int8> Int8s (Row): [1, 2, 3];
    attribute<UInt8> UInt8s (Row): [1, 2, 3];
    attribute<Float64> Reals (Row): [1, 2, 3];
    attribute<Float32> Floats (Row): [1, 2, 3];
    attribute<Float64> Wholes (Row): [4294967295, 4294967296, 18446744073709551615];
    attribute<Float32> FloatWholes (Row): [4294967295, 1, 2];
    parameter<Float64> Whole: [4294967295];
    attribute<Bool> Flags (Row): [true, true, true];
    attribute<UInt2> Twos (Row): [0, 0, 0];
    attribute<UInt4> Fours (Row): [0, 0, 0];
    attribute<String> Names (Row): ['a', 'b', 'c'];
    attribute<DPoint> DPoints (Row): [{0, 0}, {0, 0}, {0, 0}];
    attribute<FPoint> FPoints (Row): [{0, 0}, {0, 0}, {0, 0}];
    attribute<IPoint> IPoints (Row): [{0, 0}, {0, 0}, {0, 0}];
    attribute<UPoint> UPoints (Row): [{0, 0}, {0, 0}, {0, 0}];
    attribute<SPoint> SPoints (Row): [{0, 0}, {0, 0}, {0, 0}];
    attribute<WPoint> WPoints (Row): [{0, 0}, {0, 0}, {0, 0}];
    unit<Int64> Big;
    attribute<Big> Bigs (Row): [-9000000000, 9000000000, 0];
    parameter<String> Title: ['title'];
    parameter<String> Blank: ['blank'];
    parameter<Bool> TitleIsDefined: Expr = "IsDefined(Title)";
    parameter<Bool> BlankIsDefined: Expr = "IsDefined(Blank)";
)kel";

const EdgeValues c_Edges[] = {
    {"Int64s", {"-9000000000", "9223372036854775807", "-9223372036854775808"}},
    {"UInt64s", {"4294967296", "18446744073709551614", "4294967295"}},
    {"Int32s", {"-2147483648", "2147483647", "-1"}},
    {"UInt32s", {"4294967294", "0", "65536"}},
    {"Int16s", {"-32768", "32767", "-1"}},
    {"UInt16s", {"65534", "0", "1"}},
    {"Int8s", {"-127", "127", "0"}},
    {"UInt8s", {"254", "0", "128"}},
    {"Bigs", {"-9223372036854775807", "9223372036854775806", "123456789012345678"}},
    {"Flags", {"False", "True", "False"}},
    {"Twos", {"3", "0", "2"}},
    {"Fours", {"15", "7", "0"}},
    {"Names", {"it's \"q\"", "tab\tand\nline", ""}},
    {"IPoints", {"{-2147483648, 2147483647}", "{1, -1}", "{0, 0}"}},
    {"UPoints", {"{4294967294, 0}", "{1, 2}", "{0, 0}"}},
    {"SPoints", {"{-32768, 32767}", "{1, -1}", "{0, 0}"}},
    {"WPoints", {"{65534, 0}", "{1, 2}", "{0, 0}"}},
    {"Reals", {"0.1", "-1.7976931348623157e+308", "5e-324"}, false},
    {"Floats", {"0.1", "3.4028234663852886e+38", "-1.1754944e-38"}, false},
    {"Wholes", {"4294967295", "-4294967296", "18446744073709551616"}, false},
    {"FloatWholes", {"4294967296", "16777216", "-16777216"}, false},
    {"DPoints", {"{-1.5, 1e+300}", "{0.1, -0.2}", "{5e-324, -9999}"}, false},
    {"FPoints", {"{0.1, -3.4028234663852886e+38}", "{1, 2}", "{-9999, 0.5}"}, false},
};

class EdgeValuesSaveTest : public ::testing::TestWithParam<const char*> {};

// Every value of every type that an element can hold is written as a text that the loader reads back whole:
// 64-bit integers with all their digits, a point with an undefined coordinate as a number, the undefined text as
// null and the empty text as ''.
TEST_P(EdgeValuesSaveTest, EveryValueOfEveryTypeSurvivesSaveAndLoad) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_EdgeModel);
    auto writable = [&](const char* path) {
        return const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(path)));
    };
    for (const EdgeValues& e : c_Edges)
        for (std::uint32_t i = 0; i != e.texts.size(); ++i)
            KEL_AnyDataItem_SetValueAsCharArray(writable(e.path), i, e.texts[i]);
    KEL_StringParam_SetValue(writable("Title"), nullptr);
    KEL_StringParam_SetValue(writable("Blank"), "");
    ASSERT_EQ(model.TakeErrors(), "");
    std::vector<std::vector<std::string>> shown;
    std::vector<std::vector<double>> numbers;
    for (const EdgeValues& e : c_Edges) {
        shown.push_back(model.Texts(e.path));
        if (e.shownAsWritten) {
            EXPECT_EQ(shown.back(), std::vector<std::string>(e.texts.begin(), e.texts.end())) << e.path;
        }
        numbers.push_back(std::string(e.path).ends_with("Points") ? std::vector<double>() : model.Values(e.path));
    }
    EXPECT_EQ(model.Values("Reals"), (std::vector<double>{0.1, -1.7976931348623157e+308, 5e-324}));
    EXPECT_EQ(model.Values("Floats")[1], double(std::numeric_limits<float>::max()));
    EXPECT_EQ(model.Texts("DPoints")[2].substr(model.Texts("DPoints")[2].size() - 6), " null}");
    // Whole numbers beyond 32 bits keep their value in the floating-point types, 4294967295 too.
    EXPECT_EQ(model.Values("Wholes"), (std::vector<double>{4294967295., -4294967296., 18446744073709551616.}));
    EXPECT_EQ(model.Values("FloatWholes"), (std::vector<double>{4294967296., 16777216., -16777216.}));
    auto expectKept = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(model.Values("Whole"), std::vector<double>{4294967295.});
        for (std::size_t k = 0; k != std::size(c_Edges); ++k) {
            const char* path = c_Edges[k].path;
            EXPECT_EQ(model.Texts(path), shown[k]) << path;
            if (!numbers[k].empty()) {
                EXPECT_EQ(model.Values(path), numbers[k]) << path;
            }
        }
        EXPECT_EQ(model.Values("TitleIsDefined"), std::vector<double>{0});
        EXPECT_EQ(model.Values("BlankIsDefined"), std::vector<double>{1});
        EXPECT_EQ(model.Texts("Blank"), std::vector<std::string>{""});
        EXPECT_EQ(model.TakeErrors(), "");
    };
    expectKept("as written");

    const std::string saved = folder / (std::string("saved.") + GetParam());
    ASSERT_TRUE(model.Save(saved));
    if (std::string(GetParam()) == "kel") {
        const std::string text = folder.Read("saved.kel");
        EXPECT_THAT(text, HasSubstr("[null]"));
        EXPECT_THAT(text, HasSubstr("[-9000000000,9223372036854775807,-9223372036854775808]"));
    }
    model.LoadFile(saved);
    expectKept("saved and loaded");
}

INSTANTIATE_TEST_SUITE_P(Formats, EdgeValuesSaveTest, ::testing::Values("kel", "xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class NonFiniteSaveTest : public ::testing::TestWithParam<const char*> {};

// A Float64 that is infinite or not a number is saved in words that the loader reads back as those values; the
// saved configuration did not load at all, its block holding a word where a number was expected.
TEST_P(NonFiniteSaveTest, InfinitiesAndNotANumberSurviveSaveAndLoad) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 4;\nattribute<Float64> Reals (Row): [1, 2, 3, 4];");
    const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 0.5};
    KEL_NumericAttr_SetValuesAsFloat64Array(
        const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Reals"))), 0, 4, values);
    ASSERT_EQ(model.TakeErrors(), "");
    const std::string saved = folder / (std::string("saved.") + GetParam());
    ASSERT_TRUE(model.Save(saved));
    model.LoadFile(saved);
    const std::vector<double> read = model.Values("Reals");
    ASSERT_EQ(read.size(), 4u) << model.TakeErrors();
    EXPECT_EQ(read[0], values[0]);
    EXPECT_EQ(read[1], values[1]);
    EXPECT_TRUE(std::isnan(read[2])) << read[2];
    EXPECT_EQ(read[3], 0.5);
    EXPECT_EQ(model.TakeErrors(), "");
}

// The same for Float32 values and for the coordinates of single-precision points and polygons, set as a client
// types them: the save wrote them in the same words, and the load read them as Float64 numbers that a Float32 cannot
// hold, so that they came back undefined.
TEST_P(NonFiniteSaveTest, SinglePrecisionInfinitiesAndNotANumberSurviveSaveAndLoad) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 3;\n"
               "attribute<Float32> Floats (Row);\n"
               "attribute<FPoint> Places (Row);\n"
               "attribute<FPoint> Shapes (Row, polygon);\n");
    const struct {
        const char* item;
        std::vector<std::string> texts;
    } cases[] = {
        {"Floats", {"INF", "-INF", "NAN"}},
        {"Places", {"{INF, -INF}", "{NAN, 1.5}", "{null, null}"}},
        {"Shapes", {"{2: {INF, 0} {1, NAN}}", "{1: {-INF, -INF}}", "{1: {2, 3}}"}},
    };
    for (const auto& c : cases) {
        auto* item = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(c.item)));
        for (std::uint32_t i = 0; i != c.texts.size(); ++i)
            KEL_AnyDataItem_SetValueAsCharArray(item, i, c.texts[i].c_str());
        EXPECT_EQ(model.Texts(c.item), c.texts) << c.item;
    }
    ASSERT_EQ(model.TakeErrors(), "");
    const std::string saved = folder / (std::string("saved.") + GetParam());
    ASSERT_TRUE(model.Save(saved)) << model.TakeErrors();
    model.LoadFile(saved);
    for (const auto& c : cases)
        EXPECT_EQ(model.Texts(c.item), c.texts) << c.item << "\n" << folder.Read(std::string("saved.") + GetParam());
    EXPECT_EQ(model.TakeErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, NonFiniteSaveTest, ::testing::Values("kel", "xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class PaletteSaveTest : public ::testing::TestWithParam<const char*> {};

// The values of a palette are saved as colours where a colour holds them, and as their numbers where it does not:
// a value above the 24 bits of a colour was written as the colour of its low bytes, so that 16777217 came back 1
// after the save and the load.
TEST_P(PaletteSaveTest, ValuesThatAColourCannotHoldSurviveSaveAndLoad) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 5;\n"
               "attribute<UInt32> Colours (Row): DialogType = \"Palette\", [0, 0, 0, 0, 0];\n");
    const std::vector<std::string> texts = {"197121", "16777215", "16777217", "4294967294", "null"};
    auto* item = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Colours")));
    for (std::uint32_t i = 0; i != texts.size(); ++i)
        KEL_AnyDataItem_SetValueAsCharArray(item, i, texts[i].c_str());
    ASSERT_EQ(model.Texts("Colours"), texts) << model.TakeErrors();
    const std::string name = std::string("saved.") + GetParam();
    ASSERT_TRUE(model.Save(folder / name)) << model.TakeErrors();
    const std::string saved = folder.Read(name);
    EXPECT_THAT(saved, HasSubstr("rgb(1,2,3),rgb(255,255,255),16777217,4294967294,null"));
    model.LoadFile(folder / name);
    EXPECT_EQ(model.Texts("Colours"), texts) << saved;
    EXPECT_EQ(model.TakeErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, PaletteSaveTest, ::testing::Values("kel", "xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A value that its item's type cannot hold is no 64-bit number: it is read as the type reads it.
TEST(ScriptSave, NumbersTooLargeForTheirItemsAreRefusedAsBefore) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 2;\n"
               "attribute<Int64> Wide (Row): [-9223372036854775808, 9223372036854775808];\n"
               "attribute<UInt64> Negative (Row): [-1, -0];\n");
    EXPECT_EQ(model.Texts("Wide"), (std::vector<std::string>{"-9223372036854775808", "null"}));
    EXPECT_EQ(model.Texts("Negative"), (std::vector<std::string>{"null", "0"}));
    // Digits beyond 32 bits for an item of a narrower type fail the load as they did.
    folder.Write("narrow.kel",
                 "container Root { unit<UInt32> Row: nrofrows = 1;\nattribute<UInt32> Narrow (Row): [4294967296]; }\n");
    const std::string file = folder / "narrow.kel";
    using Create = KEL_TreeItem* (*)(const char*);
    auto create = reinterpret_cast<Create>(dlsym(RTLD_DEFAULT, "KEL_CreateTreeFromConfiguration"));
    ASSERT_NE(create, nullptr);
    model.Close();
    EXPECT_EQ(create(file.c_str()), nullptr);
    EXPECT_THAT(model.TakeErrors(), HasSubstr("data values expected"));
}

} // namespace

// Values filled in over a domain without elements, or over one that lost its elements since, are saved as a block
// of no values, which loads again: the attribute reads as empty, where it failed for want of data once the save
// had left its values out.
TEST(ScriptSave, ValuesOverAnEmptyDomainSaveAndLoadAsAnEmptyBlock) {
    for (const char* format : {"kel", "xml"}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> None: nrofrows = 0;\n"
                   "attribute<Float64> Reals (None);\n"
                   "unit<UInt32> Counted: Expr = \"range(UInt32, 0, 0)\";\n"
                   "attribute<Int32> Ints (Counted);\n"
                   "unit<UInt32> Shrunk: nrofrows = 2;\n"
                   "attribute<UInt8> Bytes (Shrunk);\n"
                   "unit<UInt32> Two: nrofrows = 2;\n"
                   "attribute<Float64> Pair (Two);");
        model.Fill("Reals", {});
        model.Fill("Ints", {});
        model.Fill("Bytes", {1, 2});
        KEL_NumericUnit_SetRangeAsFloat64(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("Shrunk"))), 0, 0);
        model.Fill("Pair", {1.5, -2});
        ASSERT_EQ(model.TakeErrors(), "");
        const std::string name = std::string("saved.") + format;
        ASSERT_TRUE(model.Save(folder / name)) << model.TakeErrors();
        const std::string saved = folder.Read(name);
        EXPECT_THAT(saved, HasSubstr("1.5,-2"));
        model.LoadFile(folder / name);
        EXPECT_THAT(model.TakeErrors(), IsEmpty()) << saved;
        for (const char* empty : {"Reals", "Ints", "Bytes"}) {
            EXPECT_THAT(model.Values(empty), IsEmpty()) << empty;
            EXPECT_EQ(model.TakeErrors(), "") << empty << "\n" << saved;
        }
        EXPECT_EQ(model.Values("Pair"), (std::vector<double>{1.5, -2}));
        // Saved again, the model reads the same.
        ASSERT_TRUE(model.Save(folder / name)) << model.TakeErrors();
        model.LoadFile(folder / name);
        EXPECT_THAT(model.Values("Bytes"), IsEmpty());
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(model.Values("Pair"), (std::vector<double>{1.5, -2}));
    }
}

// A block of values disables the item's storage by itself. The save wrote that flag out as if the modeller had set
// it, so that the item of the saved script stayed without storage once its block gave way to a rule.
TEST(ScriptSave, TheStorageFlagThatADataBlockSetsIsNotWrittenAsTheModellers) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 2;\n"
               "attribute<Int32> Given (Row): [1, 2];\n"
               "attribute<Int32> Kept (Row): DisableStorage = \"True\", Expr = \"Given * Int32(2)\";\n");
    ASSERT_EQ(model.Values("Kept"), (std::vector<double>{2, 4}));
    const std::pair<const char*, const char*> files[] = {{"saved.kel", "DisableStorage"},
                                                         {"saved.xml", "<DisableStorage>"}};
    for (const auto& [name, property] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(model.Save(folder / name)) << model.TakeErrors();
        const std::string saved = folder.Read(name);
        const std::size_t first = saved.find(property);
        ASSERT_NE(first, std::string::npos) << saved;
        EXPECT_EQ(saved.find(property, first + 1), std::string::npos) << saved;
        EXPECT_LT(saved.find("Kept"), first) << saved;
        model.LoadFile(folder / name);
        EXPECT_EQ(model.Values("Kept"), (std::vector<double>{2, 4}));
        EXPECT_EQ(model.Values("Given"), (std::vector<double>{1, 2}));
    }
}

// The range that a unit's configuration gives disables no storage, so the flag on such a unit is the modeller's:
// the save left it out as if the range had set it, and the unit of the saved script had its storage again.
TEST(ScriptSave, TheStorageFlagOfAUnitWithARangeIsSaved) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Counted: nrofrows = 2, DisableStorage = \"True\";\n"
               "unit<UInt32> Ranged: Range = \"[1, 4)\", DisableStorage = \"True\";\n"
               "unit<UInt8> Small: nrofrows = 3;\n"
               "unit<UInt32> Made: Expr = \"range(UInt32, 0, 5)\", DisableStorage = \"True\";");
    const std::pair<const char*, const char*> expected[] = {
        {"Counted", "True"}, {"Ranged", "True"}, {"Small", "False"}, {"Made", "True"}};
    for (const char* file : {"saved.kel", "saved.xml"}) {
        SCOPED_TRACE(file);
        model.LoadFile(folder / "cfg/main.kel");
        ASSERT_TRUE(model.Save(folder / file)) << model.TakeErrors();
        model.LoadFile(folder / file);
        for (const auto& [path, flag] : expected)
            EXPECT_EQ(model.Property(path, "DisableStorage"), flag) << path;
        EXPECT_EQ(model.Count("Ranged"), 3u);
    }
}

// Point sequences that were filled in, or that a block gives, are saved as sequence values, "{2: {0, 0} {1, 2}}",
// which the loader reads back: the saved script failed to load at the first of them, so that the whole model was
// lost to the save. An empty sequence stays a defined one and an undefined one stays undefined.
TEST(ScriptSave, PointSequencesSaveAndLoadWithTheirPoints) {
    for (const char* format : {"kel", "xml"}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Row: nrofrows = 3;\n"
                   "attribute<DPoint> Shape (Row, polygon);\n"
                   "attribute<FPoint> Route (Row, arc);\n"
                   "attribute<DPoint> Given (Row, polygon): [{2: {0, 0} {1.5, -2}}, {0:}, null];\n"
                   "attribute<Bool> GivenDefined (Row): Expr = \"IsDefined(Given)\";\n"
                   "attribute<UInt32> Corners (Row): [4, 5, 6];");
        auto writable = [&](const char* path) {
            return const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(path)));
        };
        KEL_AnyDataItem_SetValueAsCharArray(writable("Shape"), 0, "{3: {0, 0} {1, 0} {0.25, 1e+300}}");
        KEL_AnyDataItem_SetValueAsCharArray(writable("Shape"), 2, "{1: {-5, 6}}");
        KEL_AnyDataItem_SetValueAsCharArray(writable("Route"), 1, "{2: {0.5, 0.25} {3, 4}}");
        ASSERT_EQ(model.TakeErrors(), "");
        const std::vector<std::string> shape = model.Texts("Shape"), route = model.Texts("Route");
        ASSERT_EQ(shape.front(), "{3: {0, 0} {1, 0} {0.25, 1E+300}}");
        ASSERT_EQ(route[1], "{2: {0.5, 0.25} {3, 4}}");
        const std::vector<std::string> given = {"{2: {0, 0} {1.5, -2}}", "{0:}", "{0:}"};
        EXPECT_EQ(model.Texts("Given"), given);
        EXPECT_EQ(model.Values("GivenDefined"), (std::vector<double>{1, 1, 0}));

        const std::string name = std::string("saved.") + format;
        ASSERT_TRUE(model.Save(folder / name)) << model.TakeErrors();
        const std::string saved = folder.Read(name);
        model.LoadFile(folder / name);
        ASSERT_EQ(model.TakeErrors(), "") << saved;
        EXPECT_EQ(model.Texts("Shape"), shape) << saved;
        EXPECT_EQ(model.Texts("Route"), route) << saved;
        EXPECT_EQ(model.Texts("Given"), given) << saved;
        EXPECT_EQ(model.Values("GivenDefined"), (std::vector<double>{1, 1, 0}));
        EXPECT_EQ(model.Values("Corners"), (std::vector<double>{4, 5, 6}));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A sequence value is refused in an item of single values, naming the element and the item's value type.
TEST(ScriptSave, ASequenceValueInAnItemOfSingleValuesIsRefused) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Row: nrofrows = 1;\n"
               "attribute<Int32> Single (Row): [{1: {0, 0}}];\n"
               "attribute<DPoint> Place (Row): [{1: {0, 0}}];");
    EXPECT_THAT(model.Failure("Single"), HasSubstr("element 0 holds a sequence of points, which an item of Int32"));
    EXPECT_THAT(model.Failure("Place"), HasSubstr("which an item of DPoint"));
}

// A namespace that is an ancestor of its item is searched before the parents, so it changes what a name finds; a
// save writes it like any other, and the script loaded again finds what the first one found.
TEST(ScriptSave, ANamespaceThatIsAnAncestorIsSavedAndStillComesBeforeTheParents) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container Outer {\n"
               "  container Near { parameter<Float64> V: Expr = \"1.0\"; }\n"
               "  container Mid {\n"
               "    container Near { parameter<Float64> V: Expr = \"2.0\"; }\n"
               "    container Far: Using = \"/Outer\" { parameter<Float64> P: Expr = \"Near/V\"; }\n"
               "    container Here: Using = \"/Outer;/Outer/Mid\" { parameter<Float64> P: Expr = \"Near/V\"; }\n"
               "  }\n"
               "}");
    ASSERT_EQ(model.Values("Outer/Mid/Far/P"), std::vector<double>{1.0});
    ASSERT_EQ(model.Values("Outer/Mid/Here/P"), std::vector<double>{2.0});
    for (const char* name : {"saved.kel", "saved.xml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(model.Save(folder / name)) << model.TakeErrors();
        model.LoadFile(folder / name);
        EXPECT_EQ(model.Values("Outer/Mid/Far/P"), std::vector<double>{1.0});
        EXPECT_EQ(model.Values("Outer/Mid/Here/P"), std::vector<double>{2.0});
    }
}

// A heading takes an argument that begins with the lower-case letters of "arc" or "poly" for that word. An attribute
// on a unit named so, made by a client or declared with a capital as `(Polygons)`, whose name keeps the spelling
// met first, was saved with the unit's name in its heading, and the saved script failed to load there; the name is
// now written with a capital, which finds the same unit.
TEST(ScriptSave, AttributesOnUnitsNamedLikeCompositionWordsSaveAndLoad) {
    TempFolder folder;
    ScriptModel model(folder);
    const char* const units[] = {"arcs", "arc", "polygons", "poly", "polyline"};
    std::string body;
    for (std::size_t i = 0; i != std::size(units); ++i)
        body += "unit<UInt32> " + std::string(units[i]) + ": nrofrows = " + std::to_string(i + 1) + ";\n";
    body += "parameter<Float64> Scale: [2.5];\n"
            "attribute<Float64> Declared (Polygons): Expr = \"Float64(id(polygons))\";";
    model.Load(body);
    const KEL_Unit* values = KEL_DataItem_GetValuesUnit(KEL_TreeItem_AsAbstrDataItem(model.Item("Scale")));
    auto* root = const_cast<KEL_TreeItem*>(model.Root());
    for (const char* unit : units) {
        const std::string name = std::string("On_") + unit;
        KEL_DataItem* item =
            KEL_CreateDataItem(root, name.c_str(), KEL_TreeItem_AsAbstrUnit(model.Item(unit)), values, KEL_VC_SINGLE);
        ASSERT_NE(item, nullptr) << model.TakeErrors();
        KEL_TreeItem_SetExpr(reinterpret_cast<KEL_TreeItem*>(item),
                             ("Float64(id(" + std::string(unit) + ")) * Scale").c_str());
    }
    for (const char* file : {"saved.kel", "saved.xml"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(model.Save(folder / file)) << model.TakeErrors();
        ScriptModel loaded(folder);
        loaded.LoadFile(folder / file);
        for (std::size_t i = 0; i != std::size(units); ++i) {
            const std::string name = std::string("On_") + units[i];
            std::vector<double> expected;
            for (std::size_t k = 0; k <= i; ++k)
                expected.push_back(2.5 * double(k));
            EXPECT_EQ(loaded.Values(name.c_str()), expected) << name << ": " << loaded.TakeErrors();
            EXPECT_EQ(KEL_DataItem_GetValueComposition(KEL_TreeItem_AsAbstrDataItem(loaded.Item(name.c_str()))),
                      KEL_VC_SINGLE);
        }
        EXPECT_EQ(loaded.Values("Declared"), (std::vector<double>{0, 1, 2}));
    }
}

// Names in Using that find nothing, or that climb above the root, fail the rules below them; the save of the whole
// configuration failed on them too, so that nothing of the model could be saved. They are now written as the script
// gave them, after the namespaces that were found, and read back with the same failure. The domain of an attribute
// that a client made below such a Using, which no name from there finds, is written by its full name.
TEST(ScriptSave, UsingNamesThatFindNothingAreSavedAsGiven) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("parameter<Float64> P: [1.5];\n"
               "unit<UInt32> D: nrofrows = 2;\n"
               "container Ok { parameter<Float64> Q: [2]; }\n"
               "container Missing: Using = \"Nowhere\" { parameter<Float64> R: Expr = \"P\"; }\n"
               "container Above: Using = \"..\" { parameter<Float64> R: Expr = \"P\"; }\n"
               "container After: Using = \"Ok;Gone\" { parameter<Float64> R: Expr = \"Q\"; }\n"
               "container Fine: Using = \"Ok\" { parameter<Float64> R: Expr = \"Q\"; }");
    EXPECT_THAT(model.Failure("Missing/R"), HasSubstr("Nowhere"));
    EXPECT_THAT(model.Failure("Above/R"), HasSubstr("above root"));
    EXPECT_EQ(model.Values("Fine/R"), std::vector<double>{2});
    const std::pair<const char*, const char*> expected[] = {
        {"Missing", "Nowhere"}, {"Above", ".."}, {"After", "Ok;Gone"}, {"Fine", "Ok"}};
    for (const char* file : {"first.kel", "first.xml"}) {
        SCOPED_TRACE(file);
        model.LoadFile(folder / "cfg/main.kel");
        // The rules that failed on the names have looked them up before the save.
        model.Failure("Missing/R");
        model.Failure("After/R");
        // An attribute that a client makes there names its domain by a name that the reader can follow.
        ASSERT_NE(KEL_CreateDataItem(const_cast<KEL_TreeItem*>(model.Item("Missing")), "Made",
                                     KEL_TreeItem_AsAbstrUnit(model.Item("D")),
                                     KEL_DataItem_GetValuesUnit(KEL_TreeItem_AsAbstrDataItem(model.Item("P"))),
                                     KEL_VC_SINGLE),
                  nullptr);
        ASSERT_TRUE(model.Save(folder / file)) << model.TakeErrors();
        EXPECT_THAT(folder.Read(file), HasSubstr("/D"));
        model.LoadFile(folder / file);
        EXPECT_NE(KEL_TreeItem_GetItem(model.Root(), "Missing/Made", nullptr), nullptr);
        for (const auto& [path, text] : expected)
            EXPECT_EQ(model.Property(path, "Using"), text) << path;
        EXPECT_THAT(model.Failure("Missing/R"), HasSubstr("Nowhere"));
        EXPECT_THAT(model.Failure("After/R"), HasSubstr("Gone"));
        EXPECT_EQ(model.Values("Fine/R"), std::vector<double>{2});
        const std::string again = std::string("again.") + (std::string(file).ends_with("kel") ? "kel" : "xml");
        ASSERT_TRUE(model.Save(folder / again)) << model.TakeErrors();
        EXPECT_EQ(WithoutHeader(folder.Read(again)), WithoutHeader(folder.Read(file)));
    }
}

// The root's own Using is looked up from the root: a name that none of its items holds went round from the root to
// itself until the stack ran out, so that its rules failed with a precondition and the save of the configuration
// failed too. The name now finds nothing, as it does in any other container, whose rules then fail saying so, and is
// saved as given.
TEST(ScriptSave, ARootWhoseUsingFindsNothingIsSaved) {
    TempFolder folder;
    folder.Write("cfg/main/config.ini", "[directories]\nCalcCacheDir=%projDir%/CalcCache\n");
    folder.Write("cfg/main.kel", "container Root: Using = \"Nowhere\" {\n"
                                 "  parameter<Float64> P: [1.5];\n"
                                 "  parameter<Float64> Q: Expr = \"P * 2.0\";\n"
                                 "}\n");
    ScriptModel model(folder);
    // Lookups from the root go through its namespaces, so the items are taken in their order.
    auto failureOfQ = [&model] {
        const KEL_TreeItem* q = KEL_TreeItem_GetNextItem(KEL_TreeItem_GetFirstSubItem(model.Root()));
        double value = 0;
        model.TakeErrors();
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(q), 0, 1, &value);
        return model.TakeErrors();
    };
    auto usingOfRoot = [&model] {
        KEL_IString* text = KEL_PropDef_GetValueAsIString(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Using"),
                                                          reinterpret_cast<const KEL_Object*>(model.Root()));
        std::string result = text && KEL_IString_AsCharPtr(text) ? KEL_IString_AsCharPtr(text) : "";
        KEL_IString_Release(text);
        return result;
    };
    for (const char* file : {"saved.kel", "saved.xml"}) {
        SCOPED_TRACE(file);
        model.LoadFile(folder / "cfg/main.kel");
        EXPECT_THAT(failureOfQ(), HasSubstr("Cannot find reference in Using = \"Nowhere\""));
        ASSERT_TRUE(model.Save(folder / file)) << model.TakeErrors();
        model.LoadFile(folder / file);
        EXPECT_EQ(usingOfRoot(), "Nowhere");
        EXPECT_STREQ(KEL_TreeItem_GetName(KEL_TreeItem_GetFirstSubItem(model.Root())), "P");
        EXPECT_THAT(failureOfQ(), HasSubstr("Nowhere"));
    }
}
