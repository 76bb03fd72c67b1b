/*
 * Checks the exported functions on Lisp objects from C++, where a failure can show in two ways.
 * The kind tests answer for every kind and for null without failing. The getters lend what the
 * object holds, give a neutral value for null, and fail on an object of another kind. With no
 * translator set that failure reaches the caller as an error whose text ErrorOf returns; with one
 * set, the translator is called and the getter answers the same neutral value as for null.
 */
#include "symbols/api/LispObj.h"

#include "LispTestSupport.h"
#include "core/api/Errors.h"
#include "core/errors/ExportFrame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

TEST(LispObjApi, KindTests) {
    LispRef number(2.5), symbol("s"), var("_v", 1), string("t", "t" + 1), cell = Read("(a)");
    // One row for each kind of object, with the answer expected from each test.
    struct Case {
        const LispObj* object;
        bool numb, symb, isVar, list, endp, realList, strn;
    } cases[] = {
        {nullptr, false, false, false, true, true, false, false},
        {number.get(), true, false, false, false, false, false, false},
        {symbol.get(), false, true, false, false, false, false, false},
        {var.get(), false, true, true, false, false, false, false},
        {string.get(), false, false, false, false, false, false, true},
        {cell.get(), false, false, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        // Names the object in a failure message, as the rows share the same checks.
        SCOPED_TRACE(SLisp(c.object));
        EXPECT_EQ(LispObj_IsNumb(c.object), c.numb);
        EXPECT_EQ(LispObj_IsSymb(c.object), c.symb);
        EXPECT_EQ(LispObj_IsVar(c.object), c.isVar);
        EXPECT_EQ(LispObj_IsList(c.object), c.list);
        EXPECT_EQ(LispObj_IsEndp(c.object), c.endp);
        EXPECT_EQ(LispObj_IsRealList(c.object), c.realList);
        EXPECT_EQ(LispObj_IsStrn(c.object), c.strn);
    }
}

TEST(LispObjApi, GettersBorrowAndRaiseOnTheWrongKind) {
    LispRef cell = Read("(name \"text\" 4)");
    EXPECT_EQ(LispObj_GetNumbVal(nullptr), 0.0);
    EXPECT_STREQ(LispObj_GetSymbStr(nullptr), "");
    EXPECT_STREQ(LispObj_GetStrnStr(nullptr), "");
    EXPECT_EQ(LispObj_GetSymbID(nullptr), 0u);
    EXPECT_EQ(LispObj_GetLeft(nullptr), nullptr);
    EXPECT_EQ(LispObj_GetRight(nullptr), nullptr);

    const LispObj* name = LispObj_GetLeft(cell.get());
    const LispObj* rest = LispObj_GetRight(cell.get());
    EXPECT_STREQ(LispObj_GetSymbStr(name), "name");
    EXPECT_EQ(LispObj_GetSymbID(name), TokenID("name").GetNr());
    EXPECT_STREQ(LispObj_GetStrnStr(LispObj_GetLeft(rest)), "text");
    EXPECT_EQ(LispObj_GetNumbVal(LispObj_GetLeft(LispObj_GetRight(rest))), 4.0);
    EXPECT_EQ(LispObj_GetRight(LispObj_GetRight(rest)), nullptr);
    // Still only the reference held by cell: the getters above added none, so their pointers live
    // no longer than the list does.
    EXPECT_EQ(cell->GetRefCount(), 1u);

    EXPECT_THAT(ErrorOf([&] { LispObj_GetNumbVal(name); }), HasSubstr("GetNumbVal"));
    EXPECT_THAT(ErrorOf([&] { LispObj_GetSymbStr(rest); }), HasSubstr("GetSymbStr"));
    // The text names the object's own operation, so its spelling differs from that of the exported
    // function.
    EXPECT_THAT(ErrorOf([&] { LispObj_GetSymbID(rest); }), HasSubstr("GetSymbId"));
    EXPECT_THAT(ErrorOf([&] { LispObj_GetStrnStr(name); }), HasSubstr("GetStrngStr"));
    EXPECT_THAT(ErrorOf([&] { LispObj_GetLeft(name); }), HasSubstr("Left"));
    EXPECT_THAT(ErrorOf([&] { LispObj_GetRight(name); }), HasSubstr("Right"));
}

namespace {
// The translator receives only the message, so its count has to be kept outside the function.
int s_LispTranslations = 0;
void CountLispTranslation(const char*) {
    ++s_LispTranslations;
}
} // namespace

TEST(LispObjApi, AWrongKindGoesToTheHostsTranslatorAndAnswersTheFailureValue) {
    // A host that translates (a C host above all) gets the error through its translator and the failure value;
    // no exception crosses into its frames.
    LispRef symbol("lispapi_symbol"), number(1.5);
    CppExceptionTranslator previous = SetCppTranslator(&CountLispTranslation);
    s_LispTranslations = 0;
    EXPECT_EQ(LispObj_GetNumbVal(symbol.get()), 0.0);
    EXPECT_STREQ(LispObj_GetSymbStr(number.get()), "");
    EXPECT_EQ(LispObj_GetSymbID(number.get()), 0u);
    EXPECT_STREQ(LispObj_GetStrnStr(symbol.get()), "");
    EXPECT_EQ(LispObj_GetLeft(symbol.get()), nullptr);
    EXPECT_EQ(LispObj_GetRight(number.get()), nullptr);
    // Put back before the counts are checked, because the translator is shared with the tests that
    // follow, and those expect errors to reach ErrorOf.
    SetCppTranslator(previous);
    EXPECT_EQ(s_LispTranslations, 6);
    // The last failure wins: the sixth call asked a number for its right side.
    EXPECT_THAT(std::string(KEL_GetLastErrorMsg()), HasSubstr("Right"));
}
