// Integer literals of a rule whose negation only a 64-bit number holds: they keep the value that was written.

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kel {

namespace {

using WideIntegerLiteralsTest = test::LoadedConfigTest;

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
        EXPECT_EQ(CalculatedText(c.name), c.value) << c.rule;
}

} // namespace kel
