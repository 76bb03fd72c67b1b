// The properties that a data item has from its declaration: the names of its units and its composition, read as a
// modeller reads them (PropValue in a rule, or a client by the property's name), and written when a configuration
// is saved.
#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ScriptModel.h"
#include "tree/api/Tree.h"
#include "tree/reports/api/ItemPages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Covers each composition, a unit found by a path, a parameter without a domain and an attribute
// in another container. The last three parameters ask for the properties from within rules. Twice
// is calculated as {1.5 * 2, 2.5 * 2} = {3, 5}, which the test of saved files relies on.
const char* const c_Script = "unit<UInt32> D: nrofrows = 2;\n"
                             "container Units { unit<Float64> Metre: Expr = \"BaseUnit('m', Float64)\"; }\n"
                             "attribute<Units/Metre> Length (D): [1.5, 2.5];\n"
                             "attribute<DPoint> Shape (D, poly);\n"
                             "attribute<DPoint> Route (D, arc);\n"
                             "parameter<Float64> Rate: [4];\n"
                             "container Inner { attribute<Units/Metre> Twice (D): Expr = \"Length * 2.0\"; }\n"
                             "parameter<String> LengthDomain: Expr = \"PropValue(Length, 'DomainUnit')\";\n"
                             "parameter<String> LengthValues: Expr = \"PropValue(Length, 'ValuesUnit')\";\n"
                             "parameter<String> ShapeComposition: Expr = \"PropValue(Shape, 'ValueComposition')\";\n";

// Goes on one character after each match and not after its end, so overlapping matches count too:
// "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1))
        ++n;
    return n;
}

// Goes the way of a client: finds the property by name in the item's dynamic class, then asks its
// value for the item. An unknown property gives a marker text, so that it cannot be mistaken for
// an empty value.
std::string Property(ScriptModel& model, const char* path, const char* name) {
    const KEL_PropDef* def = KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(model.Item(path)), name);
    if (!def)
        return "<no such property>";
    KEL_IString* value = KEL_PropDef_GetValueAsIString(def, reinterpret_cast<const KEL_Object*>(model.Item(path)));
    // The characters belong to the string object, so they are copied before the release below. A
    // missing string or missing characters both give an empty text.
    std::string text = value && KEL_IString_AsCharPtr(value) ? KEL_IString_AsCharPtr(value) : "";
    KEL_IString_Release(value);
    return text;
}

// The unit names come back as the script wrote them, so Twice gives "Units/Metre" although it
// stands in another container. For Rate, which names no domain, the answer is Void.
TEST(DataItemProps, TheUnitsAndTheCompositionAreReadByName) {
    struct Case {
        const char* path;
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        {"Length", "DomainUnit", "D"},
        {"Length", "ValuesUnit", "Units/Metre"},
        {"Length", "ValueComposition", "single"},
        {"Shape", "ValueComposition", "poly"},
        {"Route", "ValueComposition", "arc"},
        {"Rate", "DomainUnit", "Void"},
        {"Rate", "ValuesUnit", "Float64"},
        {"Inner/Twice", "DomainUnit", "D"},
        {"Inner/Twice", "ValuesUnit", "Units/Metre"},
    };
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    for (const Case& c : cases)
        EXPECT_EQ(Property(model, c.path, c.property), c.value) << c.path << " " << c.property;
    // The same answers have to come out of PropValue in a rule, which makes them values of a
    // String parameter.
    EXPECT_THAT(model.Texts("LengthDomain"), ElementsAre("D"));
    EXPECT_THAT(model.Texts("LengthValues"), ElementsAre("Units/Metre"));
    EXPECT_THAT(model.Texts("ShapeComposition"), ElementsAre("poly"));
    EXPECT_EQ(model.TakeErrors(), "");
}

TEST(DataItemProps, TheyCannotBeSet) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    for (const char* name : {"DomainUnit", "ValuesUnit", "ValueComposition"}) {
        // The setter wants an object it may change, while the model hands out const items; hence
        // the cast.
        auto* length = const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(model.Item("Length")));
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(model.Item("Length")), name),
                                        length, "Rate");
        // TakeErrors is read within the loop, so each property must give its own message with its
        // own name.
        EXPECT_THAT(model.TakeErrors(), HasSubstr("Value for property " + std::string(name) + " cannot be set"));
    }
    // The refused "Rate" must not have reached the item.
    EXPECT_EQ(Property(model, "Length", "DomainUnit"), "D");
}

