/*
 * Compares, character by character, what the markup streams write for property values and for
 * class schemas. A test builds a Schema, whose members define properties on two small classes,
 * fills an object with texts and lets an HTML, XML or script stream write into a memory buffer.
 * The definitions fetch the values back from the object through TextProp. The stream has to be
 * finished before its buffer is compared, and the Schema has to live as long as the dumps. The two
 * classes are static and shared between tests, while the definitions are made anew wherever they
 * are needed.
 */
#include "core/markup/PropDump.h"
#include "core/api/Objects.h"
#include "core/api/Xml.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamKel.h"
#include "core/markup/OutStreamXml.h"
#include "core/objects/PropDef.h"
#include "core/streams/MemoryBuffers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kel;

namespace {

/// A named object that keeps a text per property name; a missing text is the empty, default value.
class DumpRoot : public PersistentObject {
public:
    explicit DumpRoot(const char* name) : m_Name(name) {}
    TokenID GetID() const override { return m_Name; }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }

    // An unknown name gives the same answer as a stored empty text, so a dump cannot tell a
    // property that was never set from one set to nothing.
    SharedStr Value(const char* prop) const {
        auto hit = m_Values.find(prop);
        return hit == m_Values.end() ? SharedStr() : SharedStr(hit->second.c_str());
    }
    void SetValue(const char* prop, const char* text) { m_Values[prop] = text; }

    static const Class* GetStaticClass() {
        static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("DumpTestRoot"));
        return &cls;
    }

private:
    TokenID m_Name;
    std::map<std::string, std::string> m_Values;
};

class DumpItem : public DumpRoot {
public:
    using DumpRoot::DumpRoot;
    // Without this override an item would report DumpRoot as its class, and the definitions made
    // on DumpItem would not be found through it.
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass() {
        // Asking for the parent here builds DumpRoot's class first, so it is also destroyed after
        // this one.
        static Class cls(nullptr, DumpRoot::GetStaticClass(), TokenID("DumpTestItem"));
        return &cls;
    }
};

/// A string property of the objects of class O, read from the object's texts.
template <typename O>
class TextProp : public PropDef<O, SharedStr> {
public:
    TextProp(const char* name, set_mode setMode, xml_mode xmlMode) : PropDef<O, SharedStr>(name, setMode, xmlMode) {}
    // GetName comes from a base that depends on O, so the compiler finds it only through "this->".
    SharedStr GetValue(const O* object) const override { return object->Value(this->GetName()); }
};

/// Definitions of every mode on the two classes, made out of name order; the lists keep them by name.
struct Schema {
    // A property that cannot be set has a value in Object() all the same, which shows that dumps
    // leave it out because of its mode. The schema still lists it.
    TextProp<DumpRoot> cls{"Class", set_mode::none, xml_mode::attribute};
    TextProp<DumpRoot> base{"Base", set_mode::optional, xml_mode::attribute};
    TextProp<DumpItem> sub{"Sub", set_mode::optional, xml_mode::element};
    TextProp<DumpItem> attr3{"Attr3", set_mode::obligated, xml_mode::attribute};
    TextProp<DumpItem> hidden{"Hidden", set_mode::optional, xml_mode::name};
    TextProp<DumpItem> attr2{"Attr2", set_mode::optional, xml_mode::signature};
    TextProp<DumpItem> unset{"Default", set_mode::optional, xml_mode::attribute};

    /// An object with a value for each property but "Default".
    static DumpItem Object(const char* name) {
        DumpItem object(name);
        // Only the first entry spells out its type: the list's element type is deduced from it as
        // a pair of const char*, and the braced entries after it are converted to that.
        for (auto [prop, text] : {std::pair{"Class", "never: cannot be set"},
                                  {"Base", "b"},
                                  {"Sub", "s"},
                                  {"Attr3", "three"},
                                  {"Hidden", "h"},
                                  {"Attr2", "two"}})
            object.SetValue(prop, text);
        return object;
    }
};

std::string Text(const VectorOutStreamBuff& buffer) {
    return std::string(buffer.view());
}

const std::string c_Declaration = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";

