// A configuration loaded with a calculation cache that takes every calculated result, however small, as a file:
// for tests of what reads data that lies in a file.
#pragma once

#include "core/actors/InterestPtr.h"
#include "support/SourceFolder.h"
#include "support/TempFolder.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataStore.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/items/TreeItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kel::test {

class ResultsInFiles : public ::testing::Test {
protected:
    void SetUp() override {
        UseSourceRulesFile();
        m_OldMinSize = GetSwapFileMinSize();
        KEL_DataStoreManager_SetSwapfileMinSize(1);
    }
    void TearDown() override {
        m_Held.clear();
        if (m_Root)
            m_Root->EnableAutoDelete();
        if (SessionData::Curr())
            SessionData::Release();
        KEL_DataStoreManager_SetSwapfileMinSize(m_OldMinSize);
    }
    /// Loads `container <name>Root { body }` from <name>Main.kel, with its cache in the test's folder.
    void Load(const std::string& name, const std::string& body) {
        m_Folder.Write(name + "Main/config.ini", "[directories]\nCalcCacheDir=" + (m_Folder / "cache") + "\n");
        m_Folder.Write(name + "Main.kel", "container " + name + "Root {\n" + body + "}\n");
        m_Root = KEL_CreateTreeFromConfiguration((m_Folder / (name + "Main.kel")).c_str());
        ASSERT_NE(m_Root, nullptr);
    }

    TempFolder m_Folder;
    TreeItem* m_Root = nullptr;
    std::vector<InterestPtr<const TreeItem>> m_Held;

private:
    std::uint32_t m_OldMinSize = 0;
};

} // namespace kel::test
