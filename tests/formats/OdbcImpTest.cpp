/*
 * Checks the ODBC layer in two ways: as plain text work on connection strings, and against a real
 * SQLite file in a temporary folder, for which the SQLite3 driver must be installed. A TDatabase
 * composes its connection string from source, user and password, and a TRecordSet then runs one
 * statement on it. The later tests share the Rows fixture, which makes a new table of 25 rows for
 * each test, so that none depends on what another changed. Where failures are provoked, the
 * message is compared too, since it has to name the source or statement and keep the password out.
 */
#include "formats/odbc/OdbcImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kel;
using namespace kel::test;

namespace {

TEST(OdbcImp, PasswordsAreMaskedInAnyCaseAndWithinBraces) {
    // The second case has the hard value: within braces a semicolon does not end the value and }}
    // stands for one brace, so the mask must run up to the last brace, just before ;uid. The last
    // case shows that PWD must be the whole key, not the end of a longer one. The key keeps its
    // own letter case in the result.
    const std::pair<const char*, const char*> cases[] = {
        {"DSN=x;PWD=secret;UID=me", "DSN=x;PWD=***;UID=me"},
        {"dsn=x;pwd={a;b}}c};uid=me", "dsn=x;pwd=***;uid=me"},
        {"Pwd=tail", "Pwd=***"},
        {"DSN=x;XPWD=keep", "DSN=x;XPWD=keep"},
    };
    for (auto [text, masked] : cases)
        EXPECT_EQ(MaskPassword(text), masked) << text;
    EXPECT_EQ(ConnectionValue("plain"), "plain");
    // The semicolon would end a bare value, so the value goes in braces, and its own closing brace
    // is doubled to tell it from the one that ends the value.
    EXPECT_EQ(ConnectionValue("a;b}c"), "{a;b}}c}");
}

TEST(OdbcImp, TheConnectionStringIsComposedFromSourceUserAndPassword) {
    struct Case {
        const char* source;
        const char* user;
        const char* password;
        const char* expected;
        TDriverType type;
    };
    // A bare word becomes a DSN, and a path to an .mdb file gets the Access driver and the folder
    // given to the constructor. A source that already has keys is kept as it is, so DefaultDir=/e
    // is not replaced by /proj. User and password are appended when not empty; p;w} ends in three
    // braces, its own one doubled and the one that closes the value.
    const Case cases[] = {
        {"Census", "", "", "DSN=Census", DT_Other},
        {"/data/x.mdb", "", "", "DBQ=/data/x.mdb;Driver={Microsoft Access Driver (*.mdb)};DefaultDir=/proj",
         DT_AccessFile},
        {"DBQ=/d/y.mdb;Driver=x;DefaultDir=/e", "u", "", "DBQ=/d/y.mdb;Driver=x;DefaultDir=/e;UID=u", DT_AccessFile},
        {"DSN=Census;Trusted_Connection=Yes", "u", "p;w}", "DSN=Census;Trusted_Connection=Yes;UID=u;PWD={p;w}}}",
         DT_Other},
    };
    for (const Case& c : cases) {
        TDatabase database("/proj");
        database.SetDatasourceName(c.source);
        database.SetUserName(c.user);
        database.SetPassword(c.password);
        EXPECT_EQ(database.GetDriverType(), c.type) << c.source;
        EXPECT_STREQ(database.GetConnectionString(), c.expected);
    }
}

TEST(OdbcImp, AnotherTextDisconnectsAndTheSameKeepsTheConnection) {
    TempFolder folder;
    std::string connection = SqliteConnection(folder / "t.db");
    TDatabase database("");
    database.SetDatasourceName(connection.c_str());
    database.Open();
    ASSERT_TRUE(database.IsConnected());
    database.SetDatasourceName(connection.c_str());
    EXPECT_TRUE(database.IsConnected());
    database.SetPassword("Secret");
    // Opened again, so that the next change meets a live connection; otherwise the check after it
    // would pass even if the letter case of the password were ignored.
    database.Open();
    // A password in other letter case is another password.
    database.SetPassword("secret");
    EXPECT_FALSE(database.IsConnected());
    database.Open();
    database.Close();
    // Closing what is already closed must do nothing and raise nothing.
    database.Close();
    EXPECT_FALSE(database.IsConnected());
}

TEST(OdbcImp, AFailedConnectionNamesTheSourceButNoPassword) {
    TDatabase database("");
    database.SetDatasourceName("DSN=kelNoSuchSource");
    database.SetUserName("me");
    // The semicolon is deliberate: a mask that stopped at it would leave "cret" in the message,
    // which is why that tail is searched for and not the whole password.
    database.SetPassword("se;cret");
    std::string error = TextOf([&] { database.Open(); });
    EXPECT_NE(error.find("ODBC error: IM002"), std::string::npos) << error;
    EXPECT_NE(error.find("Database : DSN=kelNoSuchSource"), std::string::npos) << error;
    EXPECT_EQ(error.find("cret"), std::string::npos) << error;
    EXPECT_FALSE(database.IsConnected());
}

/// A database with a table T of 25 rows: N is 0 to 24, S its text, null where N is 7.
struct Rows : ::testing::Test {
    Rows() {
        database.SetDatasourceName(SqliteConnection(folder / "r.db").c_str());
        ExecuteSql(database, {"CREATE TABLE T (N INTEGER, S VARCHAR(4), W NVARCHAR(5))"});
        std::string insert = "INSERT INTO T VALUES ";
        // Builds one statement with 25 value lists, such as (0, '0', 'w'), (1, '1', 'w'), with a
        // comma before each but the first; row 7 becomes (7, NULL, 'w').
        for (int i = 0; i != 25; ++i)
            insert += (i ? ", (" : "(") + std::to_string(i) + (i == 7 ? ", NULL" : ", '" + std::to_string(i) + "'") +
                      ", 'w')";
        ExecuteSql(database, {insert.c_str()});
    }
    // Declared before the database, so it is destroyed after it: the connection is gone before the
    // folder that holds its file.
    TempFolder folder;
    TDatabase database{""};
};

TEST_F(Rows, FramesAreFetchedOnlyWhenTheRowLeavesTheBlock) {
    TRecordSet records(&database);
    records.CreateRecordSet("SELECT N, S FROM T ORDER BY N");
    EXPECT_TRUE(records.AtEnd());
    records.Next(); // not open: nothing happens
    EXPECT_EQ(records.CurrentRow(), -1);
    records.SetFrameSize(10);
    TRecordSetOpenLock lock(records);
    records.Next();
    EXPECT_EQ(records.RowsFetched(), 10u);
    TColumn& n = records.m_Columns.m_Columns[0];
    TColumn& s = records.m_Columns.m_Columns[1];
    EXPECT_EQ(n.CType(), SQL_C_SLONG);
    EXPECT_STREQ(n.AsString(), "0");
    // From row 0 to row 7, still within the first frame of rows 0 to 9. The null there has the
    // text "null", so IsNull is what tells it from a string of those letters.
    records.Next(7);
    EXPECT_EQ(records.CurrentRow(), 7);
    EXPECT_STREQ(s.AsString(), "null");
    EXPECT_TRUE(s.IsNull());
    records.Next(5);
    EXPECT_EQ(records.CurrentRow(), 12);
    EXPECT_STREQ(n.AsString(), "12");
    EXPECT_STREQ(s.AsString(), "12");
    // Frames start at multiples of the frame size: row 24 lies in the frame from row 20, which
    // holds the 5 rows left. Had the second frame started at row 12, the third would start at 22
    // and hold 3.
    records.Next(12);
    EXPECT_EQ(records.CurrentRow(), 24);
    EXPECT_EQ(records.RowsFetched(), 5u);
    EXPECT_FALSE(records.AtEnd());
    // The last row is not yet the end; it takes one more step to get there.
    records.Next();
    EXPECT_TRUE(records.AtEnd());
}

TEST_F(Rows, CountsByKindAndKeepsTheCountUntilTheTextChanges) {
    TRecordSet records(&database);
    // One record set, its text changed each time: another text, even only in letter case, is another statement
    // with its own count.
    const std::pair<const char*, std::uint32_t> queries[] = {{"SELECT * FROM T", 25},
                                                             {"SELECT * FROM T", 25},
                                                             {"SELECT * FROM T WHERE W = 'W'", 0},
                                                             {"SELECT * FROM T WHERE W = 'w'", 25},
                                                             {"SELECT * FROM T WHERE N < 3", 3}};
    // The third query finds nothing, as W holds 'w' in all rows and SQLite compares text by letter
    // case. The fourth would get that 0 again if the kept count were looked up without regard to
    // case.
    for (auto [sql, count] : queries) {
        records.CreateRecordSet(sql);
        EXPECT_EQ(records.RecordCount(), count) << sql;
    }
    records.CreateExecSQL("DELETE FROM T WHERE N > 100");
    EXPECT_EQ(records.RecordCount(), 0u);
}

TEST_F(Rows, OneOpenQueryAtATimeAndALockedOneIsNotClosed) {
    TRecordSet first(&database), second(&database);
    first.CreateRecordSet("SELECT N FROM T");
    second.CreateRecordSet("SELECT S FROM T");
    // The lock is what makes the second open fail below; the error must show both statements, the
    // refused one and the one that holds the database.
    first.OpenLocked();
    std::string error = TextOf([&] { second.OpenLocked(); });
    EXPECT_NE(error.find("SetMonade failed for:\nRecordSet(OpenSQL): SELECT S FROM T"), std::string::npos) << error;
    EXPECT_NE(error.find("currently locking that database:\nRecordSet(OpenSQL): SELECT N FROM T"), std::string::npos);
    // With the lock gone the second query may take the database over, and the first is then no
    // longer active.
    first.UnLockThis();
    second.OpenLocked();
    EXPECT_FALSE(first.IsActive());
    EXPECT_TRUE(second.IsActive());
}

TEST_F(Rows, AnExternalBufferReceivesAWholeFrame) {
    TRecordSet records(&database);
    records.CreateRecordSet("SELECT N, W FROM T ORDER BY N");
    records.SetFrameSize(25);
    // Without buffers of their own, columns receive data only where BindExternal points them; the
    // text column is left unbound and so still has no buffer after the fetch.
    records.UnbindAllInternal();
    std::vector<double> values(25, -1);
    TRecordSetOpenLock lock(records);
    // Wide characters are text, not integers.
    EXPECT_EQ(records.m_Columns.m_Columns[1].CType(), SQL_C_CHAR);
    // Refused for its size: 192 bytes are not 25 rows of the column, neither as 4-byte integers
    // (100 bytes) nor as doubles (200). Columns count from 1 here but from 0 in m_Columns.
    EXPECT_FALSE(records.BindExternal(1, values.data(), 24 * sizeof(double)));
    // The type must be changed before the buffer is bound; afterwards Redefine raises an error, as
    // the last check shows.
    records.m_Columns.m_Columns[0].Redefine(SQL_C_DOUBLE, sizeof(double));
    ASSERT_TRUE(records.BindExternal(1, values.data(), 25 * sizeof(double)));
    // From before the first row, -1, a step of 25 lands on row 24, the last of the frame, so one
    // fetch fills the whole vector.
    records.Next(25);
    EXPECT_EQ(records.RowsFetched(), 25u);
    EXPECT_EQ(values[24], 24.0);
    EXPECT_EQ(values[3], 3.0);
    EXPECT_TRUE(records.m_Columns.m_Columns[1].Buffer() == nullptr);
    EXPECT_NE(TextOf([&] { records.m_Columns.m_Columns[0].Redefine(SQL_C_SLONG, 4); }).find("Cannot reset column"),
              std::string::npos);
}

TEST_F(Rows, ValuesAsTextByType) {
    // 4294967295 is the largest unsigned 32-bit number and would show as -1 if read as signed. The
    // date is given year first and comes back day first.
    ExecuteSql(database, {"CREATE TABLE V (U INTEGER UNSIGNED, D DATE, R REAL)",
                          "INSERT INTO V VALUES (4294967295, '2008-12-31', 0.5)"});
    TRecordSet records(&database);
    records.CreateRecordSet("SELECT * FROM V");
    TRecordSetOpenLock lock(records);
    records.Next();
    std::vector<std::string> texts;
    texts.reserve(records.m_Columns.m_Columns.size());
    // AsString may give a null pointer, from which no std::string may be made.
    for (TColumn& column : records.m_Columns.m_Columns)
        texts.push_back(column.AsString() ? column.AsString() : "(none)");
    EXPECT_EQ(texts, (std::vector<std::string>{"4294967295", "31-12-2008", "5.000000E-01"}));
}

TEST_F(Rows, NamesAreQuotedInTheCatalogueSpelling) {
    ExecuteSql(database, {"CREATE TABLE \"odd \"\"Name\" (A INTEGER)", "INSERT INTO \"odd \"\"Name\" VALUES (4)"});
    // The name is looked up without regard to letter case, and the answer has the spelling of the
    // CREATE statement, with its quote single again. Quote then doubles that quote for use in SQL.
    std::string name = database.CatalogueName("ODD \"NAME");
    EXPECT_EQ(name, "odd \"Name");
    EXPECT_EQ(database.Quote(name), "\"odd \"\"Name\"");
    TRecordSet tables(&database);
    tables.CreateTableInfo();
    EXPECT_EQ(tables.RecordCount(), 2u);
    TRecordSet records(&database);
    records.CreateRecordSet(("SELECT * FROM " + database.Quote(name)).c_str());
    EXPECT_EQ(records.RecordCount(), 1u);
    // Starts at 9, which is neither answer, so both results must have been written by FindByName:
    // 1 for the first column, found in any letter case, and 0 for a name that is not there. If the
    // columns are not known after counting, the record set is opened and searched once more.
    SQLUSMALLINT column = 9;
    EXPECT_TRUE(records.m_Columns.FindByName("a", column) ||
                (records.OpenLocked(), records.m_Columns.FindByName("a", column)));
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(records.m_Columns.FindByName("b", column));
    EXPECT_EQ(column, 0);
}

} // namespace