/// The PropDef elements of definitions with one owner and value class, at a level.
std::string PropDefs(std::initializer_list<const char*> names, const char* owner, const char* valueClass, int level) {
    // Level 1 gives "\n\t<PropDef name=..." with the further attributes on lines of their own,
    // each after the tab and one blank; level 0 leaves just the blank.
    std::string tabs(level, '\t'), text;
    for (const char* name : names)
        text += fmt::format("\n{0}<PropDef name=\"{1}\"\n{0} ClassName=\"{2}\"\n{0} ValueClass=\"{3}\"/>", tabs, name,
                            owner, valueClass);
    return text;
}

} // namespace

TEST(PropDump, AttributesAndSubTagsBySyntax) {
    Schema schema;
    DumpItem object = Schema::Object("dumpee");
    // The element writes its end tag when it goes out of scope, so the attributes must come first,
    // then the sub tags, and both within this body.
    auto dump = [&](OutStreamBase& out) {
        XML_OutElement element(out, "item", "o");
        out.DumpPropList(&object);
        out.DumpSubTags(&object);
    };
    VectorOutStreamBuff html;
    {
        OutStream_HTM out(&html, "");
        dump(out);
    }
    // Base comes first as the property of the base class, then the item's own by name: Attr2
    // before Attr3, although Schema declares them the other way round. Class (not settable),
    // Hidden (xml_mode::name) and Default (empty) are left out.
    EXPECT_EQ(Text(html), "<item name=\"o\"\n Base=\"b\"\n Attr2=\"two\"\n Attr3=\"three\">\n<Sub>s\n</Sub>\n</item>");

    VectorOutStreamBuff script;
    {
        OutStream_KEL out(&script);
        dump(out);
    }
    // The script form gives attribute values by position, without names. Attr2 has the mode
    // signature and is skipped here, although the HTML form writes it.
    EXPECT_EQ(Text(script), "item o(b,three):\n\tSub = \"s\";\n\t");

    // with the base class given, the item's own definitions are not looked at
    VectorOutStreamBuff baseOnly;
    {
        OutStream_HTM out(&baseOnly, "");
        XML_OutElement element(out, "item", "o");
        out.DumpPropList(&object, DumpRoot::GetStaticClass());
        out.DumpSubTags(&object, DumpRoot::GetStaticClass());
    }
    EXPECT_EQ(Text(baseOnly), "<item name=\"o\"\n Base=\"b\">\n</item>");
}

TEST(PropDump, SchemaWithPropertyDefinitions) {
    Schema schema;
    VectorOutStreamBuff flat;
    {
        OutStream_XML out(&flat, "");
        XML_ReportSchema(out, DumpItem::GetStaticClass(), false);
    }
    // A schema describes definitions and not values, so Hidden and Default appear here. With false
    // as the last argument there is neither a BaseClass line nor a subclass.
    EXPECT_EQ(Text(flat), c_Declaration + "\n<ClassDef name=\"DumpTestItem\">" +
                              PropDefs({"Attr2", "Attr3", "Default", "Hidden", "Sub"}, "DumpTestItem", "String", 1) +
                              "\n</ClassDef>");

    // This class is made after DumpTestItem, yet the tree below expects it before DumpTestItem:
    // the newest subclass is listed first.
    Class other(nullptr, DumpRoot::GetStaticClass(), TokenID("DumpTestOther"));
    VectorOutStreamBuff tree;
    {
        OutStream_XML out(&tree, "");
        XML_ReportSchema(out, DumpRoot::GetStaticClass(), true);
    }
    EXPECT_EQ(Text(tree),
              c_Declaration + "\n<ClassDef name=\"DumpTestRoot\">" +
                  PropDefs({"Base", "Class"}, "DumpTestRoot", "String", 1) +
                  "\n\t<BaseClass name=\"PersistentObject\"/>" +
                  "\n\t<ClassDef name=\"DumpTestOther\">\n\t\t<BaseClass name=\"DumpTestRoot\"/>\n\t</ClassDef>" +
                  "\n\t<ClassDef name=\"DumpTestItem\">" +
                  PropDefs({"Attr2", "Attr3", "Default", "Hidden", "Sub"}, "DumpTestItem", "String", 2) +
                  "\n\t\t<BaseClass name=\"DumpTestRoot\"/>\n\t</ClassDef>" + "\n</ClassDef>");
}

