#include "syntax/api/ConfigLoad.h"
#include "core/api/Errors.h"
#include "syntax/ConfigLoader.h"
#include "tree/api/DataStore.h"
#include "tree/api/Tree.h"
#include "tree/reports/api/ConfigDump.h"

#include "ConfigLoadTestSupport.h"

#include "core/actors/UpdateMarker.h"
#include "core/objects/ValueClass.h"
#include "core/platform/FileSystem.h"
#include "core/text/CodePage.h"
#include "core/values/Shapes.h"
#include "syntax/DataBlockTask.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/units/AbstrUnit.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

using namespace kel;
using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

std::string Prop(const TreeItem* item, const char* name) {
    return std::string(item->GetDynamicClass()->FindPropDef(TokenID(name))->GetValueAsSharedStr(item).view());
}

const AbstrDataItem* Data(TreeItem* item) {
    EXPECT_TRUE(item && item->IsDataItem());
    return static_cast<const AbstrDataItem*>(item);
}

class ConfigLoadTest : public ::testing::Test {
protected:
    LoadServices services;
    TablePropertyAccess storageProps;
    ScriptFolder folder;
};

TEST_F(ConfigLoadTest, BuildsTheTreeOfAScriptFile) {
    std::string file =
        folder.Write("ldLand.kel", "container ldLand\n"
                                   "{\n"
                                   "\tunit<UInt32> Regions: nrofrows = 3\n"
                                   "\t{\n"
                                   "\t\tattribute<String> Name: ['a', 'b', /* c */ 'c'];\n"
                                   "\t}\n"
                                   "\tparameter<Float32> Rate: Descr = 'growth', Label = 'rate';\n"
                                   "\tentity Zones;\n"
                                   "\tattribute<Float32> Area (Regions);\n"
                                   "\tattribute<DPoint> Shape (Regions, polygon);\n"
                                   "\tparameter<UInt8> Count (void);\n"
                                   "\tcontainer Sub: using = Regions, storage = ldStoreKind('data/x.fss');\n"
                                   "}\n");
    LoadedTree tree{CreateTreeFromConfiguration(file.c_str())};
    ASSERT_TRUE(tree.root);
    EXPECT_STREQ(tree->GetName(), "ldLand");
    EXPECT_EQ(Prop(tree.root, "ConfigStore"), "ldLand.kel");
    ASSERT_TRUE(SessionData::Curr());
    EXPECT_EQ(SessionData::Curr()->GetRoot(), tree.root);
    EXPECT_EQ(SessionData::Curr()->GetConfigFolder(), SharedStr(folder.Path().c_str()));
    EXPECT_EQ(SessionData::Curr()->GetConfigName(), SharedStr("ldLand"));

    auto* regions = tree.Item("Regions");
    ASSERT_TRUE(regions && regions->IsUnit());
    auto* unit = static_cast<AbstrUnit*>(regions);
    EXPECT_STREQ(unit->GetValueType()->GetName(), "UInt32");
    double lower = -1, upper = -1;
    unit->GetRangeAsFloat64(&lower, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 3);

    const AbstrDataItem* name = Data(tree.Item("Regions/Name"));
    EXPECT_EQ(name->GetDomainUnitName(), TokenID("."));
    EXPECT_EQ(name->GetValuesUnitName(), TokenID("String"));
    EXPECT_EQ(name->GetValueComposition(), VC_Single);
    EXPECT_STREQ(name->GetSignature().c_str(), "attribute<String>");
    // The block's text is kept for its calculation, and the item reads from no storage.
    ASSERT_TRUE(name->HasCalculator());
    const AbstrCalculator* block = name->GetCalculator();
    ASSERT_TRUE(block->IsDataBlockTask());
    EXPECT_EQ(block->GetExprText(), SharedStr("['a', 'b', /* c */ 'c']"));
    EXPECT_EQ(static_cast<const DataBlockTask*>(block)->GetValueCount(), 3u);
    EXPECT_TRUE(name->GetTSF(TSF_StorageDisabled));

    const AbstrDataItem* rate = Data(tree.Item("Rate"));
    EXPECT_EQ(rate->GetDomainUnitName(), TokenID("void"));
    EXPECT_EQ(rate->GetValuesUnitName(), TokenID("Float32"));
    EXPECT_TRUE(rate->HasVoidDomainGuarantee());
    EXPECT_STREQ(rate->GetSignature().c_str(), "parameter<Float32>");
    EXPECT_EQ(Prop(rate, "Descr"), "growth");
    EXPECT_EQ(Prop(rate, "Label"), "rate");

    auto* zones = tree.Item("Zones");
    ASSERT_TRUE(zones && zones->IsUnit());
    EXPECT_STREQ(static_cast<AbstrUnit*>(zones)->GetValueType()->GetName(), "UInt32");
    EXPECT_EQ(Data(tree.Item("Area"))->GetDomainUnitName(), TokenID("Regions"));
    EXPECT_EQ(Data(tree.Item("Area"))->GetAbstrDomainUnit(), regions);
    EXPECT_EQ(Data(tree.Item("Shape"))->GetValueComposition(), VC_Polygon);
    EXPECT_TRUE(Data(tree.Item("Count"))->HasVoidDomainGuarantee());

    TreeItem* sub = tree.Item("Sub");
    EXPECT_EQ(sub->GetDynamicClass(), TreeItem::GetStaticClass());
    EXPECT_EQ(Prop(sub, "StorageName"), "data/x.fss");
    EXPECT_EQ(Prop(sub, "StorageType"), "ldStoreKind");
    ASSERT_GT(sub->GetNrNamespaceUsages(), 0u);
    EXPECT_EQ(sub->GetNamespaceUsage(sub->GetNrNamespaceUsages() - 1), regions);

    // Each item's place is that of its keyword, tabs counted to the next stop of four.
    ASSERT_TRUE(name->GetLocation());
    EXPECT_EQ(name->GetLocation()->GetFileName(), SharedStr("ldLand.kel"));
    EXPECT_EQ(name->GetLocation()->GetLineNr(), 5u);
    EXPECT_EQ(name->GetLocation()->GetColNr(), 9u);
    EXPECT_EQ(tree->GetLocation()->GetLineNr(), 1u);
    EXPECT_EQ(tree->GetLocation()->GetColNr(), 1u);
}

