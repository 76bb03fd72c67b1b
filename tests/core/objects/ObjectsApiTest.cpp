/*
 * Runs the KEL_ functions on objects, classes, value types and property definitions, and compares
 * their answers with the C++ object model. Failures show up in two ways. With no global translator
 * a failed call throws KelException; while a ReturningTranslator lives, the message goes through
 * Record into s_Translated and the call answers its failure value. That list is shared by the
 * tests and cleared when a translator is made, so message counts and indices start at that point.
 */
#include "TestObjects.h"

#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::Item;
using kel::test::ItemTree;
using ::testing::HasSubstr;

namespace {

// Emptied when a ReturningTranslator is made, not when it ends, so a count or index refers to the
// latest translator.
std::vector<std::string> s_Translated;
// Coming back normally from here is what lets the failed call go on to its failure value. The text
// is copied, so the entries do not depend on how long the message pointer stays valid.
void Record(const char* message) {
    s_Translated.emplace_back(message);
}

/// While it lives, failed calls report to a translator that returns, so they answer their failure values.
struct ReturningTranslator {
    // The list is cleared before the recorder is installed, so the first failure in the scope has
    // index 0.
    ReturningTranslator() {
        s_Translated.clear();
        KEL_SetGlobalCppExceptionTranslator(&Record);
    }
    // Null is installed whatever was there before, so these scopes must not be nested: the end of
    // an inner one would also switch off the outer one.
    ~ReturningTranslator() { KEL_SetGlobalCppExceptionTranslator(nullptr); }
};

} // namespace

TEST(ObjectsApi, WalksObjectsAndClasses) {
    ItemTree tree;
    EXPECT_EQ(KEL_GetRootClass(), PersistentObject::GetStaticClass());
    EXPECT_EQ(KEL_Class_GetStaticClass(), Class::GetStaticClass());
    EXPECT_EQ(KEL_Object_GetParent(&tree.b), &tree.a);
    EXPECT_STREQ(KEL_Object_GetName(&tree.b), "objB");
    EXPECT_STREQ(KEL_Object_GetFullName(&tree.b), "/objA/objB");
    EXPECT_EQ(KEL_Object_GetDynamicClass(&tree.b), Item::GetStaticClass());
    EXPECT_EQ(KEL_Object_QueryInterface(&tree.b, KEL_GetRootClass()), &tree.b);
    // A query for a class that the object does not have is an ordinary null answer. No translator
    // is installed here, so a failure would have thrown instead.
    EXPECT_EQ(KEL_Object_QueryInterface(&tree.b, KEL_Class_GetStaticClass()), nullptr);
    EXPECT_STREQ(KEL_Class_GetName(Item::GetStaticClass()), "DataItem");
    // The root classes are named as they are spelled, also the meta class whose token the property "Class" shares.
    const KEL_Class* meta = KEL_Object_GetDynamicClass(KEL_Class_GetStaticClass());
    EXPECT_STREQ(KEL_Class_GetName(KEL_Class_GetStaticClass()), "OBJECT");
    EXPECT_STREQ(KEL_Class_GetName(meta), "CLASS");
    EXPECT_STREQ(KEL_Object_GetName(meta), "CLASS");
    // The chain of dynamic classes ends in a loop: the meta class is its own class, so following
    // it never arrives at null.
    EXPECT_EQ(KEL_Object_GetDynamicClass(meta), meta);
    EXPECT_STREQ(KEL_PropDef_GetName(KEL_Class_FindPropDef(KEL_GetRootClass(), "Class")), "Class");

    // The base is declared first, so it is destroyed last and both subclasses can still leave its
    // list.
    Class base(nullptr, PersistentObject::GetStaticClass(), TokenID("TestApiBase"));
    Class first(nullptr, &base, TokenID("TestApiFirst"));
    Class second(nullptr, &base, TokenID("TestApiSecond"));
    std::vector<std::string> names;
    // Subclasses come newest first: TestApiSecond was made last and is met first.
    for (const KEL_Class* c = KEL_Class_GetLastSubClass(&base); c; c = KEL_Class_GetPrevSubClass(c))
        names.emplace_back(KEL_Class_GetName(c));
    EXPECT_EQ(names, (std::vector<std::string>{"TestApiSecond", "TestApiFirst"}));
    EXPECT_EQ(KEL_Class_GetBaseClass(&first), &base);
}

