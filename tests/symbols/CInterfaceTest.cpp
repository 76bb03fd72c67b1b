// A host that knows the libraries only through their C headers: everything below is written as a C program would
// write it (no namespace of ours, no class of ours), so that a header that a C host cannot use fails here.
#include "core/api/Actors.h"
#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "core/api/Services.h"
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "symbols/api/LispObj.h"

#include "HostExpressions.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

namespace {

// What the two callbacks below saw, for the tests to compare. It holds plain data only, so that
// SetUp can clear it with memset.
struct HostRecord {
    int translated;
    char lastTranslated[512];
    int messages;
    // Indexed by severity, 0 to 5.
    int severities[6];
    char lastMessage[512];
};

// Global because the translator is called with a message only and has no client data to find its
// record by.
HostRecord s_Host;

// Returns instead of throwing, so a failing call goes on to answer its failure value. The text is
// kept because the pointer is only lent for the call; snprintf cuts it to 511 characters and a
// terminator.
void Translate(const char* message) {
    ++s_Host.translated;
    snprintf(s_Host.lastTranslated, sizeof s_Host.lastTranslated, "%s", message);
}

// The client data is the address given at registration, here that of s_Host, and comes back as an
// untyped pointer.
void Receive(void* clientData, int severity, const char* text) {
    HostRecord* host = (HostRecord*)clientData;
    ++host->messages;
    // Another severity still counts in messages but must not index outside the six counters.
    if (severity >= 0 && severity <= 5)
        ++host->severities[severity];
    snprintf(host->lastMessage, sizeof host->lastMessage, "%s", text);
}

/// Set up as a windowed host does at start-up: program folder (which makes this the main thread), a translator
/// that returns and a message callback.
class CInterface : public testing::Test {
protected:
    void SetUp() override {
        // The record outlives each test, so its counts have to start at zero again before the
        // callbacks are registered.
        memset(&s_Host, 0, sizeof s_Host);
        KEL_Appl_SetExeDir(".");
        DBG_Trace("host starts"); // sends on what waited for a main thread, before the host listens
        KEL_SetGlobalCppExceptionTranslator(&Translate);
        KEL_RegisterMsgCallback(&Receive, &s_Host);
    }
    void TearDown() override {
        // A registration is identified by function and client data together, so both must be the
        // same as in SetUp.
        KEL_ReleaseMsgCallback(&Receive, &s_Host);
        KEL_SetGlobalCppExceptionTranslator(NULL);
        // From here on the pointers that HostExpressions_Read gave out in the test are no longer
        // valid.
        HostExpressions_ReleaseAll();
    }

    /// The text a writer of that kind puts into a fresh vector buffer, with the schema of the class.
    static void WriteSchema(int kind, const KEL_Class* cls, char* text, size_t capacity) {
        KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
        ASSERT_TRUE(buffer != NULL);
        KEL_XmlOutStream* writer = XML_OutStream_Create((KEL_OutStreamBuff*)buffer, kind, "HostDoc");
        ASSERT_TRUE(writer != NULL);
        XML_OutStream_WriteText(writer, "x<y");
        XML_ReportSchema(writer, cls, false);
        // The writer goes while its buffer still exists, and the size is taken only afterwards, so
        // that anything written at its end is counted.
        XML_OutStream_Destroy(writer);
        uint64_t size = KEL_OutStreamBuff_CurrPos((KEL_OutStreamBuff*)buffer);
        // Strictly less, since the terminator needs one byte more: 4095 bytes of text are the most
        // that fit into 4096.
        ASSERT_LT(size, capacity);
        memcpy(text, KEL_VectOutStreamBuff_GetData(buffer), size);
        // The bytes are copied by count, and the callers search them with strstr, which needs a
        // terminated string.
        text[size] = 0;
        KEL_OutStreamBuff_Destroy((KEL_OutStreamBuff*)buffer);
    }
};

} // namespace