TEST_F(ConfigLoadTest, RefusesWhatTheItemKindsDoNotAllow) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"unit<UInt32> ldU;", "root of configuration tree must be a container"},
        {"container ldR { container ldDupe; container LDDUPE; }", "SubItem 'ldDupe' is already defined"},
        {"container ldR { container a (poly); }", "Illegal ValueComposition at container definition"},
        {"container ldR { container a (D); }", "Illegal domain-unit at container definition"},
        {"container ldR { unit<UInt32> u (D); }", "Illegal domain-unit at unit definition"},
        {"container ldR { unit<UInt32> u (arc); }", "Units with non-singular ValueComposition are now obsolete"},
        {"container ldR { unit<FPolygon> u; }", "Illegal composite type at unit definition"},
        {"container ldR { unit<Nonsense> u; }", "Unknown ValueType"},
        {"container ldR { parameter<Float32> p (Regions); }", "Illegal domain-unit at parameter definition"},
        {"container ldR: Nonsense = 'x';", "Unknown property 'Nonsense'"},
        {"container ldR: nrofrows = 10;", "cannot be casted to type AbstrUnit"},
        {"container ldR { unit<FPoint> u: nrofrows = 10; }",
         "DoUnitRangeProp: the provided range is incompatible with the ValueType FPoint of this unit"},
        {"container ldR { unit<Bool> u: nrofrows = 10; }",
         "DoUnitRangeProp: this unit does not allow range assignment because its ValueType is Bool"},
        {"container ldR { unit<UInt4> u: nrofrows = 10; }",
         "DoUnitRangeProp: this unit does not allow range assignment because its ValueType is UInt4"},
        {"container ldR { unit<UInt2> u: nrofrows = 4; }",
         "DoUnitRangeProp: this unit does not allow range assignment because its ValueType is UInt2"},
        // A count whose end the value type cannot hold fails rather than giving fewer rows.
        {"container ldR { unit<UInt8> u: nrofrows = 300; }",
         "DoUnitRangeProp: nrofrows = 300 exceeds the 256 rows that a unit of ValueType UInt8 can count"},
        {"container ldR { unit<UInt8> u: nrofrows = 257; }", "nrofrows = 257 exceeds the 256 rows"},
        {"container ldR { unit<Int8> u: nrofrows = 200; }", "nrofrows = 200 exceeds the 127 rows"},
        {"container ldR { unit<UInt16> u: nrofrows = 65537; }", "nrofrows = 65537 exceeds the 65536 rows"},
        // 4294967295 is a count here, not the undefined value of a UInt32 that it is in a data block: read as
        // -9999, it gave a UInt8 unit of 255 rows and an Int32 unit the range [-9999, 0).
        {"container ldR { unit<UInt8> u: nrofrows = 4294967295; }", "nrofrows = 4294967295 exceeds the 256 rows"},
        {"container ldR { unit<UInt16> u: nrofrows = 4294967295; }", "nrofrows = 4294967295 exceeds the 65536 rows"},
        {"container ldR { unit<Int32> u: nrofrows = 4294967295; }",
         "nrofrows = 4294967295 exceeds the 2147483647 rows"},
        // So does a grid corner whose coordinate the type cannot hold, which gave an empty grid.
        {"container ldR { unit<SPoint> g: Range = \"[{0, 0}, {2, 40000})\"; }",
         "Range bound 40000 lies outside the values of Int16"},
        {"container ldR: [1, 2];", "DataBlockAssignment: assignee must be a DataItem"},
        // The refusal of a unit named after a value type shows the name as the script spells it.
        {"container ldR { unit<Float64> float64; }",
         "Cannot create a Unit<Float64> with the name 'float64', since this name indicates a basic type"},
        {"container ldR {\n  container a;\n  container b\n}", "item terminator ';' expected after item definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error = ErrorOf([&] { LoadedTree{CreateTreeFromString(c.script)}; });
        EXPECT_THAT(error, HasSubstr(c.message));
        EXPECT_THAT(error, StartsWith("ConfigParse Error: "));
        EXPECT_THAT(error, HasSubstr("FromString("));
        EXPECT_EQ(SessionData::Curr(), nullptr);
    }
}

TEST_F(ConfigLoadTest, NrOfRowsUpToTheLargestValueOfTheTypeAreCounted) {
    // Bytes and 16-bit numbers count every value of their type, one more than their largest value.
    LoadedTree tree{CreateTreeFromString("container ldRows { unit<UInt8> ldU8: nrofrows = 255; "
                                         "unit<Int8> ldI8: nrofrows = 127; unit<UInt16> ldU16: nrofrows = 65535; "
                                         "unit<UInt8> ldAll8: nrofrows = 256; unit<UInt16> ldAll16: nrofrows = 65536; "
                                         "unit<UInt8> ldText8: Range = \"[0, 256)\"; }")};
    ASSERT_TRUE(tree.root);
    EXPECT_EQ(static_cast<AbstrUnit*>(tree.Item("ldU8"))->GetCount(), 255u);
    EXPECT_EQ(static_cast<AbstrUnit*>(tree.Item("ldAll8"))->GetCount(), 256u);
    EXPECT_EQ(static_cast<AbstrUnit*>(tree.Item("ldAll16"))->GetCount(), 65536u);
    EXPECT_EQ(static_cast<AbstrUnit*>(tree.Item("ldText8"))->GetCount(), 256u);
    double lower = -1, upper = -1;
    static_cast<AbstrUnit*>(tree.Item("ldI8"))->GetRangeAsFloat64(&lower, &upper);
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 127.0);
    EXPECT_EQ(static_cast<AbstrUnit*>(tree.Item("ldU16"))->GetCount(), 65535u);
}

TEST_F(ConfigLoadTest, NrOfRowsOfTheLargestUInt32IsACountForEveryTypeThatHoldsIt) {
    // The number that a data block reads as the undefined UInt32 gave the units ranges that end in -9999: an empty
    // range from -9999 to 0, or the undefined upper bound of a UInt64.
    LoadedTree tree{CreateTreeFromString("container ldTop { unit<UInt32> ldTopU32: nrofrows = 4294967295; "
                                         "unit<UInt64> ldTopU64: nrofrows = 4294967295; "
                                         "unit<Int64> ldTopI64: nrofrows = 4294967295; "
                                         "unit<Float64> ldTopF64: nrofrows = 4294967295; }")};
    ASSERT_TRUE(tree.root);
    for (const char* name : {"ldTopU32", "ldTopU64", "ldTopI64", "ldTopF64"}) {
        SCOPED_TRACE(name);
        double lower = -1, upper = -1;
        static_cast<AbstrUnit*>(tree.Item(name))->GetRangeAsFloat64(&lower, &upper);
        EXPECT_EQ(lower, 0.0);
        EXPECT_EQ(upper, 4294967295.0);
    }
}

TEST_F(ConfigLoadTest, APolygonOfAValueTypeWithoutSequencesHasNoDataItemClass) {
    LoadedTree tree{CreateTreeFromString(
        "container ldSeqR { unit<UInt32> ldSeqD: nrofrows = 2; attribute<UInt32> ldSeqA (poly, ldSeqD); }")};
    ASSERT_TRUE(tree.root);
    auto* attribute = static_cast<AbstrDataItem*>(tree.Item("ldSeqA"));
    ASSERT_TRUE(attribute);
    EXPECT_THAT(ErrorOf([&] { attribute->GetDataObj(); }),
                HasSubstr("Cannot find DataItemClass for ValuesType UInt32"));
}

