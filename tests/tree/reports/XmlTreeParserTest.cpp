/*
 * Runs small XML documents through XmlTreeParser and checks the tree items, properties and errors
 * that come out. Read writes the text to a file of the test's own, parses it from there and
 * remembers a newly made root, which TearDown releases. RecordingActions takes the loader's place:
 * it notes includes and data blocks instead of loading anything, so tests can check what the
 * parser handed over.
 */
#include "tree/reports/XmlTreeParser.h"

#include "core/objects/PropDef.h"
#include "core/platform/FileSystem.h"
#include "core/streams/FileBuffers.h"
#include "support/ErrorText.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using testing::HasSubstr;

namespace {

/// Records what the reader hands to the loader; an include makes an item of the file's name.
class RecordingActions : public XmlTreeActions {
public:
    std::vector<std::string> includes;
    std::vector<std::pair<std::string, std::string>> blocks; // item name, text

    // The new item is made below the context that the parser passes, so its place in the tree
    // shows for which element the include was reported.
    TreeItem* Include(TreeItem* context, WeakStr fileName) override {
        includes.emplace_back(fileName.c_str());
        return context->CreateItem(TokenID("xrIncluded"));
    }
    // Name and text are stored as strings of their own, so the record doesn't depend on the
    // parser's buffers after the call.
    void DataBlock(TreeItem* item, WeakStr text) override { blocks.emplace_back(item->GetName(), text.c_str()); }
};

class XmlTreeParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes that run side by side from overwriting each
        // other's document.
        m_Path = "/tmp/reports_xr_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
    }
    void TearDown() override {
        for (TreeItem* root : m_Roots)
            root->EnableAutoDelete();
        std::remove(m_Path.c_str());
    }

    /// Writes the document to the test's file and reads it below the parent (null: a new root).
    TreeItem* Read(const std::string& body, TreeItem* parent = nullptr) {
        std::ofstream(m_Path) << "<?xml version=\"1.0\"?>\n" << body;
        FileInpStreamBuff buffer(SharedStr(m_Path.c_str()), nullptr, true);
        XmlTreeParser parser(&buffer, &actions);
        TreeItem* result = parser.ReadTree(parent);
        // Only a new root is remembered. An item read below a given parent belongs to that
        // parent's tree, whose root NewRoot has already listed; adding it too would release it
        // separately. When ReadTree throws, nothing is added.
        if (result && !parent)
            m_Roots.push_back(result);
        return result;
    }
    // Makes an empty root to read into; TearDown releases it, so the caller must not.
    TreeItem* NewRoot(const char* name) {
        m_Roots.push_back(TreeItem::CreateConfigRoot(TokenID(name)));
        return m_Roots.back();
    }

    // Gathers the calls of every Read in a test. GoogleTest makes a new fixture object for each
    // test, so the records start empty.
    RecordingActions actions;
    std::string m_Path;
    std::vector<TreeItem*> m_Roots;
};