// Written once each, as script and as XML, the units and compositions come back as they were.
TEST(DataItemProps, ASavedConfigurationMakesTheItemsAgain) {
    // Each format gets a new folder and a new model, so the second turn cannot find anything that
    // the first left behind.
    for (const char* file : {"cfg/saved.kel", "cfg/saved.xml"}) {
        SCOPED_TRACE(file);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Script);
        ASSERT_TRUE(model.Save(folder / file)) << model.TakeErrors();
        const std::string saved = folder.Read(file);
        // Each item names its units once: four attributes over D, four parameters.
        if (std::string(file).ends_with(".xml")) {
            // The four over D are Length, Shape, Route and Inner/Twice. The four without a domain
            // are Rate, LengthDomain, LengthValues and ShapeComposition. A higher count would mean
            // that an item wrote its unit more than once.
            EXPECT_EQ(Count(saved, "DomainUnit=\"D\""), 4) << saved;
            EXPECT_EQ(Count(saved, "DomainUnit=\"void\""), 4) << saved;
            EXPECT_EQ(Count(saved, "ValueComposition=\"poly\""), 1) << saved;
        } else
            EXPECT_THAT(saved, HasSubstr("attribute<DPoint> Shape(D,poly);"));
        // From here on the answers come from the saved file, loaded into the same model.
        model.LoadFile(folder / file);
        EXPECT_EQ(Property(model, "Shape", "ValueComposition"), "poly");
        EXPECT_EQ(Property(model, "Route", "ValueComposition"), "arc");
        EXPECT_EQ(Property(model, "Inner/Twice", "ValuesUnit"), "Units/Metre");
        // The XML file spells the domain "void", yet after loading the property reads "Void"
        // again.
        EXPECT_EQ(Property(model, "Rate", "DomainUnit"), "Void");
        // Length was saved with its values and Twice with its rule, so 1.5 and 2.5 give 3 and 5
        // once more.
        EXPECT_THAT(model.Values("Inner/Twice"), ElementsAre(3, 5));
        EXPECT_THAT(model.Values("Rate"), ElementsAre(4));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace

namespace {

/// The explore page of the item, as the client shows it.
std::string ExplorePage(const KEL_TreeItem* item) {
    // The stream lives in an inner scope, so it has ended before the buffer is viewed and whatever
    // it writes at its end is on the page.
    kel::VectorOutStreamBuff buffer;
    {
        kel::OutStream_HTM out(&buffer, "");
        KEL_TreeItem_XML_DumpExplore(item, &out, true);
    }
    std::string page(buffer.view());
    // Without line breaks, a test can look for a piece of a table row wherever the writer would
    // have broken it.
    std::erase(page, '\n');
    return page;
}

// An attribute without a description of its own is described by its values unit; its own description, or one
// that it takes over from the item it refers to, comes first.
TEST(DataItemProps, AnAttributeIsDescribedByItsValuesUnit) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "unit<Float64> Metre: Descr = \"length in metres\";\n"
               "container Roads {\n"
               "  attribute<Metre> Length (D): [1.5, 2.5];\n"
               "  attribute<Metre> Width (D): [1, 2], Descr = \"paved width\";\n"
               "  attribute<Metre> Verge (D): Expr = \"Width\";\n"
               "  attribute<Metre> Planned (D);\n"
               "}");
    const std::string page = ExplorePage(model.Item("Roads"));
    EXPECT_THAT(page, HasSubstr(">Length</A></TD><TD>length in metres</TD>")) << page;
    EXPECT_THAT(page, HasSubstr(">Width</A></TD><TD>paved width</TD>")) << page;
    // Verge has no description itself, but its rule names Width. Width's text wins over that of
    // the unit Metre, which Verge also has.
    EXPECT_THAT(page, HasSubstr(">Verge</A></TD><TD>paved width</TD>")) << page;
    // Planned has neither values nor a rule; the description of its unit is enough for the page.
    EXPECT_THAT(page, HasSubstr(">Planned</A></TD><TD>length in metres</TD>")) << page;
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