TEST_F(ConfigLoadTest, ReportsFileLineColumnAndCaret) {
    std::string file = folder.Write("part.kel", "container ldPart\n{\n    container a\n}\n");
    std::string error = ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(file.c_str())}; });
    std::string fullPath = folder.Path() + "/part.kel";
    EXPECT_THAT(error, StartsWith("ConfigParse Error: item terminator ';' expected after item definition\n\n" +
                                  fullPath + "(4,1) at\n}\n^\n"));
    // The same from a string names no file.
    error = ErrorOf([&] { LoadedTree{CreateTreeFromString("container ldPart\n{\n    container a;\n    x }")}; });
    EXPECT_THAT(error, HasSubstr("expected\nFromString(4,5) at\n    x }\n    ^"));
}

// A number in a data block that no double holds fails the load where it stands and says so; it was read as its
// leading digits, and the text after them was refused instead.
TEST_F(ConfigLoadTest, ANumberOutOfRangeIsRefusedAsSuch) {
    const std::string line = "    attribute<Float64> a (U): [1e400, 2];";
    const std::string file =
        folder.Write("ldRange.kel", "container ldHuge {\n    unit<UInt32> U: nrofrows = 2;\n" + line + "\n}\n");
    EXPECT_THAT(ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(file.c_str())}; }),
                StartsWith("ConfigParse Error: the number 1e400 is out of range for Float64\n\n" + file +
                           "(3,32) at\n" + line + "\n" + std::string(31, ' ') + "^\n"));
}

// A range text that does not follow its form, "[" lower ", " upper ")" with points as "{" first ", " second "}", is
// refused where it goes wrong inside the quotes, not after them; where the quotes do not hold the text as it stands
// (an escape), at the opening quote. A range in that form loads.
TEST_F(ConfigLoadTest, AWrongRangeIsReportedWhereItsTextGoesWrong) {
    struct Case {
        const char* type;
        const char* literal; // as the script writes it
        const char* error;   // empty: loads
        int place;           // where the caret stands, counted in characters of the literal from its opening quote
    };
    const Case cases[] = {
        {"SPoint", "\"[{0, 0}, {3, 4})\"", "", 0},
        {"SPoint", "\"[{0,0},{3,4})\"", "FormattedInpStream expected ' ' but got '0'", 5},
        {"SPoint", "\"[{0, 0},{3, 4})\"", "FormattedInpStream expected ' ' but got '{'", 9},
        {"DPoint", "\"[{0, 0}, {3 4})\"", "FormattedInpStream expected ',' but got '4'", 13},
        {"UInt32", "\"[0,5)\"", "FormattedInpStream expected ' ' but got '5'", 4},
        {"UInt32", "'[0, 5'", "FormattedInpStream expected ')' but got the end of the input", 6},
        {"UInt32", "\"[0,\" \"5)\"", "FormattedInpStream expected ' ' but got '5'", 0},
        // the character found is quoted whole, so that the message is valid UTF-8
        {"UInt32", "\"[0,\xC3\xA9)\"", "FormattedInpStream expected ' ' but got '\xC3\xA9'", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        const std::string prefix = std::string("  unit<") + c.type + "> rangeUnit: Range = ";
        const std::string line = prefix + c.literal + ";";
        const std::string file = folder.Write("ldRange.kel", "container ldRange {\n" + line + "\n}\n");
        const std::string error = ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(file.c_str())}; });
        if (!*c.error) {
            EXPECT_EQ(error, "");
            continue;
        }
        const std::size_t column = prefix.size() + std::size_t(c.place) + 1;
        EXPECT_THAT(error,
                    StartsWith(std::string("ConfigParse Error: ") + c.error + "\n\n" + file + "(2," +
                               std::to_string(column) + ") at\n" + line + "\n" + std::string(column - 1, ' ') + "^\n"));
    }
}

TEST_F(ConfigLoadTest, AByteOrderMarkBeforeTheScriptIsPassedOver) {
    std::string file = folder.Write("ldMarked.kel", "\xEF\xBB\xBF"
                                                    "container ldMarked { parameter<UInt32> p: [7]; }\n");
    LoadedTree tree{CreateTreeFromConfiguration(file.c_str())};
    ASSERT_TRUE(tree.root);
    EXPECT_STREQ(tree->GetName(), "ldMarked");
    EXPECT_TRUE(tree->GetConstSubTreeItemByID(TokenID("p")));
    // A fault on the first line is placed where the editor shows it, after the mark.
    file = folder.Write("ldMarkedWrong.kel", "\xEF\xBB\xBF"
                                             "contaner ldMarkedWrong;\n");
    EXPECT_THAT(ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(file.c_str())}; }),
                HasSubstr("ldMarkedWrong.kel(1,1)"));
}

TEST_F(ConfigLoadTest, AParseErrorLeavesNoItemBehind) {
    folder.Write("ldGone.kel", "container ldGone { attribute<UInt32> a; container b { #include <kept.xml>\n"
                               "attribute<UInt32> d: Wrong = 'x'; } }");
    folder.Write("ldGone/kept.xml", "<?xml version=\"1.0\"?>\n<TreeItem name=\"ldKept\"/>");
    std::string error =
        ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldGone.kel").c_str())}; });
    EXPECT_THAT(error, HasSubstr("Unknown property 'Wrong'"));
    // The items made so far, also the one that the XML file made, go with the error; the leak check of the
    // sanitizer build sees any that stays.
}

TEST_F(ConfigLoadTest, ATextWithoutDefinitionFailsAndReleasesTheSession) {
    EXPECT_THAT(ErrorOf([] { CreateTreeFromString("  // nothing here\n"); }),
                HasSubstr("item definition expected, but the text holds none\nFromString(2,1)"));
    EXPECT_THAT(ErrorOf([] { CreateTreeFromString(""); }), HasSubstr("FromString(1,1)"));
    EXPECT_EQ(SessionData::Curr(), nullptr);
    // A text is one statement: what follows it is refused where it begins, rather than left unread; blanks and
    // comments may follow.
    EXPECT_THAT(ErrorOf([] { CreateTreeFromString("container ldFirst;\n container ldSecond { nonsense"); }),
                HasSubstr("end of the configuration expected: it holds one item definition, and the text after its "
                          "end would not be read\nFromString(2,2)"));
    EXPECT_EQ(SessionData::Curr(), nullptr);
    LoadedTree tree{CreateTreeFromString("container ldFirst { container a; } // done\n\n")};
    ASSERT_TRUE(tree.root);
    EXPECT_STREQ(tree->GetName(), "ldFirst");
    EXPECT_EQ(SessionData::Curr()->GetRoot(), tree.root);
}

