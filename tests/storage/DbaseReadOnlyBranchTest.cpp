// An attribute that a read-only branch of a dBase holder reads from the table over a domain that is not the
// table's hears which domain the table has, or that it has none, rather than that its own domain is not its own.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

TEST(DbaseReadOnlyBranch, NamesTheTableDomainThatTheAttributeMisses) {
    struct Case {
        const char* what;
        const char* holderBody;
        const char* expected;
        const char* notExpected;
    };
    const std::vector<Case> cases{
        {"a holder with no attribute of its own", "", "No attribute of /H is stored in", "the table domain /D"},
        {"a holder whose attributes are over another domain", "attribute<Int32> VAL (E);\n",
         "DataItem a has a domain that is incompatible with the table domain /E", "the table domain /D"},
        {"a unit holder, which is the table's domain", nullptr,
         "DataItem a has a domain that is incompatible with the table domain /H", "the table domain /D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        {
            ScriptModel writer(folder);
            writer.Load("unit<UInt32> D: nrofrows = 3;\n"
                        "container H: StorageName = \"%localDataProjDir%/h.dbf\" {\n"
                        "    attribute<Int32> a (D): Expr = \"int32(id(D)) + int32(1)\";\n"
                        "}\n");
            ASSERT_EQ(writer.Update("H/a"), "");
        }
        ScriptModel model(folder);
        model.Load(std::string("unit<UInt32> D: nrofrows = 3;\n"
                               "unit<UInt32> E: nrofrows = 3;\n") +
                   (c.holderBody ? "container H" : "unit<UInt32> H") +
                   ": StorageName = \"%localDataProjDir%/h.dbf\" {\n" + (c.holderBody ? c.holderBody : "") +
                   "    container Ro: StorageReadOnly = \"True\" { attribute<Int32> a (/D); }\n"
                   "}\n");
        const std::string failure = model.Failure("H/Ro/a");
        EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
        EXPECT_EQ(failure.find(c.notExpected), std::string::npos) << failure;
    }
}
