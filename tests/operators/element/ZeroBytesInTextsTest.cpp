// A zero byte is an ordinary byte of a text: written as an escape in a script, it stays in the text with everything
// after it.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

using namespace std::literals;

class ZeroBytesInTextsTest : public test::LoadedConfigTest {
protected:
    /// All bytes of element i of the calculated or read item; the failure's text when it fails.
    std::string Bytes(const char* path, SizeT i = 0) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        if (!item || !item->IsDataItem())
            return "<no data item>";
        const auto* data = static_cast<const AbstrDataItem*>(item);
        try {
            InterestPtr<const TreeItem> interest(data);
            if (!data->PrepareDataUsage(DRL_CertainUpdate) || data->WasFailed())
                return "failed: " + std::string(data->GetFailReason().c_str());
            DataReadLock lock(data, true);
            SharedStr text = data->GetRefObj()->GetValueAsSharedStr(i);
            return std::string(text.begin(), text.end());
        } catch (const KelException& error) {
            return "failed: " + std::string(error.GetAsText().c_str());
        }
    }
};

} // namespace

TEST_F(ZeroBytesInTextsTest, EscapedZeroBytesStayInScriptTexts) {
    Load("container zbtRoot {\n"
         "  unit<UInt32> zbtTwo: nrofrows = 2;\n"
         "  parameter<String> zbtSingle: Expr = \"'a\\\\0b'\";\n"
         "  parameter<String> zbtDouble: Expr = \"'x' + \\\"\\\\0\\\\0y\\\"\";\n"
         "  parameter<String> zbtUpper: Expr = \"uppercase('a\\\\0b')\";\n"
         "  parameter<String> zbtRoundTrip: Expr = \"unquote(quote('a\\\\0b'))\";\n"
         "  attribute<String> zbtBlock (zbtTwo): ['a\\0b', 'a\\0c'];\n"
         "}\n");
    EXPECT_EQ(Bytes("zbtSingle"), "a\0b"sv);
    EXPECT_EQ(Bytes("zbtDouble"), "x\0\0y"sv);
    EXPECT_EQ(Bytes("zbtUpper"), "A\0B"sv);
    EXPECT_EQ(Bytes("zbtRoundTrip"), "a\0b"sv);
    EXPECT_EQ(Bytes("zbtBlock", 0), "a\0b"sv);
    EXPECT_EQ(Bytes("zbtBlock", 1), "a\0c"sv);
}

} // namespace kel