TEST_F(ConfigLoadTest, ItemsAfterARootClosedTooEarlyFailTheLoadAlsoInAnIncludedFile) {
    // The '}' after A closes the root; B would be lost without a word.
    folder.Write("ldEarly.kel", "container ldEarly {\n  container A;\n}\n  container B;\n}\n");
    std::string error =
        ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldEarly.kel").c_str())}; });
    EXPECT_THAT(error, HasSubstr("end of the configuration expected"));
    EXPECT_THAT(error, HasSubstr("ldEarly.kel(4,3)"));
    EXPECT_EQ(SessionData::Curr(), nullptr);

    folder.Write("ldEarlyInc.kel", "container ldEarlyInc { #include <part.kel> }");
    folder.Write("ldEarlyInc/part.kel", "container part;\ncontainer more;\n");
    error = ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldEarlyInc.kel").c_str())}; });
    EXPECT_THAT(error, HasSubstr("end of the configuration expected"));
    EXPECT_THAT(error, HasSubstr("ldEarlyInc/part.kel(2,1)"));
}

TEST_F(ConfigLoadTest, IncludesFromTheFolderNamedAfterTheIncludingFile) {
    folder.Write("ldMain.kel", "container ldMain {\n  #include <zones.kel>\n  #include <other.XML>\n}");
    folder.Write("ldMain/zones.kel", "container zones { #include<x/y.kel> }");
    folder.Write("ldMain/zones/x/y.kel", "unit<UInt32> y;");
    folder.Write("ldMain/other.XML", "<?xml version=\"1.0\"?>\n<TreeItem name=\"ldFromXml\"/>");
    // Backslashes are folder separators.
    std::string name = folder.Path() + "\\ldMain.kel";
    LoadedTree tree{CreateTreeFromConfiguration(name.c_str())};
    ASSERT_TRUE(tree.root);
    TreeItem* y = tree.Item("zones/y");
    ASSERT_TRUE(y && y->IsUnit());
    EXPECT_EQ(y->GetLocation()->GetFileName(), SharedStr("ldMain/zones/x/y.kel"));
    EXPECT_EQ(Prop(tree.Item("zones"), "ConfigStore"), "zones.kel");
    EXPECT_EQ(Prop(y, "ConfigStore"), "x/y.kel");
    ASSERT_TRUE(tree.Item("ldFromXml"));
    EXPECT_EQ(Prop(tree.Item("ldFromXml"), "ConfigStore"), "other.XML");
}

TEST_F(ConfigLoadTest, RefusesRecursiveInclusionAlsoThroughOtherSpellings) {
    folder.Write("ldRec.kel", "container ldRec { #include <a.kel> }");
    folder.Write("ldRec/a.kel", "container a { #include <b.kel> }");
    folder.Write("ldRec/a/b.kel", "container b { #include <../../../ldRec.kel> }");
    std::string error =
        ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldRec.kel").c_str())}; });
    EXPECT_THAT(error, HasSubstr("recursive inclusion of configuration file ldRec/a/b/../../../ldRec.kel"));

    // The same file twice, one after the other, is no recursion.
    folder.Write("ldTwice.kel",
                 "container ldTwice { container p { #include <c.kel> } container q { #include <c.kel> } }");
    folder.Write("ldTwice/c.kel", "container c;");
    LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldTwice.kel").c_str())};
    ASSERT_TRUE(tree.root);
    EXPECT_TRUE(tree.Item("p/c") && tree.Item("q/c"));
}

TEST_F(ConfigLoadTest, NestsTheErrorsOfIncludedFilesInnermostFirst) {
    folder.Write("ldOuter.kel", "container ldOuter\n{\n  #include <inner.kel>\n  container after;\n}");
    folder.Write("ldOuter/inner.kel", "container inner\n{\n  unit<UInt32> u: nrofrows = x;\n}");
    std::string error =
        ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldOuter.kel").c_str())}; });
    std::size_t inner = error.find(folder.Path() + "/ldOuter/inner.kel(3,");
    std::size_t outer = error.find(folder.Path() + "/ldOuter.kel(3,23)");
    EXPECT_NE(inner, std::string::npos) << error;
    EXPECT_NE(outer, std::string::npos) << error;
    EXPECT_LT(inner, outer);
    // One blank line between the places; the context section follows every file's place, once.
    EXPECT_THAT(error, HasSubstr("^\n\n" + folder.Path() + "/ldOuter.kel(3,23) at")) << error;
    std::size_t context = error.find("# Context description");
    EXPECT_LT(outer, context) << error;
    EXPECT_EQ(error.find("# Context description", context + 1), std::string::npos) << error;

    error = ErrorOf([&] {
        folder.Write("ldMissing.kel", "container ldMissing { #include <nothere.kel> }");
        LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldMissing.kel").c_str())};
    });
    EXPECT_THAT(error, HasSubstr("File Open Error: Cannot open configuration file ldMissing/nothere.kel.\nNote that "
                                 "#include statements are relative from the subdir that accompanies the referent"));
    EXPECT_EQ(SessionData::Curr(), nullptr);

    folder.Write("ldEmptyInc.kel", "container ldEmptyInc { #include <empty.kel> }");
    folder.Write("ldEmptyInc/empty.kel", "// no definition\n");
    error = ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldEmptyInc.kel").c_str())}; });
    EXPECT_THAT(error, HasSubstr("item definition expected, but the text holds none\n\n"));
    EXPECT_THAT(error, HasSubstr("ldEmptyInc/empty.kel(2,1)"));
    EXPECT_THAT(error, HasSubstr("ldEmptyInc.kel(1,44)"));
}

TEST_F(ConfigLoadTest, LoadsTheDesktopsBesideTheMainFile) {
    folder.Write("ldDesk.kel", "container ldDesk { #include <part.kel> }");
    folder.Write("ldDesk/part.kel", "container part;");
    folder.Write("ldDesk/part/Desktops.kel", "container Desktops;");
    folder.Write("ldDesk/Desktops.kel", "container Desktops;");
    folder.Write("ldDesk/DesktopTemplates.kel", "container DesktopTemplates;");
    folder.Write("ldDesk/DesktopRoot.kel", "container DesktopRoot;");
    {
        // Desktops.kel, then DesktopTemplates.kel, and the DesktopRoot.kel that the client writes beside them; an
        // included file loads none.
        LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldDesk.kel").c_str())};
        ASSERT_TRUE(tree.root);
        EXPECT_TRUE(tree.Item("Desktops") && tree.Item("DesktopTemplates"));
        EXPECT_TRUE(tree.Item("DesktopRoot"));
        EXPECT_FALSE(tree.Item("part/Desktops"));
    }
    folder.Write("ldDesk2.kel", "container ldDesk2;");
    folder.Write("ldDesk2/DesktopRoot.kel", "container DesktopRoot;");
    {
        LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldDesk2.kel").c_str())};
        EXPECT_TRUE(tree.Item("DesktopRoot"));
    }
    folder.Write("ldDesk3.kel", "container ldDesk3 { container DesktopRoot; }");
    folder.Write("ldDesk3/Desktops.kel", "container Desktops;");
    {
        LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldDesk3.kel").c_str())};
        EXPECT_FALSE(tree.Item("Desktops"));
    }
}

