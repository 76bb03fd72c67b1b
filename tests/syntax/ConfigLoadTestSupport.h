// Test doubles for loading: the data and calculation services that loading asks of the layers above the item
// tree, with data items that record their units and blocks, and a folder of script files of the test's own.
#pragma once

#include "syntax/ConfigLoadServices.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/storage/StorageProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kel::test {

/// A data item that keeps what the script said of it, and its one value as a text.
class LoadDataItem : public TreeItem {
public:
    LoadDataItem() { ++s_Alive; }
    ~LoadDataItem() override { --s_Alive; }

    bool IsDataItem() const override { return true; }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass() {
        static TreeItemClass cls([]() -> PersistentObject* { return new LoadDataItem; }, TreeItem::GetStaticClass(),
                                 TokenID("ldDataItem"));
        return &cls;
    }

    TokenID domain, values;
    ValueComposition composition = VC_Unknown;
    std::string blockText;
    std::uint32_t blockCount = 0;
    std::string value;

    static inline int s_Alive = 0;
};

/// Records the session's steps; evaluates an expression as its text between braces, "none" as undefined.
class LoadServices : public ConfigLoadServices {
public:
    LoadServices() : m_Previous(Install(this)) {}
    ~LoadServices() override { Install(m_Previous); }

    std::vector<std::string> sessionSteps;
    std::string configDir;
    bool colFirst = false;
    std::vector<std::string> xmlReads;

    void CreateSession(WeakStr folder, WeakStr name) override {
        sessionSteps.push_back("create " + std::string(folder.view()) + " " + std::string(name.view()));
    }
    SharedStr GetConfigDir() override { return SharedStr(configDir.c_str()); }
    void SetConfigPointColFirst(bool on) override { colFirst = on; }
    void OpenSession(TreeItem* root) override { sessionSteps.push_back("open " + std::string(root->GetName())); }
    void ReleaseSession() override { sessionSteps.push_back("release"); }
    SafeFileWriterArray* GetCurrentWriters() override { return nullptr; }

    TreeItem* CreateDataItem(TreeItem* parent, TokenID name, TokenID domain, TokenID values,
                             ValueComposition composition) override {
        auto* item = static_cast<LoadDataItem*>(parent->CreateItem(name, LoadDataItem::GetStaticClass()));
        item->domain = domain;
        item->values = values;
        item->composition = composition;
        return item;
    }
    void SetDataBlock(TreeItem* item, CharPtrRange text, std::uint32_t count) override {
        auto* data = static_cast<LoadDataItem*>(item);
        data->blockText.assign(text.begin(), text.end());
        data->blockCount = count;
    }
    TreeItem* ReadXmlTree(WeakStr fullPath, TreeItem* context) override {
        xmlReads.push_back(std::string(fullPath.view()));
        return context ? context->CreateItem(TokenID("ldFromXml")) : TreeItem::CreateConfigRoot(TokenID("ldFromXml"));
    }

    SharedStr EvaluateExpr(const TreeItem*, WeakStr expr) override {
        if (expr.view() == "none")
            return SharedStr::Undefined();
        if (expr.view() == "fail")
            throwErrorD("Test", "expression failed");
        return SharedStr(("{" + std::string(expr.view()) + "}").c_str());
    }
    bool IsParameter(const TreeItem* item) override {
        return item->IsDataItem() && static_cast<const LoadDataItem*>(item)->domain == TokenID("void");
    }
    void SetParameterValue(TreeItem* parameter, WeakStr text) override {
        static_cast<LoadDataItem*>(parameter)->value = std::string(text.view());
    }

private:
    ConfigLoadServices* m_Previous;
};

/// Writes the storage properties through the property table, which does not install its access here yet.
class TablePropertyAccess : public StoragePropertyAccess {
public:
    TablePropertyAccess() : m_Previous(SetStoragePropertyAccess(this)) {}
    ~TablePropertyAccess() override { SetStoragePropertyAccess(m_Previous); }
    void Write(TreeItem* item, TokenID property, WeakStr value) const override {
        item->GetDynamicClass()->FindPropDef(property)->SetValueAsCharArray(item, value.c_str());
    }

private:
    StoragePropertyAccess* m_Previous;
};

/// A fresh folder for script files, removed at the end of the test.
class ScriptFolder {
public:
    ScriptFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ldScriptsXXXXXX").string();
        m_Path = mkdtemp(pattern.data());
    }
    ~ScriptFolder() { std::filesystem::remove_all(m_Path); }

    std::string Path() const { return m_Path; }
    std::string Write(const std::string& relative, const std::string& text) const {
        std::filesystem::path file = std::filesystem::path(m_Path) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::string m_Path;
};

/// The text of the error that the call raises; empty when it raises none.
template <typename Call>
std::string ErrorOf(Call&& call) {
    try {
        call();
    } catch (const KelException& e) {
        return std::string(e.GetAsText().view());
    }
    return {};
}

} // namespace kel::test
