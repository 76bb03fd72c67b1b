// The fixture of tests that load a configuration from a text and calculate its rules: the rules file of the source
// tree, the loaded root, and its release with the session it opened.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

    /// The values of a data item of the loaded tree as doubles, calculated under an interest of the caller's own
    /// and let go again; a failure fails the test and gives no values.
    std::vector<double> CalculatedValues(const char* path) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        EXPECT_TRUE(item && item->IsDataItem()) << path;
        if (!item || !item->IsDataItem())
            return {};
        const auto* data = static_cast<const AbstrDataItem*>(item);
        InterestPtr<const TreeItem> interest(data);
        EXPECT_TRUE(data->PrepareDataUsage(DRL_CertainUpdate)) << path << ": " << data->GetFailReason().c_str();
        if (data->WasFailed())
            return {};
        PreparedDataReadLock lock(data, true);
        std::vector<double> values;
        for (SizeT i = 0, n = data->GetAbstrDomainUnit()->GetCount(); i != n; ++i)
            values.push_back(data->GetRefObj()->GetValueAsFloat64(i));
        return values;
    }

    /// Element i of a data item of the loaded tree as text, every byte of it (zero bytes too), calculated under an
    /// interest of the caller's own; the failure's text when it fails.
    std::string CalculatedText(const char* path, SizeT i = 0) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        if (!item || !item->IsDataItem())
            return "<no data item>";
        const auto* data = static_cast<const AbstrDataItem*>(item);
        try {
            InterestPtr<const TreeItem> interest(data);
            if (!data->PrepareDataUsage(DRL_CertainUpdate) || data->WasFailed())
                return "failed: " + std::string(data->GetFailReason().c_str());
            DataReadLock lock(data, true);
            const SharedStr text = data->GetRefObj()->GetValueAsSharedStr(i);
            return std::string(text.begin(), text.end());
        } catch (const KelException& error) {
            return "failed: " + std::string(error.GetAsText().c_str());
        }
    }

    TreeItem* m_Root = nullptr;
};

} // namespace kel::test