TEST_F(ConfigLoadTest, ANameWithoutFolderIsReadFromTheCurrentFolder) {
    folder.Write("ldHere.kel", "container ldHere { #include <part.kel> }");
    folder.Write("ldHere/part.kel", "container part;");
    SharedStr previous = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(folder.Path().c_str()));
    {
        LoadedTree tree{CreateTreeFromConfiguration("ldHere.kel")};
        ASSERT_TRUE(tree.root);
        EXPECT_TRUE(tree.Item("part"));
        EXPECT_EQ(tree.Item("part")->GetLocation()->GetFileName(), SharedStr("ldHere/part.kel"));
        EXPECT_EQ(SessionData::Curr()->GetConfigName(), SharedStr("ldHere"));
    }
    EXPECT_TRUE(SetCurrentDir(previous.c_str()));
}

TEST_F(ConfigLoadTest, ReadsThePointOrderFromTheConfigIni) {
    folder.Write("ldPoints.kel", "container ldPoints;");
    // The config.ini lies in the folder that accompanies the configuration.
    folder.Write("ldPoints/config.ini", "[general]\nConfigPointColRow=1\n");
    {
        LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldPoints.kel").c_str())};
        EXPECT_TRUE(g_cfgColFirst);
    }
    folder.Write("ldPoints/config.ini", "[general]\nConfigPointColRow=0\n");
    {
        LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldPoints.kel").c_str())};
        EXPECT_FALSE(g_cfgColFirst);
    }
}

// A unit counted by its rows in the script has its range from the start: its state says so without an update,
// while a unit that a rule makes waits for its calculation.
TEST_F(ConfigLoadTest, AUnitWhoseRangeStandsInTheScriptIsReadyFromTheStart) {
    LoadedTree tree{KEL_CreateTreeFromString(
        "container ldRanges { unit<UInt32> Rows: nrofrows = 4; unit<UInt32> Made: Expr = \"range(UInt32, 0, 3)\"; }")};
    ASSERT_TRUE(tree.root);
    EXPECT_EQ(KEL_TreeItem_GetProgressState(tree.Item("Rows")), 5u);
    EXPECT_LT(KEL_TreeItem_GetProgressState(tree.Item("Made")), 5u);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(tree.Item("Rows")));
}

// A name in ExplicitSuppliers that is not there fails the item that names it, and its reason names that item first,
// then the parent from which the name was sought; the parent, the root and the other items stay sound.
TEST_F(ConfigLoadTest, AnUnknownExplicitSupplierFailsTheItemThatNamesIt) {
    LoadedTree tree{
        KEL_CreateTreeFromString("container ldExplicit {\n"
                                 "    container Holder { container Named: ExplicitSuppliers = 'Nonexist'; }\n"
                                 "    container Top: ExplicitSuppliers = 'Holder;Gone';\n"
                                 "    container Other;\n"
                                 "}")};
    ASSERT_TRUE(tree.root);
    const std::pair<const char*, const char*> cases[] = {
        {"Holder/Named", "/Holder: TreeItem\nExplicitSupplier 'Nonexist'"},
        {"Top", "ldExplicit: TreeItem\nExplicitSupplier 'Gone'"}};
    for (const auto& [path, parentAndText] : cases) {
        SCOPED_TRACE(path);
        const TreeItem* item = tree.Item(path);
        ASSERT_TRUE(item);
        ErrorOf([&] { KEL_TreeItem_Update(item); });
        EXPECT_TRUE(KEL_TreeItem_IsFailed(item));
        const std::string reason = KEL_TreeItem_GetFailReason(item);
        const std::string first = reason.substr(0, reason.find('\n'));
        EXPECT_THAT(first, testing::EndsWith(std::string("/") + path + ": TreeItem")) << reason;
        EXPECT_THAT(reason, HasSubstr(std::string(parentAndText) + " not found")) << reason;
    }
    for (const char* path : {"Holder", "Other"}) {
        EXPECT_FALSE(KEL_TreeItem_IsFailed(tree.Item(path))) << path;
        ErrorOf([&] { KEL_TreeItem_Update(tree.Item(path)); });
        EXPECT_FALSE(KEL_TreeItem_IsFailed(tree.Item(path))) << path;
    }
    EXPECT_FALSE(KEL_TreeItem_IsFailed(tree.root));
}

TEST_F(ConfigLoadTest, TheExportedFunctionsReturnTheRootOrNull) {
    {
        LoadedTree tree{KEL_CreateTreeFromString("container ldExported { container a; }")};
        ASSERT_TRUE(tree.root);
        EXPECT_TRUE(tree.Item("a"));
        EXPECT_FALSE(KEL_IsConfigDirty());             // loading is not a change
        UpdateMarker::GetLastChangeTS(tree.Item("a")); // an item changes only once it has been looked at
        tree.Item("a")->SetExpr(SharedStr("ldExported"));
        EXPECT_TRUE(KEL_IsConfigDirty());
    }
    EXPECT_FALSE(KEL_IsConfigDirty()); // no configuration
    // Without a host translator the failure is raised to the caller.
    EXPECT_THROW(KEL_CreateTreeFromString("container ldBad { container a }"), KelException);
    EXPECT_THROW(KEL_CreateTreeFromConfiguration((folder.Path() + "/nothere.kel").c_str()), KelException);
    // A text or file without an item definition fails: its error names the file and the place.
    EXPECT_THROW(KEL_CreateTreeFromString("// no item"), KelException);
    EXPECT_THAT(KEL_GetLastErrorMsg(), HasSubstr("item definition expected, but the text holds none"));
    folder.Write("ldEmpty.kel", "/* only a comment */\n");
    folder.Write("ldTypo.kel", "contaner ldTypo { container a; }");
    folder.Write("ldDigit.kel", "container 9oot {");
    const std::pair<const char*, const char*> files[] = {
        {"ldEmpty.kel", "ldEmpty.kel(2,1)"}, {"ldTypo.kel", "ldTypo.kel(1,1)"}, {"ldDigit.kel", "ldDigit.kel(1,11)"}};
    for (const auto& [file, where] : files) {
        EXPECT_THROW(KEL_CreateTreeFromConfiguration((folder.Path() + "/" + file).c_str()), KelException) << file;
        EXPECT_THAT(KEL_GetLastErrorMsg(), HasSubstr(where)) << file;
    }
}

