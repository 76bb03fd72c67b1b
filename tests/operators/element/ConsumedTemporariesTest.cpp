// Temporaries of element rules on a tiled domain, such as (A * B) in "A * B + C", give their tiles up as soon as the
// tile of the result that reads them is made, and the result's next tile may take their buffers. Whatever else reads
// such a value, in the same rule, through an item of its own or after the rule changed, still finds it whole: with
// one thread and with many, with the values in memory and in swap files.
#include "core/platform/Memory.h"
#include "core/platform/Settings.h"
#include "support/ScriptModel.h"
#include "tree/api/DataStore.h"
#include "tree/api/ParseResult.h"
#include "tree/calculation/ItemAsLisp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace kel::test {

namespace {

// Three tiles of a million Float32 values: buffers large enough to come from the system, and a short last tile.
constexpr std::uint32_t c_Count = 2'500'000;
constexpr double c_Undefined = -9999;

const std::string c_Model = R"kel(
    unit<UInt32> D: nrofrows = 2500000;
    unit<UInt32> T: Expr = "TiledUnit(convert(1000000, D))";
attribute<Float32> WholeA(D);
attribute<Float32> WholeB(D);
attribute<Float32> WholeC(D);
attribute<Float32> A(T) : Expr = "lookup(convert(id(T), D), WholeA)";
attribute<Float32> B(T) : Expr = "lookup(convert(id(T), D), WholeB)";
attribute<Float32> C(T) : Expr = "lookup(convert(id(T), D), WholeC)";
)kel";

double ValueA(std::uint32_t i) {
    return i % 1001 == 7 ? c_Undefined : double(i % 977) * 0.25;
}
double ValueB(std::uint32_t i) {
    return double(i % 13) - 6.0;
}
double ValueC(std::uint32_t i) {
    return i % 4099 == 11 ? c_Undefined : double(i % 31) * 0.5;
}

/// Float32 arithmetic as the calculation does it; undefined operands give undefined.
double Times(double a, double b) {
    return a == c_Undefined || b == c_Undefined ? c_Undefined : double(float(a) * float(b));
}
double Plus(double a, double b) {
    return a == c_Undefined || b == c_Undefined ? c_Undefined : double(float(a) + float(b));
}
double Minus(double a, double b) {
    return a == c_Undefined || b == c_Undefined ? c_Undefined : double(float(a) - float(b));
}

/// Many threads; values in memory (else in swap files).
using Setting = std::tuple<bool, bool>;

class ConsumedTemporariesTest : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        m_Flags = GetRegStatusFlags();
        m_SwapFileMinSize = GetSwapFileMinSize();
        if (std::get<0>(GetParam()))
            KEL_Appl_SetRegStatusFlags((m_Flags | 0x100) & ~c_StatusFlagsLoaded);
        if (std::get<1>(GetParam()))
            KEL_DataStoreManager_SetSwapfileMinSize(0xFFFFFFFF);
    }
    void TearDown() override {
        m_Model.Close();
        KEL_Appl_SetRegStatusFlags(m_Flags & ~c_StatusFlagsLoaded);
        KEL_DataStoreManager_SetSwapfileMinSize(m_SwapFileMinSize);
    }

    void Load(const std::string& rules) {
        m_Model.Load(c_Model + rules);
        std::vector<double> a(c_Count), b(c_Count), c(c_Count);
        for (std::uint32_t i = 0; i != c_Count; ++i) {
            a[i] = ValueA(i);
            b[i] = ValueB(i);
            c[i] = ValueC(i);
        }
        m_Model.Fill("WholeA", a);
        m_Model.Fill("WholeB", b);
        m_Model.Fill("WholeC", c);
    }
    /// A rule of the tiled domain and the value that it gives at each index.
    struct Rule {
        const char* name;
        const char* expr;
        std::function<double(std::uint32_t)> expected;
    };
    /// Loads the rules as Float32 attributes of T and checks each, in their order.
    void LoadAndExpect(const std::vector<Rule>& rules) {
        std::string text;
        for (const Rule& rule : rules)
            text += std::string("attribute<Float32> ") + rule.name + " (T): Expr = \"" + rule.expr + "\";\n";
        Load(text);
        for (const Rule& rule : rules)
            Expect(rule.name, rule.expected);
    }
    /// The item's values against expected(i); the first difference fails.
    void Expect(const char* path, const std::function<double(std::uint32_t)>& expected) {
        const std::vector<double> values = m_Model.Values(path);
        ASSERT_EQ(values.size(), c_Count) << path << ": " << m_Model.TakeErrors();
        for (std::uint32_t i = 0; i != c_Count; ++i)
            ASSERT_EQ(values[i], expected(i)) << path << " at " << i;
        EXPECT_EQ(m_Model.TakeErrors(), "") << path;
    }

    /// Has the three inputs' values made, then gives back the large buffers that making them left kept, so that a
    /// calculation after this finds none kept but those that it gives back itself.
    void MakeInputsWithNoBufferKept(const char* a, const char* b, const char* c) {
        m_Model.Values(a);
        m_Model.Values(b);
        m_Model.Values(c);
        const std::size_t limit = GetMaxKeptLargeBufferBytes();
        SetMaxKeptLargeBufferBytes(0);
        SetMaxKeptLargeBufferBytes(limit);
    }

    TempFolder m_Folder;
    ScriptModel m_Model{m_Folder};
    std::uint32_t m_Flags = 0;
    std::uint32_t m_SwapFileMinSize = 0;
};

