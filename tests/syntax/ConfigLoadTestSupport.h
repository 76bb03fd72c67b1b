// Test doubles for loading: the data and calculation services that loading asks of the layers above the item
// tree, with data items that record their units and blocks, and a folder of script files of the test's own.
#pragma once

#include "syntax/ConfigLoadServices.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueWrap.h"
#include "syntax/DataBlockTask.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/ConstDC.h"
#include "tree/calculation/DataController.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/storage/StorageProperties.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kel::test {

/// Installs services without a data store.
class LoadServices : public ConfigLoadServices {
public:
    LoadServices() : m_Previous(Install(this)) {}
    ~LoadServices() override { Install(m_Previous); }

    SafeFileWriterArray* GetCurrentWriters() override { return nullptr; }

private:
    ConfigLoadServices* m_Previous;
};

/// Rules as far as a page needs them, in place of the operator library and the data items' glue: the text x is
/// the string constant "{x}" and "fail" fails.
class PageRules : public AcConstructor {
public:
    PageRules() : m_Previous(AbstrCalculator::GetConstructor()) { AbstrCalculator::SetConstructor(this); }
    ~PageRules() override { AbstrCalculator::SetConstructor(m_Previous); }

    AbstrCalculator* CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) override {
        if (text.view() == "fail")
            throwErrorD("Test", "expression failed");
        std::string braced(1, '{');
        braced.append(text.view());
        braced.push_back('}');
        LispRef constant(braced.c_str(), braced.c_str() + braced.size());
        return new DC_Ptr(holder, role, DataController::GetDataController(constant).get());
    }
    AbstrCalculator* CreateFromLispRef(const TreeItem*, LispPtr) override { return nullptr; }
    AbstrCalculator* CopyDataBlockTask(AbstrDataItem* target, const AbstrCalculator* source) override {
        return new DataBlockTask(target, *static_cast<const DataBlockTask*>(source));
    }
    AbstrCalculator* CreateDataBlockTask(AbstrDataItem* target, WeakStr text, std::uint32_t count) override {
        return new DataBlockTask(target, text.begin(), text.end(), count);
    }
    LispRef RewriteLisp(LispPtr expr) override { return expr; }

private:
    AcConstructor* m_Previous;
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

/// Closes the loaded configuration and its session at the end of the test.
struct LoadedTree {
    TreeItem* root = nullptr;
    LoadedTree(TreeItem* r) : root(r) {}
    LoadedTree(const LoadedTree&) = delete;
    ~LoadedTree() {
        if (root)
            root->EnableAutoDelete();
        if (SessionData::Curr() && SessionData::Curr()->GetRoot() == root)
            SessionData::Release();
    }
    TreeItem* operator->() const { return root; }
    TreeItem* Item(const char* path) const { return root->GetItem(TokenID(path)); }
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
