/*
 * Exports a description of each written data item to an INI or XML file and reads the file back.
 * The description is a subtree of the configuration: the containers under Contents become
 * sections, their data items become keys, and FileName and FileType choose the target. The fixture
 * builds that subtree with a holder whose storage manager does the export. The tests then change
 * single items of it and compare the resulting file.
 */
#include "tree/storage/AbstrStorageManager.h"

#include "core/platform/IniFile.h"
#include "tree/items/TreeItem.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/storage/StorageTestSession.h"
#include "tree/storage/TestStorageKind.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TestDataItem;

/// /miRoot/ExportSettings/MetaInfo with Contents (sections "General" and "Empty") and a FileName, and two data
/// items written, "miA" and "miB".
class MetaInfoExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterTestKinds();
        root = TreeItem::CreateConfigRoot(TokenID("miRoot"));
        metaInfo = root->CreateItemFromPath("ExportSettings/MetaInfo");
        contents = metaInfo->CreateItem(TokenID("Contents"));
        TreeItem* general = contents->CreateItem(TokenID("General"));
        Data(general, "miProducer", "Tarkel");
        // A value starting with '=' is an expression. The test session answers with the name of
        // the item being written followed by the text, so miA gives "miA_layer".
        Data(general, "miLayer", "=_layer");
        // A plain item without data, to show that it yields no key.
        general->CreateItem(TokenID("miNoData"));
        contents->CreateItem(TokenID("Empty"));
        // The placeholder takes the storage's file name without its extension:
        // "grid.keltestrecstore" gives "grid.ini".
        fileName = Data(metaInfo, "FileName", "%storageBaseName%.ini");
        holder = root->CreateItem(TokenID("miHolder"));
        props.Set(holder, "StorageName", (folder / "grid.keltestrecstore").c_str());
        a = holder->CreateItem(TokenID("miA"), TestDataItem::GetStaticClass());
        b = holder->CreateItem(TokenID("miB"), TestDataItem::GetStaticClass());
        // Asked for after StorageName is set, since the manager is made from that property.
        manager = holder->GetStorageManager();
    }
    void TearDown() override {
        root->EnableAutoDelete();
        root.reset();
    }
    TestDataItem* Data(TreeItem* parent, const char* name, const char* value) {
        auto* item = static_cast<TestDataItem*>(parent->CreateItem(TokenID(name), TestDataItem::GetStaticClass()));
        item->value = value;
        return item;
    }

    test::TempFolder folder;
    test::TestPropertyAccess props;
    // Uses `folder` in its initializer, so it must stay declared after it.
    test::TestStorageSession session{folder.Path(), folder.Path()};
    SharedPtr<TreeItem> root;
    TreeItem* metaInfo = nullptr;
    TreeItem* contents = nullptr;
    TestDataItem* fileName = nullptr;
    TreeItem* holder = nullptr;
    TreeItem* a = nullptr;
    TreeItem* b = nullptr;
    AbstrStorageManager* manager = nullptr;
};

TEST_F(MetaInfoExportTest, IniKeysAreEvaluatedForEachItemWritten) {
    manager->ExportMetaInfo(holder, a);
    SharedStr file = folder.Str("grid.ini");
    EXPECT_EQ(std::string(GetConfigKey(file, "General", "miProducer").view()), "Tarkel");
    EXPECT_EQ(std::string(GetConfigKey(file, "General", "miLayer").view()), "miA_layer");
    EXPECT_FALSE(GetConfigKey(file, "General", "miNoData").IsDefined());
    // In the INI form a section without keys leaves no trace; the XML form does write it.
    EXPECT_EQ(folder.Read("grid.ini").find("Empty"), std::string::npos);
    manager->ExportMetaInfo(holder, b);
    // The second export goes to the same file and replaces the key, so the file describes the item
    // written last.
    EXPECT_EQ(std::string(GetConfigKey(file, "General", "miLayer").view()), "miB_layer");
    EXPECT_TRUE(metaInfo->GetKeepDataState());
    EXPECT_TRUE(fileName->GetKeepDataState());
}

TEST_F(MetaInfoExportTest, FileTypeXmlChoosesXmlInAnyCase) {
    Data(metaInfo, "FileType", "XML");
    // A full path without placeholders is used as it stands, whatever the storage is called.
    fileName->value = folder / "meta.xml";
    manager->ExportMetaInfo(holder, a);
    std::string text = folder.Read("meta.xml");
    EXPECT_NE(text.find("<DocType name=\"TarkelMetaInfo\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<miLayer>miA_layer"), std::string::npos) << text;
    EXPECT_NE(text.find("<Empty>"), std::string::npos) << text;
}

TEST_F(MetaInfoExportTest, WithoutADescriptionOrAFileNameNothingIsWritten) {
    fileName->value.clear();
    manager->ExportMetaInfo(holder, a);
    // The description is marked to keep its data even though the empty file name ends the export
    // early.
    EXPECT_TRUE(metaInfo->GetKeepDataState());
    EXPECT_FALSE(folder.Exists("grid.ini"));

    SharedPtr<TreeItem> other = TreeItem::CreateConfigRoot(TokenID("miOther"));
    TreeItem* lone = other->CreateItem(TokenID("miLone"), TestDataItem::GetStaticClass());
    // The description is looked up from the item written, not from the holder. This item's root
    // has no ExportSettings, so the call returns without an error.
    manager->ExportMetaInfo(holder, lone);
    other->EnableAutoDelete();
}

TEST_F(MetaInfoExportTest, AFileNameThatIsNoDataItemIsRefused) {
    SharedPtr<TreeItem> other = TreeItem::CreateConfigRoot(TokenID("miBad"));
    TreeItem* info = other->CreateItemFromPath("ExportSettings/MetaInfo");
    info->CreateItem(TokenID("Contents"));
    // Made without a class, so it is a plain item and the cast to a data item raises.
    info->CreateItem(TokenID("FileName"));
    TreeItem* item = other->CreateItem(TokenID("miWritten"), TestDataItem::GetStaticClass());
    std::string error = test::TextOf([&] { manager->ExportMetaInfo(holder, item); });
    EXPECT_NE(error.find("cannot be casted to type AbstrDataItem"), std::string::npos) << error;
    other->EnableAutoDelete();
}

} // namespace
} // namespace kel