TEST(ObjectsApi, FailuresRaiseWithoutTranslatorAndAnswerFailureValuesWithOne) {
    // These calls must stay above the translator. Below it they would not throw, and they would
    // add to the eight messages counted further down.
    EXPECT_THROW(KEL_Object_GetName(nullptr), KelException);
    // The text is still readable after EXPECT_THROW has caught the exception.
    EXPECT_THAT(KEL_GetLastErrorMsg(), HasSubstr("Precondition"));
    EXPECT_THROW(KEL_IString_AsCharPtr(nullptr), KelException);

    ReturningTranslator translator;
    EXPECT_STREQ(KEL_Class_GetName(nullptr), "unknown class");
    EXPECT_EQ(KEL_Object_GetParent(nullptr), nullptr);
    // 51 lies outside the identifiers 0 to 49 that the table in ValueClassTest.cpp uses, so it
    // cannot be taken for a real type.
    EXPECT_EQ(KEL_ValueType_GetID(nullptr), 51u);
    EXPECT_THAT(KEL_GetLastErrorMsg(), HasSubstr("while in KEL_ValueType_GetID('null')"));
    // The failure value differs from -1, which is the regular size of a type without a fixed one,
    // such as String.
    EXPECT_EQ(KEL_ValueType_GetSize(nullptr), -9999);
    EXPECT_EQ(KEL_ValueType_NrDims(nullptr), 255);
    EXPECT_EQ(KEL_ValueType_GetUndefinedValueAsFloat64(nullptr), -9999.0);
    EXPECT_FALSE(KEL_ValueType_IsIntegral(nullptr));
    EXPECT_EQ(KEL_ValueType_GetCrdClass(nullptr), nullptr);
    // One message for each of the eight failing calls since the translator was made; reading the
    // last error message adds none.
    EXPECT_EQ(s_Translated.size(), 8u);

    // A null value type has a name and is no failure.
    EXPECT_STREQ(KEL_ValueType_GetName(nullptr), "null");
    EXPECT_EQ(s_Translated.size(), 8u);
}

TEST(ObjectsApi, ValueTypes) {
    const KEL_ValueClass* str = KEL_String_GetValueType();
    EXPECT_STREQ(KEL_ValueType_GetName(str), "String");
    EXPECT_EQ(KEL_ValueType_GetID(str), 37u);
    EXPECT_EQ(KEL_ValueType_GetSize(str), -1);
    // Two coordinates of 8 bytes each.
    EXPECT_EQ(KEL_ValueType_GetSize(KEL_DPoint_GetValueType()), 16);
    EXPECT_EQ(KEL_ValueType_NrDims(KEL_Void_GetValueType()), 0);
    // The undefined value of UInt8 is its highest value, so 255 is not an ordinary number for this
    // type.
    EXPECT_EQ(KEL_ValueType_GetUndefinedValueAsFloat64(KEL_UInt8_GetValueType()), 255.0);
    EXPECT_TRUE(KEL_ValueType_IsNumeric(KEL_UInt2_GetValueType()));
    EXPECT_TRUE(KEL_ValueType_IsSigned(KEL_Float32_GetValueType()));
    EXPECT_TRUE(KEL_ValueType_IsSequence(KEL_DPolygon_GetValueType()));
    EXPECT_EQ(KEL_ValueType_GetFieldClass(KEL_FRect_GetValueType()), KEL_FPoint_GetValueType());
    // The coordinate class of a signed integer is the unsigned one of the same width.
    EXPECT_EQ(KEL_ValueType_GetCrdClass(KEL_Int16_GetValueType()), KEL_UInt16_GetValueType());
    EXPECT_EQ(KEL_GetValueType(19), KEL_SRect_GetValueType());
    // 45 is the identifier of RangeInt8, but numeric ranges are not found by number; 30 lies in
    // the gap from 25 to 34, which no class uses. Both give null without an error.
    EXPECT_EQ(KEL_GetValueType(45), nullptr);
    EXPECT_EQ(KEL_GetValueType(30), nullptr);

    // Every getter answers the class of its own name.
    std::pair<const KEL_ValueClass*, const char*> getters[] = {
        {KEL_UInt64_GetValueType(), "UInt64"},     {KEL_UInt32_GetValueType(), "UInt32"},
        {KEL_UInt16_GetValueType(), "UInt16"},     {KEL_UInt8_GetValueType(), "UInt8"},
        {KEL_UInt4_GetValueType(), "UInt4"},       {KEL_UInt2_GetValueType(), "UInt2"},
        {KEL_Int64_GetValueType(), "Int64"},       {KEL_Int32_GetValueType(), "Int32"},
        {KEL_Int16_GetValueType(), "Int16"},       {KEL_Int8_GetValueType(), "Int8"},
        {KEL_Float32_GetValueType(), "Float32"},   {KEL_Float64_GetValueType(), "Float64"},
        {KEL_Bool_GetValueType(), "Bool"},         {KEL_String_GetValueType(), "String"},
        {KEL_SPoint_GetValueType(), "SPoint"},     {KEL_WPoint_GetValueType(), "WPoint"},
        {KEL_IPoint_GetValueType(), "IPoint"},     {KEL_UPoint_GetValueType(), "UPoint"},
        {KEL_FPoint_GetValueType(), "FPoint"},     {KEL_DPoint_GetValueType(), "DPoint"},
        {KEL_FPolygon_GetValueType(), "FPolygon"}, {KEL_DPolygon_GetValueType(), "DPolygon"},
        {KEL_Void_GetValueType(), "Void"},         {KEL_SRect_GetValueType(), "SRect"},
        {KEL_WRect_GetValueType(), "WRect"},       {KEL_IRect_GetValueType(), "IRect"},
        {KEL_URect_GetValueType(), "URect"},       {KEL_FRect_GetValueType(), "FRect"},
        {KEL_DRect_GetValueType(), "DRect"},       {KEL_TokenID_GetValueType(), "TokenID"},
    };
    // Comparing names finds a getter that answers a neighbouring class, which a test for null
    // would miss.
    for (auto [vc, name] : getters)
        EXPECT_STREQ(KEL_ValueType_GetName(vc), name);
}

