// The fixture of tests that load a configuration from a text and calculate its rules: the rules file of the source
// tree, the loaded root, and its release with the session it opened.
#pragma once

#include "syntax/api/ConfigLoad.h"
#include "tree/cache/SessionData.h"
#include "tree/items/TreeItem.h"

#include "support/SourceFolder.h"

#include <gtest/gtest.h>

namespace kel::test {

class LoadedConfigTest : public ::testing::Test {
protected:
    void SetUp() override { UseSourceRulesFile(); }
    void TearDown() override {
        if (m_Root)
            m_Root->EnableAutoDelete();
        if (SessionData::Curr() && SessionData::Curr()->GetRoot() == m_Root)
            SessionData::Release();
    }

    void Load(const char* script) {
        m_Root = KEL_CreateTreeFromString(script);
        ASSERT_NE(m_Root, nullptr);
    }

    TreeItem* m_Root = nullptr;
};

} // namespace kel::test