auto MultiplyAdd = [](std::uint32_t i) { return Plus(Times(ValueA(i), ValueB(i)), ValueC(i)); };
auto Product = [](std::uint32_t i) { return Times(ValueA(i), ValueB(i)); };

TEST_P(ConsumedTemporariesTest, TemporariesReadOnceOrSeveralTimesGiveTheirValues) {
    const auto nested = [](std::uint32_t i) { return Minus(MultiplyAdd(i), Product(i)); };
    LoadAndExpect({
        {"R", "A * B + C", MultiplyAdd},
        {"Twice", "A * B + A * B", [](std::uint32_t i) { return Plus(Product(i), Product(i)); }},
        {"Nested", "(A * B + C) - A * B", nested},
        {"Chain", "(A * B + C) * B - C",
         [](std::uint32_t i) { return Minus(Times(MultiplyAdd(i), ValueB(i)), ValueC(i)); }},
    });
    // Asked again, the results stand as they were made; their temporaries are made again where they went.
    Expect("R", MultiplyAdd);
    Expect("Nested", nested);
}

// A temporary read by its one reader has its tiles computed as the reader asks for them, also through several
// levels, through operators that compute whole tiles, through one values, casts and conditions.
TEST_P(ConsumedTemporariesTest, ChainsOfTemporariesComputedAsTheirReaderAsksGiveTheirValues) {
    LoadAndExpect({
        {"Deep", "((A * B) * B - C) * A + C",
         [](std::uint32_t i) {
             return Plus(Times(Minus(Times(Product(i), ValueB(i)), ValueC(i)), ValueA(i)), ValueC(i));
         }},
        {"ThroughWhole", "sqrt(A * B) + C",
         [](std::uint32_t i) {
             const double p = Product(i);
             return Plus(p == c_Undefined || p < 0 ? c_Undefined : double(float(std::sqrt(p))), ValueC(i));
         }},
        {"WithOneValue", "A * Float32(2) + C", [](std::uint32_t i) { return Plus(Times(ValueA(i), 2), ValueC(i)); }},
        {"OtherFirst", "C + A * B", [](std::uint32_t i) { return Plus(ValueC(i), Product(i)); }},
        {"ThroughCasts", "Float32(Float64(A * B) * Float64(2)) + C",
         [](std::uint32_t i) { return Plus(Times(Product(i), 2), ValueC(i)); }},
        {"ThroughIntegers", "Float32(Int32(B) * Int32(3)) + C",
         [](std::uint32_t i) { return Plus(ValueB(i) * 3, ValueC(i)); }},
        {"ThroughACondition", "B > Float32(0) ? A * B : C",
         [](std::uint32_t i) { return ValueB(i) > 0 ? Product(i) : ValueC(i); }},
    });
}

// A reader that fails after its temporary was left for it to compute gives the temporary's values up unread; the next
// reader of the same temporary has it calculated again.
TEST_P(ConsumedTemporariesTest, ATemporaryLeftToAReaderThatFailsIsCalculatedAgainForTheNext) {
    Load(R"kel(
        attribute<Float32> Bad (T): StorageName = "missing.dbf";
        attribute<Float32> R (T): Expr = "A * B + Bad";
        attribute<Float32> S (T): Expr = "A * B + C";
    )kel");
    EXPECT_TRUE(m_Model.Values("R").empty());
    EXPECT_NE(m_Model.TakeErrors(), "");
    Expect("S", MultiplyAdd);
}

TEST_P(ConsumedTemporariesTest, AnIntermediateHeldByAnItemKeepsItsValues) {
    Load(R"kel(
        attribute<Float32> P (T): Expr = "A * B";
        attribute<Float32> R (T): Expr = "A * B + C";
    )kel");
    m_Model.Item("P"); // held through the C functions before the result is made
    Expect("R", MultiplyAdd);
    Expect("P", Product);
    Expect("R", MultiplyAdd);
}