// The desktops beside a model, loaded and written back through the exported functions: a desktop file that does not
// load leaves the model loaded, and a dump of the desktops keeps its include and leaves it as it was; so does a dump
// when the list of desktops itself did not load, instead of writing the empty list and desktop that it then holds.
TEST_F(ConfigLoadTest, DesktopFilesThatDoNotLoadAreKeptByTheNextDump) {
    auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string model = folder.Write("ldKeep.kel", "container ldKeep { container a; }");
    folder.Write("ldKeep/DesktopRoot.kel", "container DesktopRoot { #include <Desktops.kel> }");
    const std::string list = folder.Write("ldKeep/DesktopRoot/Desktops.kel",
                                          "container Desktops {\n  #include <Good.kel>\n  #include <Bad.kel>\n}\n");
    const std::string good =
        folder.Write("ldKeep/DesktopRoot/Desktops/Good.kel", "container Good: Descr = \"good\";\n");
    const std::string badText = "container Bad: Descr = \"bad\" { container\n}\n";
    const std::string bad = folder.Write("ldKeep/DesktopRoot/Desktops/Bad.kel", badText);
    {
        LoadedTree tree{KEL_CreateTreeFromConfiguration(model.c_str())};
        ASSERT_TRUE(tree.root);
        EXPECT_TRUE(tree.Item("a"));
        ASSERT_TRUE(tree.Item("DesktopRoot/Desktops/Good"));
        const TreeItem* kept = tree.Item("DesktopRoot/Desktops/Bad");
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->IsHidden());
        EXPECT_EQ(Prop(kept, "Descr"), "") << "nothing of the file came in";
        EXPECT_TRUE(KEL_TreeItem_IsUnloadedConfigFile(kept));
        EXPECT_FALSE(KEL_TreeItem_IsUnloadedConfigFile(tree.Item("DesktopRoot/Desktops/Good")));
        EXPECT_FALSE(KEL_TreeItem_IsUnloadedConfigFile(tree.Item("DesktopRoot/Desktops")));
        ASSERT_TRUE(KEL_TreeItem_Dump(tree.Item("DesktopRoot"), "DesktopRoot.kel"));
        EXPECT_THAT(text(list), HasSubstr("#include <Good.kel>"));
        EXPECT_THAT(text(list), HasSubstr("#include <Bad.kel>"));
        EXPECT_EQ(text(bad), badText);
        EXPECT_THAT(text(good), HasSubstr("good"));
    }
    const std::string badList = "container Desktops {\n  #include <Good.kel>\n  container 9\n}\n";
    folder.Write("ldKeep/DesktopRoot/Desktops.kel", badList);
    const std::string goodText = text(good);
    {
        LoadedTree tree{KEL_CreateTreeFromConfiguration(model.c_str())};
        ASSERT_TRUE(tree.root);
        EXPECT_TRUE(tree.Item("a"));
        TreeItem* desktops = tree.Item("DesktopRoot/Desktops");
        ASSERT_TRUE(desktops);
        EXPECT_FALSE(desktops->GetFirstSubItem());
        desktops->CreateItem(TokenID("Good")); // what a program would find missing and make anew
        ASSERT_TRUE(KEL_TreeItem_Dump(tree.Item("DesktopRoot"), "DesktopRoot.kel"));
        EXPECT_EQ(text(list), badList);
        EXPECT_EQ(text(good), goodText);
    }
    // The file of the desktop root itself does not load: a dump refuses to write over it, and says why.
    const std::string badRoot = "container DesktopRoot { #include <Desktops.kel>\n";
    const std::string rootFile = folder.Write("ldKeep/DesktopRoot.kel", badRoot);
    {
        LoadedTree tree{KEL_CreateTreeFromConfiguration(model.c_str())};
        ASSERT_TRUE(tree.root);
        EXPECT_TRUE(tree.Item("a"));
        EXPECT_FALSE(tree.Item("DesktopRoot"));
        TreeItem* desktops = tree.root->CreateItem(TokenID("DesktopRoot"));
        EXPECT_THROW(KEL_TreeItem_Dump(desktops, "DesktopRoot.kel"), KelException); // no translator is set
        EXPECT_THAT(KEL_GetLastErrorMsg(),
                    HasSubstr("DesktopRoot.kel did not load when the configuration was read and is kept as it stands; "
                              "it is not written"));
        EXPECT_EQ(text(rootFile), badRoot);
    }
    folder.Write("ldKeep/DesktopRoot.kel", "container DesktopRoot { #include <Desktops.kel> }");
    // Mended by hand, the list loads and is written again.
    folder.Write("ldKeep/DesktopRoot/Desktops.kel", "container Desktops { #include <Good.kel> }\n");
    {
        LoadedTree tree{KEL_CreateTreeFromConfiguration(model.c_str())};
        ASSERT_TRUE(tree.root);
        ASSERT_TRUE(tree.Item("DesktopRoot/Desktops/Good"));
        tree.Item("DesktopRoot/Desktops")->CreateItem(TokenID("Third"));
        ASSERT_TRUE(KEL_TreeItem_Dump(tree.Item("DesktopRoot"), "DesktopRoot.kel"));
        EXPECT_THAT(text(list), HasSubstr("container Third"));
    }
}

} // namespace

namespace {

TEST_F(ConfigLoadTest, ADataBlockFillsItsItemWhenItsExpressionIsCalculated) {
    PageRules rules; // the constants of expressions
    // A values unit of the configuration: a default unit does not yet give the expression of its value type.
    LoadedTree tree{CreateTreeFromString("container ldCalc { unit<UInt32> D: nrofrows = 3; unit<UInt32> V; "
                                         "attribute<V> A (D): [7, null, 9]; }")};
    ASSERT_TRUE(tree.root);
    SetSessionRoot(tree.root);
    const auto* a = static_cast<const AbstrDataItem*>(tree.Item("A"));
    SharedPtr<DataController> controller = DataController::GetDataController(a->GetCalculator()->GetLispExpr());
    const auto* result = static_cast<const AbstrDataItem*>(controller->CalcResult(true));
    ASSERT_TRUE(result) << (controller->WasFailed() ? controller->GetFailReason().c_str() : "");
    EXPECT_EQ(result->GetAbstrDomainUnit(), tree.Item("D"));
    DataReadLock lock(result, true);
    EXPECT_EQ(std::string(result->GetDataObj()->GetValueAsSharedStr(0).view()), "7");
    EXPECT_EQ(std::string(result->GetDataObj()->GetValueAsSharedStr(1).view()), "null");
    EXPECT_EQ(std::string(result->GetDataObj()->GetValueAsSharedStr(2).view()), "9");
    SetSessionRoot(nullptr);
}

} // namespace