TEST_F(XmlTreeParserTest, MakesARootWithSubItemsAndPropertiesFromElements) {
    TreeItem* root = Read("<TreeItem name=\"xrRoot\">\n"
                          "  <Descr>the root</Descr>\n"
                          "  <TreeItem name=\"xrSub\"><Descr>below</Descr>\n"
                          "    <TreeItem name=\"xrLeaf\"/>\n"
                          "  </TreeItem>\n"
                          "  <TreeItem name=\"xrOther\"/>\n"
                          "</TreeItem>\n");
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->GetName(), "xrRoot");
    EXPECT_FALSE(root->GetTreeParent());
    // The line breaks and indentation between the elements don't end up in the description: the
    // value is exactly the element's own text.
    EXPECT_EQ(descrPropDefPtr->GetValue(root), SharedStr("the root"));
    TreeItem* sub = root->GetItem(TokenID("xrSub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(descrPropDefPtr->GetValue(sub), SharedStr("below"));
    EXPECT_TRUE(root->GetItem(TokenID("xrSub/xrLeaf")));
    // After the sub-item's end the enclosing item is current again.
    TreeItem* other = root->GetItem(TokenID("xrOther"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetTreeParent(), root);
}

TEST_F(XmlTreeParserTest, AnswersTheItemOfTheTopElementAlsoInsideAWrapper) {
    TreeItem* context = NewRoot("xrContext");
    TreeItem* result =
        Read("<DocType><TreeItem name=\"xrTop\"><TreeItem name=\"xrInner\"/></TreeItem></DocType>", context);
    ASSERT_TRUE(result);
    // The result is neither the wrapper, which makes no item, nor xrInner, the item begun last. It
    // hangs directly below the context.
    EXPECT_STREQ(result->GetName(), "xrTop");
    EXPECT_EQ(result->GetTreeParent(), context);
    EXPECT_TRUE(context->GetItem(TokenID("xrTop/xrInner")));
}

TEST_F(XmlTreeParserTest, RefusesUnknownAndMisplacedProperties) {
    // Once asked for, the class of classes is registered under "CLASS": an element <Class> then names a meta class
    // that makes no objects, and must still be read as the property it is.
    ASSERT_TRUE(MetaClass::GetStaticClass());
    // Two names are unknown, once as attribute and once as element; the other two are known
    // properties written in the wrong form, Descr as an attribute and Class as an element. Each
    // pair has its own message.
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"<TreeItem name=\"xrBad1\" xrNoSuch=\"1\"/>", "Unknown XML attribute xrNoSuch for xrBad1: TreeItem"},
        {"<TreeItem name=\"xrBad2\" Descr=\"d\"/>", "XML Element property Descr seen as attribute for xrBad2"},
        {"<TreeItem name=\"xrBad3\"><xrNoProp>1</xrNoProp></TreeItem>", "Unknown XML element xrNoProp for xrBad3"},
        {"<TreeItem name=\"xrBad4\"><Class>x</Class></TreeItem>",
         "XML Attribute property Class seen as element for xrBad4"},
    };
    for (const Case& c : cases) {
        // Read leaves by the exception here, so ErrorOf returns its text and no root is recorded
        // for the case.
        std::string error = ErrorOf([&] { Read(c.body); });
        EXPECT_THAT(error, HasSubstr(c.message)) << c.body;
        // The position names the file and its line.
        EXPECT_THAT(error, HasSubstr(m_Path + "(2, ")) << c.body;
    }
}

TEST_F(XmlTreeParserTest, PassesOverStorageAttributesAndHandsIncludesAndDataBlocksOn) {
    TreeItem* root = Read("<TreeItem name=\"xrStore\" StorageName=\"xrFile.dat\">\n"
                          "  <xinclude:include href=\"xrPart.xml\"/>\n"
                          "  <DATAITEM name=\"xrParam\" DomainUnit=\"void\" ValuesUnit=\"Float64\">"
                          "<DATA>1.5</DATA></DATAITEM>\n"
                          "</TreeItem>");
    // A root comes back although StorageName is given, whereas an unknown attribute such as
    // xrNoSuch makes Read throw.
    ASSERT_TRUE(root);
    EXPECT_THAT(actions.includes, testing::ElementsAre("xrPart.xml"));
    EXPECT_TRUE(root->GetItem(TokenID("xrIncluded")));
    auto* param = dynamic_cast<AbstrDataItem*>(root->GetItem(TokenID("xrParam")));
    ASSERT_TRUE(param);
    // DomainUnit "void" makes the item a parameter, with one value and no rows.
    EXPECT_TRUE(param->HasVoidDomainGuarantee());
    ASSERT_EQ(actions.blocks.size(), 1u);
    // The block arrives as the unparsed text "1.5" together with the item of the enclosing
    // DATAITEM; turning it into a number is left to the receiver.
    EXPECT_EQ(actions.blocks[0], std::make_pair(std::string("xrParam"), std::string("1.5")));
}

} // namespace