TEST_P(ConsumedTemporariesTest, ARuleChangedAfterTheCalculationReadsItsTemporariesAnew) {
    Load(R"kel(
        attribute<Float32> R (T): Expr = "A * B + C";
        attribute<Float32> S (T): Expr = "A * B - C";
    )kel");
    Expect("R", MultiplyAdd);
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(m_Model.Item("R")), "A * B");
    Expect("R", Product);
    Expect("S", [](std::uint32_t i) { return Minus(Product(i), ValueC(i)); });
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(m_Model.Item("R")), "(A * B) * B + C");
    Expect("R", [](std::uint32_t i) { return Plus(Times(Product(i), ValueB(i)), ValueC(i)); });
}

/// The bytes that the process has written so far, as the system counts them.
std::uint64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

// A temporary in swap files goes with its files, tile by tile: its values are never written to them, whereas the
// tiles of a temporary that is kept are written when they give up their memory.
/// The settings whose values lie in swap files.
class ConsumedTemporariesInSwapFilesTest : public ConsumedTemporariesTest {};

TEST_P(ConsumedTemporariesInSwapFilesTest, AreNeverWrittenToTheirFiles) {
    Load(R"kel(
        attribute<Float32> R (T): Expr = "A * B + C";
    )kel");
    m_Model.Values("A");
    m_Model.Values("B");
    m_Model.Values("C");
    const std::uint64_t before = BytesWritten();
    Expect("R", MultiplyAdd);
    EXPECT_LT(BytesWritten() - before, std::uint64_t(1) << 20);
}

// A temporary that only its result reads is computed block by block in the result's own tiles, also through several
// levels, so that it needs no memory of its own, in memory or in a swap file: it gives no buffer back when it goes.
TEST_P(ConsumedTemporariesTest, NeedNoBuffersOfTheirOwn) {
    Load(R"kel(
        attribute<Float32> R (T): Expr = "A * B + C";
        attribute<Float32> S (T): Expr = "C - (A * C - B) * B";
    )kel");
    MakeInputsWithNoBufferKept("A", "B", "C");
    EXPECT_EQ(m_Model.Calculate("R"), "");
    EXPECT_EQ(m_Model.Calculate("S"), "");
    EXPECT_EQ(GetKeptLargeBufferBytes(), 0u);
    Expect("R", MultiplyAdd);
    Expect("S", [](std::uint32_t i) {
        return Minus(ValueC(i), Times(Minus(Times(ValueA(i), ValueC(i)), ValueB(i)), ValueB(i)));
    });
}

// On a domain of one tile, a temporary in memory that only its result reads lends the result its buffer: the result
// is computed in place, so that no buffer is made for it and none given back when the temporary goes. A temporary
// read twice, or held by an item, keeps its own.
TEST_P(ConsumedTemporariesTest, UntiledTemporariesLendTheirBuffersToTheirResult) {
    Load(R"kel(
        attribute<Float32> R (D): Expr = "WholeA * WholeB + WholeC";
        attribute<Float32> Twice (D): Expr = "WholeA * WholeB + WholeA * WholeB";
        attribute<Float32> Nested (D): Expr = "(WholeA * WholeB + WholeC) - WholeA * WholeB";
        attribute<Float32> P (D): Expr = "WholeA * WholeB";
        attribute<Float32> Q (D): Expr = "P + WholeC";
    )kel");
    MakeInputsWithNoBufferKept("WholeA", "WholeB", "WholeC");
    EXPECT_EQ(m_Model.Calculate("R"), "");
    if (std::get<1>(GetParam())) { // values in swap files keep their own storage
        EXPECT_EQ(GetKeptLargeBufferBytes(), 0u);
    }
    Expect("R", MultiplyAdd);
    Expect("Twice", [](std::uint32_t i) { return Plus(Product(i), Product(i)); });
    Expect("Nested", [](std::uint32_t i) { return Minus(MultiplyAdd(i), Product(i)); });
    m_Model.Item("P");
    Expect("Q", MultiplyAdd);
    Expect("P", Product);
    Expect("R", MultiplyAdd);
}

