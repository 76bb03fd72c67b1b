// Two configurations open at once in one process, driven through the plain functions as a client with several
// models does: every call on an item works in the configuration of that item, whichever was loaded last.
#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "core/streams/MemoryBuffers.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataStore.h"
#include "tree/api/DataValues.h"
#include "tree/api/ParseResult.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/reports/api/ExplainValue.h"
#include "tree/units/api/Units.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kel::test {
namespace {

constexpr int c_BigRows = 2000; // values of 16000 bytes, which go to a file of the calculation cache

/// The same names in each configuration, with the value of k as the only difference.
std::string Script(const std::string& k) {
    return "unit<UInt32> U: nrofrows = 3;\n"
           "unit<UInt32> Many: nrofrows = " +
           std::to_string(c_BigRows) +
           ";\n"
           "parameter<Float64> k: Expr = \"" +
           k +
           "\";\n"
           "attribute<Float64> v (U): Expr = \"Float64(id(U)) + /k\";\n"
           "attribute<Float64> w (U): Expr = \"v * 2.0\";\n"
           "container ns { parameter<Float64> q: Expr = \"/k * 10.0\"; }\n"
           "container user { parameter<Float64> z: Expr = \"q + 1.0\"; }\n"
           "attribute<Float64> big (Many): Expr = \"Float64(id(Many)) * 3.0\";\n";
}

std::string Text(KEL_IString* text) {
    std::string result = text && KEL_IString_AsCharPtr(text) ? KEL_IString_AsCharPtr(text) : "<none>";
    KEL_IString_Release(text);
    return result;
}

std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

/// The value of an element of a data item, or what went wrong.
std::string ValueAt(const KEL_TreeItem* item, std::uint32_t index) {
    if (!item)
        return "<no item>";
    KEL_TreeItem_IncInterestCount(item);
    const double value = KEL_NumericAttr_GetValueAsFloat64(KEL_TreeItem_AsAbstrDataItem(item), index);
    std::string result = KEL_TreeItem_IsFailed(item) ? "failed" : Number(value);
    KEL_TreeItem_DecInterestCount(item);
    return result;
}

std::string SecondValue(const KEL_TreeItem* item) {
    return ValueAt(item, 1);
}

std::string Explanation(const KEL_TreeItem* item) {
    KEL_TreeItem_IncInterestCount(item);
    KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
    KEL_XmlOutStream* writer = XML_OutStream_Create(buffer, KEL_XmlKind_HTML, "");
    bool done = false;
    for (int attempt = 0; attempt < 100 && !done; ++attempt)
        done = KEL_DataItem_ExplainAttrValueToXML(KEL_TreeItem_AsAbstrDataItem(item), writer, 1, "", true);
    XML_OutStream_Destroy(writer);
    // The collected bytes carry no terminating zero: their number is the buffer's position.
    std::string text =
        done ? std::string(KEL_VectOutStreamBuff_GetData(buffer), KEL_OutStreamBuff_CurrPos(buffer)) : "<not done>";
    KEL_OutStreamBuff_Destroy(buffer);
    KEL_ExplainValue_Clear();
    KEL_TreeItem_DecInterestCount(item);
    return text;
}

class TwoSessionsApi : public testing::Test {
protected:
    /// The folder of the model that is first or second.
    const TempFolder& Folder(bool first) const { return first ? m_FirstFolder : m_SecondFolder; }
    const KEL_TreeItem* Root(bool first) const { return first ? m_First.Root() : m_Second.Root(); }
    const KEL_TreeItem* Find(bool first, const char* path) const {
        return KEL_TreeItem_GetItem(Root(first), path, nullptr);
    }