TEST(PropDump, ExportedSchemaOfTheBuiltInDefinitions) {
    VectorOutStreamBuff buffer;
    KEL_XmlOutStream* writer = XML_OutStream_Create(&buffer, KEL_XmlKind_XML, "");
    ASSERT_NE(writer, nullptr);
    XML_ReportSchema(writer, KEL_PropDef_GetStaticClass(), false);
    // A single definition is written without a surrounding ClassDef, at the level where the writer
    // stands, here level 0. Its owner is the root class, PersistentObject.
    XML_ReportPropDef(writer, KEL_Class_FindPropDef(KEL_GetRootClass(), "XmlClass"));
    // The writer is a plain handle that no scope ends, so it is destroyed by hand before the
    // buffer is read.
    XML_OutStream_Destroy(writer);
    EXPECT_EQ(Text(buffer), c_Declaration + "\n<ClassDef name=\"AbstrPropDef\">" +
                                PropDefs({"ChgMode", "CpyMode", "ItemClass", "SetMode", "ValueClass", "XmlMode"},
                                         "AbstrPropDef", "TokenID", 1) +
                                "\n</ClassDef>" + PropDefs({"XmlClass"}, "PersistentObject", "TokenID", 0));
}

TEST(PropDump, ExportedSchemaOfRegisteredClasses) {
    // Each class is declared after its base, so the locals are destroyed from the most derived one
    // up and no base goes before its subclass.
    Class root(nullptr, nullptr, TokenID("SchemaTestRoot"));
    Class first(nullptr, &root, TokenID("SchemaTestFirst"));
    Class second(nullptr, &first, TokenID("SchemaTestSecond"));
    VectorOutStreamBuff buffer;
    KEL_XmlOutStream* writer = XML_OutStream_Create(&buffer, KEL_XmlKind_HTML, "");
    ASSERT_NE(writer, nullptr);
    XML_ReportSchema(writer, &root, true);
    XML_ReportSchema(writer, &second, false);
    // Both refused calls leave no text behind: the expected output ends with the element of
    // SchemaTestSecond.
    EXPECT_THROW(XML_ReportSchema(writer, nullptr, true), KelException);
    EXPECT_THROW(XML_ReportPropDef(writer, nullptr), KelException);
    XML_OutStream_Destroy(writer);
    EXPECT_EQ(Text(buffer), "<ClassDef name=\"SchemaTestRoot\">\n<ClassDef name=\"SchemaTestFirst\">"
                            "\n<BaseClass name=\"SchemaTestRoot\"/>\n<ClassDef name=\"SchemaTestSecond\">"
                            "\n<BaseClass name=\"SchemaTestFirst\"/>\n</ClassDef>\n</ClassDef>\n</ClassDef>"
                            "\n<ClassDef name=\"SchemaTestSecond\">\n</ClassDef>");
}

TEST(PersistentObjectDump, OneElementWithPropertiesAndSubTags) {
    Schema schema;
    DumpItem object = Schema::Object("dumpee");
    VectorOutStreamBuff xml;
    {
        OutStream_XML out(&xml, "");
        object.XML_Dump(&out);
        // An object without texts still gets its element and name. Even Attr3, whose mode is
        // obligated, is left out when its value is empty.
        DumpItem("bare").XML_Dump(&out);
    }
    // a plain class is an object of the class "OBJECT", which is the tag
    EXPECT_EQ(Text(xml), c_Declaration +
                             "\n<OBJECT name=\"dumpee\"\n\t Base=\"b\"\n\t Attr2=\"two\"\n\t Attr3=\"three\">"
                             "\n\t<Sub>s\n\t</Sub>\n</OBJECT>"
                             "\n<OBJECT name=\"bare\">\n</OBJECT>");

    VectorOutStreamBuff script;
    {
        OutStream_KEL out(&script);
        object.XML_Dump(&out);
    }
    EXPECT_EQ(Text(script), "OBJECT dumpee(b,three):\n\tSub = \"s\";\n\t");

    EXPECT_THROW(object.XML_Dump(nullptr), KelException);
}
