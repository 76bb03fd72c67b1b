#include "formats/odbc/OdbcImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

TEST(OdbcImp, PasswordsAreMaskedInAnyCaseAndWithinBraces) {
    const std::pair<const char*, const char*> cases[] = {
        {"DSN=x;PWD=secret;UID=me", "DSN=x;PWD=***;UID=me"},
        {"dsn=x;pwd={a;b}}c};uid=me", "dsn=x;pwd=***;uid=me"},
        {"Pwd=tail", "Pwd=***"},
        {"DSN=x;XPWD=keep", "DSN=x;XPWD=keep"},
    };
    for (auto [text, masked] : cases)
        EXPECT_EQ(MaskPassword(text), masked) << text;
    EXPECT_EQ(ConnectionValue("plain"), "plain");
    EXPECT_EQ(ConnectionValue("a;b}c"), "{a;b}}c}");
}

TEST(OdbcImp, TablesQueriesAndNullsOfASqliteDatabase) {
    TempFolder folder;
    TDatabase database("Driver=SQLite3;Database=" + (folder / "t.db"), "", "");
    // A table name that needs its quotes, also in the catalogue's spelling.
    TRecordSet(database, "CREATE TABLE \"odd \"\"name\" (Code INTEGER, Town VARCHAR(10))");
    TRecordSet(database, "INSERT INTO \"odd \"\"name\" VALUES (1, 'a'), (NULL, 'bb'), (3, NULL)");
    std::vector<TTable> tables = database.ListTables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].m_Name, "odd \"name");
    EXPECT_EQ(tables[0].m_Type, "TABLE");
    TRecordSet records(database, "SELECT * FROM " + database.Quote(tables[0].m_Name));
    ASSERT_EQ(records.ColumnIndex("town"), 1);
    std::vector<double> reals;
    std::vector<std::int64_t> integers;
    std::vector<bool> defined;
    records.FetchNumbers(0, 3, reals, integers, defined, true);
    EXPECT_EQ(integers[0], 1);
    EXPECT_EQ(defined, (std::vector<bool>{true, false, true}));
    // Fewer rows than counted is an error, not a short result.
    TRecordSet again(database, "SELECT Town FROM " + database.Quote(tables[0].m_Name));
    std::vector<std::string> texts;
    EXPECT_NE(TextOf([&] { again.FetchTexts(0, 4, texts, defined); }).find("3 rows were fetched"), std::string::npos);
    EXPECT_EQ(texts[1], "bb");
    EXPECT_FALSE(defined[2]);
}

TEST(OdbcImp, AFailedConnectionShowsNoPassword) {
    std::string error = TextOf([] { TDatabase("DSN=kelNoSuchSource", "me", "se;cret"); });
    EXPECT_EQ(error.find("se;cret"), std::string::npos);
    EXPECT_NE(error.find("PWD=***"), std::string::npos);
}

} // namespace