TEST_F(ConfigLoadTest, ReadsXmlFilesWithDataBlocksAndIncludes) {
    folder.Write("ldXml.xml", "<?xml version=\"1.0\"?>\n"
                              "<DocType name=\"KEL\">\n"
                              "<TreeItem name=\"ldXml\">\n"
                              "  <DATAITEM name=\"p\" DomainUnit=\"void\" ValuesUnit=\"Float64\"><DATA>2.5</DATA>"
                              "</DATAITEM>\n"
                              "  <DATAITEM name=\"q\" DomainUnit=\"void\" ValuesUnit=\"Float64\"><DATA>[1, 2]</DATA>"
                              "</DATAITEM>\n"
                              "  <xinclude:include href=\"ldPart.xml\"/>\n"
                              "</TreeItem>\n"
                              "</DocType>\n");
    folder.Write("ldXml/ldPart.xml",
                 "<?xml version=\"1.0\"?>\n<TreeItem name=\"ldPart\"><Descr>part</Descr></TreeItem>");
    {
        LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/ldXml.xml").c_str())};
        ASSERT_TRUE(tree.root);
        EXPECT_STREQ(tree->GetName(), "ldXml");
        EXPECT_EQ(Prop(tree.root, "ConfigStore"), "ldXml.xml");
        for (auto [name, count] : {std::pair{"p", 1u}, std::pair{"q", 2u}}) {
            TreeItem* item = tree.Item(name);
            ASSERT_TRUE(item && item->IsDataItem()) << name;
            auto* block = dynamic_cast<DataBlockTask*>(item->GetCalculator());
            ASSERT_TRUE(block) << name;
            EXPECT_EQ(block->GetValueCount(), count) << name;
        }
        TreeItem* part = tree.Item("ldPart");
        ASSERT_TRUE(part);
        EXPECT_EQ(Prop(part, "Descr"), "part");
        EXPECT_EQ(Prop(part, "ConfigStore"), "ldPart.xml");
    }

    folder.Write("ldBadBlock.xml", "<?xml version=\"1.0\"?>\n<TreeItem name=\"ldBadBlock\"><DATA>1</DATA></TreeItem>");
    EXPECT_THAT(ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldBadBlock.xml").c_str())}; }),
                HasSubstr("DataBlockAssignment: assignee must be a DataItem"));
}

// The DATA element of an XML configuration holds one data block, as a script gives it: text after the block was
// left unread, so that "[1] x" loaded as 1, "[1, 2] [3]" lost its 3 and "]" gave an undefined value, where the same
// blocks fail a script. Such an element now fails the file at the text after the block; blanks and comments pass.
TEST_F(ConfigLoadTest, AnXmlDataElementHoldsOneDataBlockAndNothingAfterIt) {
    struct Case {
        const char* data;
        const char* error; // empty: the file loads and the parameter holds the value
    };
    const Case cases[] = {
        {"[1] x", "end of the data block expected"},
        {"[1][2]", "end of the data block expected"},
        {"]", "end of the data block expected"},
        {"[1, 2] [3]", "end of the data block expected"},
        {"[1] // a comment\n ", ""},
        {"  [1]\n  ", ""},
        {"1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        folder.Write("ldOneBlock.xml", std::string("<?xml version=\"1.0\"?>\n<TreeItem name=\"ldOneBlock\">"
                                                   "<DATAITEM name=\"p\" DomainUnit=\"void\" ValuesUnit=\"Float64\">"
                                                   "<DATA>") +
                                           c.data + "</DATA></DATAITEM></TreeItem>\n");
        const std::string path = folder.Path() + "/ldOneBlock.xml";
        if (*c.error) {
            const std::string error = ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration(path.c_str())}; });
            EXPECT_THAT(error, HasSubstr(c.error));
            EXPECT_THAT(error, HasSubstr("/p"));
            continue;
        }
        LoadedTree tree{CreateTreeFromConfiguration(path.c_str())};
        ASSERT_TRUE(tree.root);
        auto* block = dynamic_cast<DataBlockTask*>(tree.Item("p")->GetCalculator());
        ASSERT_TRUE(block);
        EXPECT_EQ(block->GetValueCount(), 1u);
    }
}

TEST_F(ConfigLoadTest, ReadsBlankSeparatedXmlThatEndsWithoutALineEnd) {
    // Files of the older form end right after their last tag as often as not; that tag is still read whole.
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> subs;
    };
    const Case cases[] = {
        {"ldWordsOpen.xml",
         "< ? xml version = 1.0 ? >\n< TreeItem name = ldWords > < TreeItem name = a / > "
         "< / TreeItem >",
         {"a"}},
        {"ldWordsEmpty.xml", "< ? xml version = 1.0 ? >\n< TreeItem name = ldWords / >", {}},
        {"ldWordsLined.xml", "< ? xml version = 1.0 ? >\n< TreeItem name = ldWords > < / TreeItem >\n", {}},
        {"ldPlainOpen.xml",
         "<?xml version=\"1.0\"?><TreeItem name=\"ldWords\"><TreeItem name=\"b\"/></TreeItem>",
         {"b"}},
    };
    for (const Case& c : cases) {
        folder.Write(c.file, c.text);
        std::string error = ErrorOf([&] {
            LoadedTree tree{CreateTreeFromConfiguration((folder.Path() + "/" + c.file).c_str())};
            ASSERT_TRUE(tree.root);
            EXPECT_STREQ(tree->GetName(), "ldWords");
            std::vector<std::string> names;
            for (const TreeItem* sub = tree->GetFirstSubItem(); sub; sub = sub->GetNextItem())
                names.emplace_back(sub->GetName());
            EXPECT_EQ(names, c.subs) << c.file;
        });
        EXPECT_EQ(error, "") << c.file;
    }

    // A tag that the file cuts short is still refused.
    folder.Write("ldWordsCut.xml", "< ? xml version = 1.0 ? >\n< TreeItem name = ldWords > < / TreeItem");
    EXPECT_THAT(ErrorOf([&] { LoadedTree{CreateTreeFromConfiguration((folder.Path() + "/ldWordsCut.xml").c_str())}; }),
                HasSubstr("but got the end of the input"));
}