    TempFolder m_FirstFolder, m_SecondFolder;
    ScriptModel m_First{m_FirstFolder}, m_Second{m_SecondFolder};
};

/// The fixture as the calls of the table below see it.
class TwoSessionsCalls : public TwoSessionsApi {
public:
    std::string Value(bool first, const char* path) { return SecondValue(Find(first, path)); }
    std::string FolderOf(bool first) const { return Folder(first).Path(); }
    using TwoSessionsApi::Find;
    using TwoSessionsApi::Root;
};

/// A call on an item of one of the two models, and what it gives in the first and in the second.
struct SessionCall {
    const char* name;
    std::function<std::string(TwoSessionsCalls&, bool first)> call;
    std::string first, second;
};

// Each call is made on an item of the first model while the second is the one loaded last, then on one of the
// second, and on the first again: each answers from its own tree, names, settings and cache.
TEST_F(TwoSessionsCalls, EachCallWorksInTheConfigurationOfItsItem) {
    m_First.Load(Script("100.0"));
    m_Second.Load(Script("200.0"));
    const std::vector<SessionCall> calls = {
        {"a rule that names an item by its full name",
         [](TwoSessionsCalls& s, bool first) { return s.Value(first, "v"); }, "101", "201"},
        {"a lookup by full name",
         [](TwoSessionsCalls& s, bool first) {
             const KEL_TreeItem* found = KEL_TreeItem_GetItem(s.Root(first), "/w", nullptr);
             return std::string(found == s.Find(first, "w") ? "own" : "other");
         },
         "own", "own"},
        {"a rule given through the interface that names items by their full names",
         [](TwoSessionsCalls& s, bool first) {
             KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(s.Find(first, "w")), "/v * 3.0 + /k");
             return std::string(KEL_TreeItem_GetExpr(s.Find(first, "w"))) + " = " + s.Value(first, "w");
         },
         "/v * 3.0 + /k = 403", "/v * 3.0 + /k = 803"},
        {"a rule given as the property Expr",
         [](TwoSessionsCalls& s, bool first) {
             auto* item = const_cast<KEL_TreeItem*>(s.Find(first, "w"));
             const KEL_PropDef* expr = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Expr");
             KEL_PropDef_SetValueAsCharArray(expr, reinterpret_cast<KEL_Object*>(item), "/k + /v");
             return Text(KEL_PropDef_GetValueAsIString(expr, reinterpret_cast<const KEL_Object*>(item))) + " = " +
                    s.Value(first, "w");
         },
         "/k + /v = 201", "/k + /v = 401"},
        {"an update",
         [](TwoSessionsCalls& s, bool first) {
             const KEL_TreeItem* item = s.Find(first, "v");
             KEL_TreeItem_Update(item);
             return std::string(KEL_TreeItem_IsFailed(item) ? KEL_TreeItem_GetFailReason(item) : "done");
         },
         "done", "done"},
        {"an explanation of a value",
         [](TwoSessionsCalls& s, bool first) {
             const std::string text = Explanation(s.Find(first, "v"));
             return std::string(text.find(first ? "101" : "201") != std::string::npos ? "own value" : text);
         },
         "own value", "own value"},
        {"an expression parsed and calculated in the context of the root",
         [](TwoSessionsCalls& s, bool first) {
             KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(s.Root(first), "/k * 2.0", false);
             const KEL_TreeItem* result = parsed ? KEL_ParseResult_CalculateResultingData(parsed) : nullptr;
             const KEL_DataItem* data = result ? KEL_TreeItem_AsAbstrDataItem(result) : nullptr;
             std::string text = data ? Number(KEL_NumericAttr_GetValueAsFloat64(data, 0)) : "<no result>";
             KEL_ParseResult_Release(parsed);
             return text;
         },
         "200", "400"},
        {"the values of a parsed expression, made again after they were let go",
         [](TwoSessionsCalls& s, bool first) {
             KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(s.Root(first), "Float64(id(/Many)) + /k", false);
             const KEL_TreeItem* result = parsed ? KEL_ParseResult_CalculateResultingData(parsed) : nullptr;
             std::string text = result ? SecondValue(result) + ", " + SecondValue(result) : "<no result>";
             KEL_ParseResult_Release(parsed);
             return text;
         },
         "101, 101", "201, 201"},
        {"a storage name with the configuration's folder",
         [](TwoSessionsCalls& s, bool first) {
             const std::string name = Text(KEL_TreeItem_GetFullStorageName(s.Root(first), "%configDir%/x.txt"));
             return std::string(name == s.FolderOf(first) + "/cfg/main/x.txt" ? "own folder" : name);
         },
         "own folder", "own folder"},
        {"an item made and found by its full name, then removed",
         [](TwoSessionsCalls& s, bool first) {
             KEL_TreeItem* made = KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(s.Root(first)), "extra");
             const bool found = made && KEL_TreeItem_GetItem(s.Root(first), "/extra", nullptr) == made;
             const bool elsewhere = KEL_TreeItem_GetItem(s.Root(!first), "/extra", nullptr) != nullptr;
             KEL_TreeItem_SetAutoDelete(made);
             const bool gone = KEL_TreeItem_GetItem(s.Root(first), "/extra", nullptr) == nullptr;
             return std::string(found ? "found" : "not found") + (elsewhere ? ", also in the other" : "") +
                    (gone ? ", removed" : ", kept");
         },
         "found, removed", "found, removed"},
        {"a namespace given by its full name",
         [](TwoSessionsCalls& s, bool first) {
             auto* user = const_cast<KEL_TreeItem*>(s.Find(first, "user"));
             KEL_TreeItem_AddNamespaceUsage(user, "/ns");
             const std::uint32_t n = KEL_TreeItem_GetNrNamespaceUsages(user);
             const bool own = n && KEL_TreeItem_GetNamespaceUsage(user, n - 1) == s.Find(first, "ns");
             return std::string(own ? "own" : "other") + ", z = " + ValueAt(s.Find(first, "user/z"), 0);
         },
         "own, z = 1001", "own, z = 2001"},
        {"a saved configuration",
         [](TwoSessionsCalls& s, bool first) {
             const std::string file = s.FolderOf(first) + "/saved.kel";
             if (!KEL_TreeItem_Dump(s.Root(first), file.c_str()))
                 return std::string("not saved");
             std::ifstream in(file);
             const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             return std::string(saved.find(first ? "100.0" : "200.0") != std::string::npos ? "own rules" : saved);
         },
         "own rules", "own rules"},
    };
    for (const SessionCall& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*this, true), c.first) << m_First.TakeErrors();
        EXPECT_EQ(c.call(*this, false), c.second) << m_Second.TakeErrors();
        EXPECT_EQ(c.call(*this, true), c.first) << m_First.TakeErrors();
    }
    EXPECT_EQ(m_First.TakeErrors(), "");
}

