// Integer literals of a rule whose negation only a 64-bit number holds: they keep the value that was written.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

class WideIntegerLiteralsTest : public test::LoadedConfigTest {
protected:
    /// The value of the calculated parameter as text, which shows all 64 bits; the failure's text when it fails.
    std::string Text(const char* path) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        if (!item || !item->IsDataItem())
            return "<no data item>";
        const auto* data = static_cast<const AbstrDataItem*>(item);
        try {
            InterestPtr<const TreeItem> interest(data);
            if (!data->PrepareDataUsage(DRL_CertainUpdate) || data->WasFailed())
                return "failed: " + std::string(data->GetFailReason().c_str());
            DataReadLock lock(data, true);
            return std::string(data->GetRefObj()->GetValueAsSharedStr(0).c_str());
        } catch (const KelException& error) {
            return "failed: " + std::string(error.GetAsText().c_str());
        }
    }
};

} // namespace

TEST_F(WideIntegerLiteralsTest, NegatedLiteralsKeepTheirValue) {
    struct Case {
        const char* name;
        const char* rule;
        const char* value;
    };
    const Case cases[] = {
        {"wilCast", "Int64(-3000000000)", "-3000000000"},
        {"wilBare", "-3000000000", "-3000000000"},
        {"wilLargest", "-4294967294", "-4294967294"},
        {"wilJustWide", "Int64(-2147483649)", "-2147483649"},
        // The most negative 32-bit number and everything above it are still negated in 32 bits.
        {"wilNarrowest", "Int64(-2147483648)", "-2147483648"},
        {"wilSmall", "Int64(-3)", "-3"},
        {"wilSum", "Int64(1) + -3000000000", "-2999999999"},
        {"wilTwice", "- -3000000000", "3000000000"},
    };
    std::string script = "container wilRoot {\n";
    for (const Case& c : cases)
        script += std::string("  parameter<Int64> ") + c.name + ": Expr = \"" + c.rule + "\";\n";
    script += "}\n";
    Load(script.c_str());
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.name), c.value) << c.rule;
}

} // namespace kel