TEST_F(ConfigLoadTest, DeclaredNamesKeepTheirSpellingWhateverTheProcessMetFirst) {
    for (const char* upper : {"LDSPELLED", "LDZONE", "LDVALUE", "LDBOX"})
        TokenID{upper};
    LoadedTree tree{CreateTreeFromString("container ldSpelled { unit<UInt32> ldZone; attribute<Float32> ldValue "
                                         "(ldZone); container ldBox; }")};
    ASSERT_TRUE(tree.root);
    EXPECT_STREQ(tree->GetName(), "ldSpelled");
    std::vector<std::string> names;
    for (const TreeItem* sub = tree->GetFirstSubItem(); sub; sub = sub->GetNextItem())
        names.emplace_back(sub->GetName());
    EXPECT_THAT(names, ElementsAre("ldZone", "ldValue", "ldBox"));
    EXPECT_STREQ(tree->GetItem(TokenID("LDZONE"))->GetFullName().GetStr(), "/ldZone");
}

// A dump writes each unit of an attribute by the name that finds that unit again when the file is read: the name
// as the script gave it while it still does, and else one that does. A container made since with the same name as
// the first part of the given name, as a view makes for the items it shows, would otherwise take its place.
TEST_F(ConfigLoadTest, ASavedAttributeFindsItsUnitsAgainAfterItemsOfTheirNameWereMadeNearer) {
    const std::string model = folder.Write("ldNear.kel", "container ldNear {\n"
                                                         "  container Classes { unit<UInt8> LandUse: nrofrows = 3; }\n"
                                                         "  unit<UInt8> Kind: nrofrows = 2;\n"
                                                         "  container View { container Data { container Source {\n"
                                                         "    attribute<Classes/LandUse> Breaks (Classes/LandUse): "
                                                         "[0, 1, 2];\n"
                                                         "    attribute<Kind> Other (Kind): [1, 0];\n"
                                                         "  } } }\n"
                                                         "}\n");
    const std::string copy = folder.Path() + "/ldNearCopy.kel";
    {
        LoadedTree tree{KEL_CreateTreeFromConfiguration(model.c_str())};
        ASSERT_TRUE(tree.root);
        KEL_TreeItem_Update(tree.Item("View/Data/Source/Breaks"));
        ASSERT_FALSE(KEL_TreeItem_IsFailed(tree.Item("View/Data/Source/Breaks")));
        ASSERT_TRUE(KEL_CreateTreeItem(tree.Item("View/Data"), "Classes/LandUse"));
        ASSERT_TRUE(KEL_TreeItem_Dump(tree.root, copy.c_str()));
    }
    std::ifstream in(copy);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_THAT(text, HasSubstr("attribute<Kind> Other(Kind)")) << "a name that still finds its unit stays";
    LoadedTree tree{KEL_CreateTreeFromConfiguration(copy.c_str())};
    ASSERT_TRUE(tree.root);
    const TreeItem* breaks = tree.Item("View/Data/Source/Breaks");
    ASSERT_TRUE(breaks);
    KEL_TreeItem_Update(breaks);
    ASSERT_FALSE(KEL_TreeItem_IsFailed(breaks)) << text;
    const auto* data = static_cast<const AbstrDataItem*>(breaks);
    EXPECT_EQ(data->GetAbstrValuesUnit(), tree.Item("Classes/LandUse"));
    EXPECT_EQ(data->GetAbstrDomainUnit(), tree.Item("Classes/LandUse"));
}

// A nameless root, with items copied into it: a script cannot declare it, so a save as a script refuses and
// writes nothing, while a named root is saved and loads again.
TEST_F(ConfigLoadTest, ANamelessRootIsNotSavedAsAScriptThatNoLoadAccepts) {
    const std::string model = folder.Write("ldCopied.kel", "container ldCopied { container a { container b; } }");
    const std::string nameless = folder.Path() + "/ldNameless.kel";
    const std::string named = folder.Path() + "/ldNamed.kel";
    {
        LoadedTree tree{KEL_CreateTreeFromConfiguration(model.c_str())};
        ASSERT_TRUE(tree.root);
        // A root made here lives until it is let go, as a loaded one does.
        LoadedTree copy{KEL_CreateTree("")};
        ASSERT_TRUE(copy.root);
        KEL_TreeItem_Copy(copy.root, tree.Item("a/b"), "b");
        EXPECT_STREQ(copy->GetName(), "");
        ASSERT_TRUE(copy->GetFirstSubItem());
        EXPECT_THROW(KEL_TreeItem_Dump(copy.root, nameless.c_str()), KelException); // no translator is set
        EXPECT_THAT(KEL_GetLastErrorMsg(), HasSubstr("ldNameless.kel: the item has no name, and a configuration "
                                                     "script cannot declare an item without one; it is not written"));
        EXPECT_FALSE(IsFileOrDirAccessible(SharedStr(nameless.c_str())));
        EXPECT_FALSE(IsFileOrDirAccessible(SharedStr((folder.Path() + "/ldNameless").c_str())));

        LoadedTree namedCopy{KEL_CreateTree("ldNamed")};
        ASSERT_TRUE(namedCopy.root);
        KEL_TreeItem_Copy(namedCopy.root, tree.Item("a/b"), "b");
        EXPECT_TRUE(KEL_TreeItem_Dump(namedCopy.root, named.c_str()));
    }
    LoadedTree loaded{KEL_CreateTreeFromConfiguration(named.c_str())};
    ASSERT_TRUE(loaded.root);
    EXPECT_STREQ(loaded->GetName(), "ldNamed");
    EXPECT_TRUE(loaded.Item("b"));
}

// A text that is no UTF-8 (Windows-1252, say) gives a message that is valid UTF-8 all the same, with the text shown as
// such letters; the caret stands under the letter where the parse stopped, counted in letters, also after a letter
// beyond ASCII in valid UTF-8. The message repeated the text's bytes as they stand, and the caret counted bytes.
TEST_F(ConfigLoadTest, AParseErrorOfAStringShowsItsLineAsUtf8WithTheCaretUnderTheLetter) {
    struct Case {
        const char* text;
        const char* shown; ///< the line and the caret under it
    };
    const Case cases[] = {
        {"container x: Descr = \"\xE9t\xE9\" { container a b }",
         "container x: Descr = \"\xC3\xA9t\xC3\xA9\" { container a b }\n"
         "                                         ^"},
        {"container x: Descr = \"\xC3\xA9t\xC3\xA9\" { container a b }",
         "container x: Descr = \"\xC3\xA9t\xC3\xA9\" { container a b }\n"
         "                                         ^"},
        // A tab stands up to the next multiple of four letters.
        {"container x: Descr = \"\xC3\xA9\"\t{ container a b }",
         "container x: Descr = \"\xC3\xA9\"    { container a b }\n"
         "                                          ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW(KEL_CreateTreeFromString(c.text), KelException);
        const std::string message = KEL_GetLastErrorMsg();
        EXPECT_TRUE(IsValidUtf8(message.data(), message.data() + message.size())) << message;
        EXPECT_THAT(message, HasSubstr(c.shown)) << message;
    }
}