// What is calculated for an item goes to the cache of its own configuration, and a configuration counts as changed
// only by changes of its own.
TEST_F(TwoSessionsApi, ResultsAndChangesBelongToTheConfigurationOfTheirItem) {
    m_First.Load(Script("100.0"));
    m_Second.Load(Script("200.0"));
    EXPECT_FALSE(KEL_IsConfigDirty());
    EXPECT_EQ(SecondValue(Find(true, "big")), "3");
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Find(true, "w")), "v * 4.0");
    EXPECT_EQ(SecondValue(Find(true, "w")), "404");
    // The change was one of the first configuration; the second, current after the call, has none.
    EXPECT_FALSE(KEL_IsConfigDirty());
    m_Second.Close();
    EXPECT_TRUE(KEL_IsConfigDirty());
    m_First.Close();

    const auto holds = [](const TempFolder& folder, const std::string& name) {
        const std::filesystem::path cache = folder / "CalcCache";
        if (!std::filesystem::exists(cache))
            return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
            if (entry.path().filename().string().find(name) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(m_FirstFolder, "big"));
    EXPECT_FALSE(holds(m_SecondFolder, "big"));
}

// The order of the coordinates of points is a setting of each configuration: it decides how point values are
// made from their coordinates and how they are written, also while another configuration was loaded later.
TEST_F(TwoSessionsApi, EachConfigurationTakesPointsInTheOrderOfItsOwnSettings) {
    const std::string points = "unit<UInt32> U: nrofrows = 2;\n"
                               "attribute<FPoint> p (U): Expr = \"point(Float32(id(U)) + Float32(1.0), "
                               "Float32(id(U)) + Float32(10.0), FPoint)\";\n"
                               "attribute<Float32> r (U): Expr = \"pointrow(p)\";\n";
    const std::string columnFirst = "[general]\nConfigPointColRow=1\n";
    ScriptModel::LoadSpatialOperators();
    m_First.LoadWithSettings(points, columnFirst);
    const std::vector<std::string> texts = m_First.Texts("p");
    const std::vector<double> rows = m_First.Values("r");
    ASSERT_EQ(rows.size(), 2u) << m_First.TakeErrors();
    m_First.Close();

    m_First.LoadWithSettings(points, columnFirst);
    m_Second.Load(points);
    const std::vector<double> otherRows = m_Second.Values("r");
    EXPECT_NE(otherRows, rows);
    EXPECT_EQ(m_First.Values("r"), rows);
    EXPECT_EQ(m_First.Texts("p"), texts);
    EXPECT_EQ(m_Second.Values("r"), otherRows);
}

