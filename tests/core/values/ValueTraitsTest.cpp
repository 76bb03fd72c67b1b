/*
 * Checks the undefined values of the value types, partly at compile time, then walks AllValueTypes
 * to tie each type to its identifier and to its text form. The last two tests take their types
 * from that list, so a type added to it is tested at once, but the expected count has to follow.
 */
#include "core/values/ValueTraits.h"

#include <gtest/gtest.h>

using namespace kel;

TEST(ValueTraits, UndefinedValuesFollowTheTypes) {
    static_assert(UNDEFINED_VALUE<UInt8>() == 255);
    static_assert(UNDEFINED_VALUE<Int8>() == -128);
    static_assert(UNDEFINED_VALUE<Int16>() == -9999);
    static_assert(UNDEFINED_VALUE<UInt64>() == ~UInt64(0));
    static_assert(UNDEFINED_VALUE<Float32>() == -9999.0f);
    // The undefined real is the plain number -9999, so a NaN counts as defined.
    EXPECT_TRUE(IsDefined(std::nan("")));
    // One undefined coordinate does not make the whole point undefined.
    EXPECT_TRUE(IsDefined(IPoint(UNDEFINED_VALUE<Int32>(), 3)));
    EXPECT_FALSE(IsDefined(UNDEFINED_VALUE<IPoint>()));
    EXPECT_FALSE(IsDefined(DPolygon{}));
    EXPECT_TRUE(IsDefined(SharedStr("")));
    EXPECT_TRUE(IsDefined(Bool(0)));
}

TEST(ValueTraits, ListsCoverEveryIdentifierOnce) {
    unsigned count = 0;
    ForEachType(AllValueTypes{}, [&](auto tag) {
        using T = typename decltype(tag)::type;
        ++count;
        // If two types shared an identifier, the lookup would hand over the wrong type for at
        // least one of them.
        EXPECT_TRUE(VisitValueType(AllValueTypes{}, value_traits<T>::id, [&](auto found) {
            EXPECT_TRUE((std::is_same_v<typename decltype(found)::type, T>));
        }));
    });
    EXPECT_EQ(count, 40u);
    EXPECT_FALSE(VisitValueType(AllValueTypes{}, ValueClassID(30), [](auto) {}));
}

TEST(ValueTraits, UndefinedValuesSurviveTheirTextForm) {
    ForEachType(AllValueTypes{}, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (!std::is_same_v<T, SharedStr> && !std::is_same_v<T, TokenID>) { // their "null" is a text
            SharedStr text = value_traits<T>::AsText(UNDEFINED_VALUE<T>());
            T back = value_traits<T>::FromText(text.AsRange());
            EXPECT_TRUE(back == UNDEFINED_VALUE<T>()) << value_traits<T>::name << " " << text.c_str();
            // Sequences need only survive the round trip; their text is not required to contain
            // null.
            if (value_traits<T>::has_undefined && !std::is_same_v<T, Void> &&
                value_traits<T>::composite != ValueComposite::sequence) {
                EXPECT_NE(text.view().find("null"), std::string_view::npos) << value_traits<T>::name;
            }
        }
    });
}