// Each of the three calls on a null pointer goes through the translator once and then answers a
// value of its return type: a null pointer, a number or a fixed text.
TEST_F(CInterface, FailuresComeBackAsFailureValuesAndTheLastError) {
    EXPECT_TRUE(KEL_Object_GetName(NULL) == NULL);
    EXPECT_EQ(s_Host.translated, 1);
    EXPECT_TRUE(strstr(s_Host.lastTranslated, "Precondition") != NULL) << s_Host.lastTranslated;
    EXPECT_STREQ(KEL_GetLastErrorMsg(), s_Host.lastTranslated);
    EXPECT_EQ(KEL_ValueType_GetID(NULL), 51u);
    EXPECT_STREQ(KEL_Class_GetName(NULL), "unknown class");
    EXPECT_EQ(s_Host.translated, 3);
    // The failed calls must leave no context open behind them.
    EXPECT_EQ(KEL_GetContextLevel(), 0u);
}

// The counters tell the routes apart: a reported error arrives with severity 3, a displayed one
// with 5 and a trace with 0.
TEST_F(CInterface, MessagesReachTheHostWithTheirSeverities) {
    KEL_ReportError("host error text");
    EXPECT_EQ(s_Host.severities[3], 1);
    EXPECT_TRUE(strstr(s_Host.lastMessage, "host error text") != NULL) << s_Host.lastMessage;
    KEL_DisplayError("host display text");
    EXPECT_EQ(s_Host.severities[5], 1);
    DBG_Trace("%d host items of %s", 3, "kind");
    EXPECT_EQ(s_Host.severities[0], 1);
    EXPECT_TRUE(strstr(s_Host.lastMessage, "3 host items of kind") != NULL) << s_Host.lastMessage;
    // The condition comes back as the result, and a false one sends a message made of the name and
    // the text.
    EXPECT_FALSE(DBG_Test("hostcheck", "went wrong", false));
    EXPECT_TRUE(strstr(s_Host.lastMessage, "hostcheck: went wrong") != NULL) << s_Host.lastMessage;

    // After the release the count must stand still. The callback is then registered again so that
    // TearDown finds it in place.
    int seen = s_Host.messages;
    KEL_ReleaseMsgCallback(&Receive, &s_Host);
    KEL_ReportError("not for the host");
    EXPECT_EQ(s_Host.messages, seen);
    KEL_RegisterMsgCallback(&Receive, &s_Host);
    // Sending messages, even error messages, is not a failing call and leaves the translator
    // alone.
    EXPECT_EQ(s_Host.translated, 0);
}

