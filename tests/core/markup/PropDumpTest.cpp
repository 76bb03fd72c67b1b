#include "core/markup/PropDump.h"
#include "core/api/Xml.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamKel.h"
#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kel;

namespace {

/// A property definition as the walks see it; an empty value is the default.
struct FakeDef {
    const char* name;
    const Class* owner;
    int setMode;
    int xmlMode;
    const char* value;
    const FakeDef* next = nullptr;
};

struct FakeAccess {
    using Def = FakeDef;
    static std::map<const Class*, const FakeDef*>& Lists() {
        static std::map<const Class*, const FakeDef*> lists;
        return lists;
    }
    static const Def* First(const Class* cls) {
        auto hit = Lists().find(cls);
        return hit == Lists().end() ? nullptr : hit->second;
    }
    static const Def* Next(const Def* def) { return def->next; }
    static int SetMode(const Def* def) { return def->setMode; }
    static int XmlMode(const Def* def) { return def->xmlMode; }
    static const char* Name(const Def* def) { return def->name; }
    static const char* OwnerName(const Def* def) { return def->owner->GetName(); }
    static const char* ValueClassName(const Def*) { return "String"; }
    static bool HasNonDefaultValue(const Def* def, const PersistentObject*) { return *def->value != 0; }
    static SharedStr RawValue(const Def* def, const PersistentObject*) { return SharedStr(def->value); }
};

/// A small class tree: a root with two subclasses, and property lists in name order.
struct Schema {
    Class root{nullptr, nullptr, TokenID("DumpTestRoot")};
    Class item{nullptr, &root, TokenID("DumpTestItem")};
    Class other{nullptr, &root, TokenID("DumpTestOther")};
    FakeDef rootDefs[2] = {{"Base", &root, 3, 3, "b"}, {"Class", &root, 0, 3, "never: cannot be set"}};
    FakeDef itemDefs[5] = {{"Attr2", &item, 3, 2, "two"},
                           {"Attr3", &item, 2, 3, "three"},
                           {"Default", &item, 3, 3, ""},
                           {"Hidden", &item, 3, 1, "h"},
                           {"Sub", &item, 3, 4, "s"}};

    Schema() {
        Link(rootDefs);
        Link(itemDefs);
        FakeAccess::Lists() = {{&root, rootDefs}, {&item, itemDefs}};
    }
    ~Schema() { FakeAccess::Lists().clear(); }

    template <std::size_t N>
    static void Link(FakeDef (&defs)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i)
            defs[i].next = &defs[i + 1];
    }
};

std::string Text(const VectorOutStreamBuff& buffer) {
    return std::string(buffer.view());
}

} // namespace

TEST(PropDump, AttributesAndSubTagsBySyntax) {
    Schema schema;
    PersistentObject object;
    auto dump = [&](OutStreamBase& out) {
        XML_OutElement element(out, "item", "o");
        prop_dump::DumpPropList<FakeAccess>(out, &object, &schema.item);
        prop_dump::DumpSubTags<FakeAccess>(out, &object, &schema.item);
    };
    VectorOutStreamBuff html;
    {
        OutStream_HTM out(&html, "");
        dump(out);
    }
    EXPECT_EQ(Text(html), "<item name=\"o\"\n Base=\"b\"\n Attr2=\"two\"\n Attr3=\"three\">\n<Sub>s\n</Sub>\n</item>");

    VectorOutStreamBuff script;
    {
        OutStream_KEL out(&script);
        dump(out);
    }
    EXPECT_EQ(Text(script), "item o(b,three):\n\tSub = \"s\";\n\t");
}

TEST(PropDump, SchemaWithPropertyDefinitions) {
    Schema schema;
    VectorOutStreamBuff flat;
    {
        OutStream_XML out(&flat, "");
        prop_dump::ReportSchema<FakeAccess>(out, &schema.item, false);
    }
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";
    std::string itemProps;
    for (const char* name : {"Attr2", "Attr3", "Default", "Hidden", "Sub"})
        itemProps += std::string("\n\t<PropDef name=\"") + name +
                     "\"\n\t ClassName=\"DumpTestItem\"\n\t ValueClass=\"String\"/>";
    EXPECT_EQ(Text(flat), declaration + "\n<ClassDef name=\"DumpTestItem\">" + itemProps + "\n</ClassDef>");

    VectorOutStreamBuff tree;
    {
        OutStream_XML out(&tree, "");
        prop_dump::ReportSchema<FakeAccess>(out, &schema.root, true);
    }
    std::string nestedItemProps;
    for (const char* name : {"Attr2", "Attr3", "Default", "Hidden", "Sub"})
        nestedItemProps += std::string("\n\t\t<PropDef name=\"") + name +
                           "\"\n\t\t ClassName=\"DumpTestItem\"\n\t\t ValueClass=\"String\"/>";
    EXPECT_EQ(Text(tree),
              declaration + "\n<ClassDef name=\"DumpTestRoot\">" +
                  "\n\t<PropDef name=\"Base\"\n\t ClassName=\"DumpTestRoot\"\n\t ValueClass=\"String\"/>" +
                  "\n\t<PropDef name=\"Class\"\n\t ClassName=\"DumpTestRoot\"\n\t ValueClass=\"String\"/>" +
                  "\n\t<ClassDef name=\"DumpTestOther\">\n\t\t<BaseClass name=\"DumpTestRoot\"/>\n\t</ClassDef>" +
                  "\n\t<ClassDef name=\"DumpTestItem\">" + nestedItemProps +
                  "\n\t\t<BaseClass name=\"DumpTestRoot\"/>\n\t</ClassDef>" + "\n</ClassDef>");
}

TEST(PropDump, ExportedSchemaOfRegisteredClasses) {
    Class root(nullptr, nullptr, TokenID("SchemaTestRoot"));
    Class first(nullptr, &root, TokenID("SchemaTestFirst"));
    Class second(nullptr, &first, TokenID("SchemaTestSecond"));
    VectorOutStreamBuff buffer;
    KEL_XmlOutStream* writer = XML_OutStream_Create(&buffer, KEL_XmlKind_HTML, "");
    ASSERT_NE(writer, nullptr);
    XML_ReportSchema(writer, &root, true);
    XML_ReportSchema(writer, &second, false);
    EXPECT_THROW(XML_ReportSchema(writer, nullptr, true), KelException);
    EXPECT_THROW(XML_ReportPropDef(writer, nullptr), KelException);
    XML_OutStream_Destroy(writer);
    EXPECT_EQ(Text(buffer), "<ClassDef name=\"SchemaTestRoot\">\n<ClassDef name=\"SchemaTestFirst\">"
                            "\n<BaseClass name=\"SchemaTestRoot\"/>\n<ClassDef name=\"SchemaTestSecond\">"
                            "\n<BaseClass name=\"SchemaTestFirst\"/>\n</ClassDef>\n</ClassDef>\n</ClassDef>"
                            "\n<ClassDef name=\"SchemaTestSecond\">\n</ClassDef>");
}