// The values of a parsed rule that no item holds, made through the exported functions: the temporary Float64(id(D))
// lends its buffer to the product, and letting go of it afterwards is no failure. It once tried to count the bytes
// of the buffer that the product had taken, and reported "Operation does not support tiled data" although the values
// were right.
TEST_P(ConsumedTemporariesTest, AParsedRuleWhoseTemporaryLentItsBufferSendsNoErrorMessage) {
    m_Model.Load(R"kel(
        unit<UInt32> D: nrofrows = 3;
        parameter<Float64> Two: [2.0];
        attribute<Float64> Target (D);
    )kel");
    std::vector<std::string> messages;
    auto onMessage = [](void* sink, int severity, const char* text) {
        if (severity >= 2)
            static_cast<std::vector<std::string>*>(sink)->push_back(text ? text : "");
    };
    KEL_RegisterMsgCallback(onMessage, &messages);
    for (const char* rule : {"Float64(id(D)) * 2.0", "Float64(id(D)) * Two", "2.0 * Float64(id(D))"}) {
        KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(m_Model.Item("Target"), rule, true);
        ASSERT_NE(parsed, nullptr) << rule << ": " << m_Model.TakeErrors();
        const KEL_TreeItem* made = KEL_ParseResult_CalculateResultingData(parsed);
        ASSERT_NE(made, nullptr) << rule << ": " << m_Model.TakeErrors();
        std::vector<double> values(3);
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(made), 0, 3, values.data());
        EXPECT_EQ(values, (std::vector<double>{0.0, 2.0, 4.0})) << rule;
        EXPECT_FALSE(KEL_ParseResult_HasFailed(parsed)) << rule;
        KEL_ParseResult_Release(parsed);
        EXPECT_EQ(m_Model.TakeErrors(), "") << rule;
    }
    KEL_ReleaseMsgCallback(onMessage, &messages);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// Point temporaries of one tile keep their own buffers: the heap clears the storage of points that a write lock
// opens, so a result that took over a temporary's buffer would read that operand as zeros. In a swap file or in
// memory, small and large.
TEST_P(ConsumedTemporariesTest, UntiledPointTemporariesKeepTheirValues) {
    ScriptModel::LoadSpatialOperators();
    for (const char* count : {"3", "20000"}) {
        m_Model.Load(std::string("unit<UInt32> D: nrofrows = ") + count + R"kel(;
            attribute<Float64> X (D): Expr = "Float64(id(D) % 7) + 2.0";
            attribute<Float64> Y (D): Expr = "Float64(id(D) % 5) * 10.0 + 1.0";
            attribute<DPoint> P (D): Expr = "point(X, Y, DPoint)";
            attribute<DPoint> Q (D): Expr = "point(Y, X, DPoint)";
            attribute<DPoint> Sum (D): Expr = "point(X, Y, DPoint) + point(Y, X, DPoint)";
            attribute<DPoint> Nested (D): Expr = "(P + Q) * (Q - P)";
            attribute<IPoint> Cast (D): Expr = "IPoint(P) - IPoint(point(Y, X, DPoint))";
            attribute<Float64> SumX (D): Expr = "pointrow(Sum)";
            attribute<Float64> NestedX (D): Expr = "pointrow(Nested)";
            attribute<Float64> NestedY (D): Expr = "pointcol(Nested)";
            attribute<Float64> CastY (D): Expr = "Float64(pointcol(Cast))";
        )kel");
        const std::vector<double> x = m_Model.Values("X");
        const std::vector<double> y = m_Model.Values("Y");
        const std::vector<double> sumX = m_Model.Values("SumX");
        const std::vector<double> nestedX = m_Model.Values("NestedX");
        const std::vector<double> nestedY = m_Model.Values("NestedY");
        const std::vector<double> castY = m_Model.Values("CastY");
        ASSERT_EQ(sumX.size(), x.size()) << m_Model.TakeErrors();
        ASSERT_EQ(castY.size(), x.size()) << m_Model.TakeErrors();
        for (std::size_t i = 0; i != x.size(); ++i) {
            ASSERT_EQ(sumX[i], x[i] + y[i]) << count << " at " << i;
            ASSERT_EQ(nestedX[i], (x[i] + y[i]) * (y[i] - x[i])) << count << " at " << i;
            ASSERT_EQ(nestedY[i], (y[i] + x[i]) * (x[i] - y[i])) << count << " at " << i;
            ASSERT_EQ(castY[i], y[i] - x[i]) << count << " at " << i;
        }
        EXPECT_EQ(m_Model.TakeErrors(), "");
    }
}

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
    return std::string(std::get<0>(info.param) ? "ManyThreads" : "OneThread") +
           (std::get<1>(info.param) ? "InMemory" : "InSwapFiles");
}

INSTANTIATE_TEST_SUITE_P(Settings, ConsumedTemporariesTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         SettingName);
INSTANTIATE_TEST_SUITE_P(Settings, ConsumedTemporariesInSwapFilesTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(false)), SettingName);

} // namespace

} // namespace kel::test