TEST(ObjectsApi, PropertyDefinitions) {
    ItemTree tree;
    // Look-up disregards case, while the definition keeps its own spelling: "class" finds "Class".
    const KEL_PropDef* classProp = KEL_Class_FindPropDef(KEL_GetRootClass(), "class");
    ASSERT_NE(classProp, nullptr);
    EXPECT_STREQ(KEL_PropDef_GetName(classProp), "Class");
    EXPECT_EQ(KEL_PropDef_GetValueClass(classProp), KEL_TokenID_GetValueType());
    EXPECT_EQ(KEL_PropDef_GetStaticClass(), AbstrPropDef::GetStaticClass());
    // Item inherits the definition rather than getting one of its own, so both look-ups must give
    // the same pointer.
    EXPECT_EQ(KEL_Class_FindPropDef(Item::GetStaticClass(), "XmlClass"),
              PersistentObject::GetStaticClass()->FindPropDef(TokenID("XmlClass")));

    // The root class's own definitions, in name order.
    std::vector<std::string> names;
    // Despite the words Last and Prev, this walk goes forward through the names: Class, then
    // XmlClass.
    for (const KEL_PropDef* d = KEL_Class_GetLastPropDef(KEL_GetRootClass()); d; d = KEL_PropDef_GetPrevPropDef(d))
        names.emplace_back(KEL_PropDef_GetName(d));
    EXPECT_EQ(names, (std::vector<std::string>{"Class", "XmlClass"}));

    // The caller owns the string, so it is released, and only after the last use of its
    // characters.
    KEL_IString* text = KEL_PropDef_GetValueAsIString(classProp, &tree.b);
    EXPECT_STREQ(KEL_IString_AsCharPtr(text), "DataItem");
    KEL_IString_Release(text);

    // The value that the caller owns goes back through the library (the leak check of the sanitizer build sees one
    // that does not); a null one does nothing.
    KEL_Value* value = KEL_PropDef_CreateValue(classProp);
    // The box made by CreateValue has the value class of the definition, here TokenID, which
    // GetValue insists on; the UInt32 box further down is refused.
    KEL_PropDef_GetValue(classProp, &tree.b, value);
    EXPECT_STREQ(value->AsString().c_str(), "DataItem");
    KEL_Value_Release(value);
    KEL_Value_Release(nullptr);

    ReturningTranslator translator;
    // The call gives no result to test, so the recorded message is the only sign that the set was
    // refused.
    KEL_PropDef_SetValueAsCharArray(classProp, &tree.b, "Other");
    ASSERT_EQ(s_Translated.size(), 1u);
    EXPECT_THAT(s_Translated[0], HasSubstr("/objA/objB: DataItem\nValue for property Class cannot be set"));
    // The object is named twice in the message: once with the reason, and once more with the
    // function in which the failure arose.
    EXPECT_THAT(s_Translated[0], HasSubstr("while in KEL_PropDef_SetValueAsCharArray for\n/objA/objB: DataItem"));

    // A UInt32 box does not fit a TokenID property in either direction. Reading adds message 1 and
    // writing adds message 2, after message 0 of the refused text above, which makes three.
    ValueWrap<UInt32> wrongType;
    KEL_PropDef_GetValue(classProp, &tree.b, &wrongType);
    KEL_PropDef_SetValue(classProp, &tree.b, &wrongType);
    ASSERT_EQ(s_Translated.size(), 3u);
    EXPECT_THAT(s_Translated[1], HasSubstr("self->GetValueClass() == value->GetValueClass()"));
    EXPECT_THAT(s_Translated[2], HasSubstr("while in KEL_PropDef_SetValue for\nClass: AbstrPropDef"));
    // The failure value is a null string, so there is nothing to release.
    EXPECT_EQ(KEL_PropDef_GetValueAsIString(nullptr, &tree.b), nullptr);
}