// Either configuration goes on after the other closed, with its own values; and one configuration loaded twice
// gives each of its sessions a rule of its own.
TEST_F(TwoSessionsApi, TheConfigurationLeftOpenGoesOnAfterTheOtherCloses) {
    for (bool firstCloses : {true, false}) {
        SCOPED_TRACE(firstCloses ? "the first closes" : "the second closes");
        m_First.Load(Script("100.0"));
        m_Second.Load(Script("200.0"));
        (firstCloses ? m_First : m_Second).Close();
        EXPECT_EQ(SecondValue(Find(!firstCloses, "w")), firstCloses ? "402" : "202");
        (firstCloses ? m_Second : m_First).Close();
    }

    LoggedComplaints complaints({"is in use by another session of this process"});
    m_First.Load(Script("100.0"));
    m_Second.LoadFile(m_FirstFolder / "cfg/main.kel");
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Find(false, "k")), "300.0");
    EXPECT_EQ(SecondValue(Find(true, "w")), "202");
    EXPECT_EQ(SecondValue(Find(false, "w")), "602");
    m_First.Close();
    EXPECT_EQ(SecondValue(Find(false, "v")), "301");
}

// A data item of one configuration made on a unit of the other is refused, for the domain as for the values: the
// item would count and calculate with a unit of another tree, and its saved script would name a unit of its own.
// Nothing is made, and a unit of its own or a default unit still serves.
TEST_F(TwoSessionsApi, ADataItemIsNotMadeOnAUnitOfTheOtherConfiguration) {
    m_First.Load(Script("100.0"));
    m_Second.Load(Script("200.0") + "unit<Float64> Metre: Expr = \"BaseUnit('m', Float64)\";\n");
    auto* root = const_cast<KEL_TreeItem*>(Root(true));
    const KEL_Unit* ownDomain = KEL_TreeItem_AsAbstrUnit(Find(true, "U"));
    const KEL_Unit* otherDomain = KEL_TreeItem_AsAbstrUnit(Find(false, "Many"));
    const KEL_Unit* otherValues = KEL_TreeItem_AsAbstrUnit(Find(false, "Metre"));
    const KEL_Unit* float64 = KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass());
    struct Case {
        const char* name;
        const KEL_Unit* domain;
        const KEL_Unit* values;
    };
    for (const Case& c : {Case{"CrossDomain", otherDomain, float64}, Case{"CrossValues", ownDomain, otherValues}}) {
        SCOPED_TRACE(c.name);
        m_First.TakeErrors();
        EXPECT_EQ(KEL_CreateDataItem(root, c.name, c.domain, c.values, KEL_VC_SINGLE), nullptr);
        EXPECT_THAT(m_First.TakeErrors(), testing::HasSubstr("belongs to another configuration"));
        EXPECT_EQ(KEL_TreeItem_GetItem(root, c.name, nullptr), nullptr);
    }
    KEL_DataItem* own = KEL_CreateDataItem(root, "Own", ownDomain, float64, KEL_VC_SINGLE);
    ASSERT_NE(own, nullptr) << m_First.TakeErrors();
    EXPECT_EQ(KEL_DataItem_GetNrFeatures(own), 3u);
}

} // namespace
} // namespace kel::test