TEST_F(CInterface, ServicesAndSettings) {
    char version[64];
    snprintf(version, sizeof version, "%.3f", KEL_GetVersionNumber());
    EXPECT_TRUE(strstr(KEL_GetVersion(), version) != NULL) << KEL_GetVersion();
    // The operands must be widened before the multiplication: (2^32 - 1)^2 is 2^64 - 2^33 + 1, of
    // which 32 bits would keep only 1.
    EXPECT_EQ(COR_UInt32xUInt32toUInt64(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFE00000001ull);
    // -2^31 * (2^31 - 1) is -2^62 + 2^31, far outside 32 bits.
    EXPECT_EQ(COR_Int32xInt32toInt64(INT32_MIN, INT32_MAX), -4611686016279904256ll);
    // A library that cannot be loaded still gets a handle, the same one for the same name.
    // COR_IsLoaded tells the difference, and asking it for a function gives null without an error.
    KEL_DllHandle* missing = COR_GetDll("HostSurelyAbsentLibrary.dll");
    ASSERT_TRUE(missing != NULL);
    EXPECT_FALSE(COR_IsLoaded(missing));
    EXPECT_EQ(COR_GetDll("HostSurelyAbsentLibrary.dll"), missing);
    EXPECT_TRUE(COR_GetProc(missing, "Anything") == NULL);
    EXPECT_EQ(s_Host.translated, 0);
    // The setting outlasts this test, so the value found is put back at the end.
    uint32_t threshold = COR_GetRegDWord(0);
    COR_SetRegDWord(0, 77);
    EXPECT_EQ(COR_GetRegDWord(0), 77u);
    COR_SetRegDWord(0, threshold);
    EXPECT_FALSE(KEL_Actor_Resume());
    EXPECT_FALSE(KEL_Actor_MustSuspend());
    uint32_t stamp = KEL_GetLastChangeTS();
    EXPECT_GE(stamp, 1u);
    EXPECT_EQ(KEL_GetLastChangeTS(), stamp); // nothing changed in between
}

TEST_F(CInterface, ValueTypesByIdentifierAndName) {
    const KEL_ValueClass* types[] = {KEL_UInt8_GetValueType(), KEL_Int8_GetValueType(), KEL_Float64_GetValueType(),
                                     KEL_String_GetValueType(), KEL_SPoint_GetValueType()};
    const char* names[] = {"UInt8", "Int8", "Float64", "String", "SPoint"};
    for (size_t i = 0; i != sizeof types / sizeof types[0]; ++i) {
        EXPECT_STREQ(KEL_ValueType_GetName(types[i]), names[i]);
        // Descriptors are compared by address: the identifier must lead back to the very same one.
        EXPECT_EQ(KEL_GetValueType(KEL_ValueType_GetID(types[i])), types[i]) << names[i];
    }
    // The undefined value is taken from the end of the range: the highest for UInt8, the lowest
    // for Int8.
    EXPECT_EQ(KEL_ValueType_GetUndefinedValueAsFloat64(types[0]), 255.0);
    EXPECT_EQ(KEL_ValueType_GetUndefinedValueAsFloat64(types[1]), -128.0);
    EXPECT_TRUE(KEL_ValueType_IsIntegral(types[1]) && KEL_ValueType_IsSigned(types[1]));
    EXPECT_EQ(KEL_ValueType_GetCrdClass(types[1]), types[0]);
    EXPECT_EQ(KEL_ValueType_GetSize(types[2]), 8);
    EXPECT_EQ(KEL_ValueType_NrDims(types[4]), 2);
    // Strings vary in length, and -1 stands in place of a byte count.
    EXPECT_EQ(KEL_ValueType_GetSize(types[3]), -1);
    EXPECT_EQ(s_Host.translated, 0);
}

TEST_F(CInterface, ObjectsClassesAndPropertiesAsText) {
    const KEL_Class* root = KEL_GetRootClass();
    const KEL_Class* classClass = KEL_Class_GetStaticClass();
    EXPECT_TRUE(KEL_Class_GetBaseClass(root) == NULL);
    EXPECT_EQ(KEL_Class_GetBaseClass(classClass), root);

    // A class descriptor is itself an object: a plain class is of the class "OBJECT", which is of "CLASS".
    KEL_Object* rootAsObject = (KEL_Object*)root;
    EXPECT_STREQ(KEL_Object_GetName(rootAsObject), "PersistentObject");
    EXPECT_EQ(KEL_Object_GetDynamicClass(rootAsObject), classClass);
    const KEL_Class* metaClass = KEL_Object_GetDynamicClass((const KEL_Object*)classClass);
    EXPECT_STRCASEEQ(KEL_Class_GetName(metaClass), "CLASS"); // a token keeps its first spelling: "Class"
    EXPECT_EQ(KEL_Class_GetBaseClass(metaClass), classClass);
    // The query succeeds for the object's own class and for that class's bases, and hands back the
    // same pointer. This object is of classClass, whose base is root, so both are answered;
    // metaClass derives from classClass, and the query gives null.
    EXPECT_EQ(KEL_Object_QueryInterface(rootAsObject, root), rootAsObject);
    EXPECT_EQ(KEL_Object_QueryInterface(rootAsObject, classClass), rootAsObject);
    EXPECT_TRUE(KEL_Object_QueryInterface(rootAsObject, metaClass) == NULL);

    // Walking the root's subclasses meets the class of classes.
    int found = 0;
    // The walk begins at the last subclass and goes backwards until null; counting the hits also
    // catches a class that is linked twice.
    for (const KEL_Class* sub = KEL_Class_GetLastSubClass(root); sub; sub = KEL_Class_GetPrevSubClass(sub))
        found += sub == classClass;
    EXPECT_EQ(found, 1);

    KEL_PropDef* classProp = KEL_Class_FindPropDef(root, "Class");
    ASSERT_TRUE(classProp != NULL);
    EXPECT_EQ(KEL_PropDef_GetValueClass(classProp), KEL_TokenID_GetValueType());
    KEL_IString* text = KEL_PropDef_GetValueAsIString(classProp, rootAsObject);
    ASSERT_TRUE(text != NULL);
    EXPECT_STREQ(KEL_IString_AsCharPtr(text), "OBJECT");
    // The string belongs to the caller, and its characters may not be read after this.
    KEL_IString_Release(text);
    EXPECT_EQ(s_Host.translated, 0);
}

TEST_F(CInterface, XmlIntoAVectorBuffer) {
    char text[4096];
    WriteSchema(KEL_XmlKind_XML, KEL_PropDef_GetStaticClass(), text, sizeof text);
    // Equality with text means that the match is at the very start.
    EXPECT_TRUE(strstr(text, "<?xml") == text) << text;
    EXPECT_TRUE(strstr(text, "<DocType name=\"HostDoc\">x&lt;y") != NULL) << text;
    EXPECT_TRUE(strstr(text, "<ClassDef name=\"AbstrPropDef\">") != NULL) << text;
    EXPECT_TRUE(strstr(text, "name=\"ValueClass\"") != NULL) << text;
    EXPECT_TRUE(strstr(text, "</DocType>") != NULL) << text;

    WriteSchema(KEL_XmlKind_HTML, KEL_PropDef_GetStaticClass(), text, sizeof text);
    // The HTML kind writes no declaration and uses the document name itself as the tag, where XML
    // puts it into an attribute of DocType. Both escape the text.
    EXPECT_TRUE(strstr(text, "<HostDoc>x&lt;y") == text) << text;

    // A writer needs a buffer; this is the only call here that fails, hence one translation.
    EXPECT_TRUE(XML_OutStream_Create(NULL, KEL_XmlKind_XML, "") == NULL);
    EXPECT_EQ(s_Host.translated, 1);
}

TEST_F(CInterface, LispObjectsAreExaminedThroughTheirKind) {
    const KEL_LispObj* expr = HostExpressions_Read("(sum _x \"label\" 2.5)");
    ASSERT_TRUE(LispObj_IsRealList(expr));
    // A list is a chain of cells: left is the element, right the remaining list. The pointers are
    // borrowed from expr, which stays held until TearDown.
    const KEL_LispObj* head = LispObj_GetLeft(expr);
    EXPECT_TRUE(LispObj_IsSymb(head) && !LispObj_IsVar(head));
    EXPECT_STREQ(LispObj_GetSymbStr(head), "sum");
    EXPECT_NE(LispObj_GetSymbID(head), 0u);

    const KEL_LispObj* rest = LispObj_GetRight(expr);
    EXPECT_TRUE(LispObj_IsVar(LispObj_GetLeft(rest)));
    rest = LispObj_GetRight(rest);
    EXPECT_TRUE(LispObj_IsStrn(LispObj_GetLeft(rest)));
    EXPECT_STREQ(LispObj_GetStrnStr(LispObj_GetLeft(rest)), "label");
    rest = LispObj_GetRight(rest);
    EXPECT_TRUE(LispObj_IsNumb(LispObj_GetLeft(rest)));
    EXPECT_EQ(LispObj_GetNumbVal(LispObj_GetLeft(rest)), 2.5);
    // Past the last element the rest is null, which counts both as the end and as a list, the
    // empty one.
    EXPECT_TRUE(LispObj_IsEndp(LispObj_GetRight(rest)));
    EXPECT_TRUE(LispObj_IsList(LispObj_GetRight(rest)));

    // The same name read again is the same symbol.
    EXPECT_EQ(LispObj_GetSymbID(HostExpressions_Read("sum")), LispObj_GetSymbID(head));

    // A getter of another kind fails as every call does: translated, with its failure value, and the host goes on.
    EXPECT_EQ(LispObj_GetNumbVal(head), 0.0);
    EXPECT_EQ(s_Host.translated, 1);
    EXPECT_TRUE(strstr(s_Host.lastTranslated, "GetNumbVal") != NULL) << s_Host.lastTranslated;
    EXPECT_TRUE(LispObj_GetLeft(head) == NULL);
    EXPECT_STREQ(LispObj_GetStrnStr(head), "");
    // One translation for each wrong getter: the number, the left side and the string.
    EXPECT_EQ(s_Host.translated, 3);
}
