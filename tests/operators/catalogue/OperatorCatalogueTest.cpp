/*
 * Checks the item tree that DocData builds, and the XML that ReportOperGroup writes, against the
 * operator registry. Both DocData tests call the operator twice into one holder, with an
 * InterestPtr taken between the calls, and read the attributes after the second call. The expected
 * figures come from walking AbstrOperGroup or, where a registration pattern is fixed, from a
 * literal count.
 */
#include "operators/OperatorTestSupport.h"

#include "core/actors/InterestPtr.h"
#include "core/markup/OutStreamXml.h"
#include "core/objects/Class.h"
#include "core/streams/MemoryBuffers.h"
#include "operators/catalogue/OperatorCatalogue.h"

#include <algorithm>

using namespace kel;

namespace {

class OperatorCatalogueTest : public kel::test::OperatorTest {
protected:
    // The cast is unchecked, so the path must name an attribute. Units such as Operators are cast
    // to AbstrUnit in the tests themselves.
    const AbstrDataItem* Sub(const TreeItem* parent, const char* path) {
        return static_cast<const AbstrDataItem*>(parent->GetConstItem(TokenID(path)));
    }
};

} // namespace

TEST_F(OperatorCatalogueTest, DocDataCountsEveryOperatorAndArgument) {
    // A client holds an interest in the catalogue while it reads it, which keeps the values of its parts.
    TreeItemDualRef holder;
    CallInto(holder, "DocData", {}, false);
    const InterestPtr<const TreeItem> interest(holder.GetOld());
    CallInto(holder, "DocData", {}, true);
    const TreeItem* doc = holder.GetOld();
    const auto* operators = static_cast<const AbstrUnit*>(doc->GetConstItem(TokenID("Operators")));
    const std::vector<UInt32> sizes = Values<UInt32>(Sub(doc, "OperatorGroups/NrOperators"));
    // The sum is kept in 64 bits, so adding the UInt32 sizes cannot wrap before the comparison.
    UInt64 total = 0;
    for (UInt32 n : sizes)
        total += n;
    EXPECT_EQ(operators->GetCount(), total);
    const std::vector<UInt32> groupOf = Values<UInt32>(Sub(doc, "Operators/nr_Group"));
    // Ascending group numbers mean that the operators of one group lie in adjacent rows.
    EXPECT_TRUE(std::is_sorted(groupOf.begin(), groupOf.end()));
    SizeT nrArgs = 0;
    for (UInt32 g = 0; g != AbstrOperGroup::GetNrOperatorGroups(); ++g)
        for (const Operator* o = AbstrOperGroup::GetOperatorGroup(g)->GetFirstMember(); o; o = o->GetNextGroupMember())
            nrArgs += o->GetNrArguments();
    EXPECT_EQ(static_cast<const AbstrUnit*>(doc->GetConstItem(TokenID("OperatorArgs")))->GetCount(), nrArgs);
    // The bound is strict, so an undefined type number, with all bits set, would fail here as
    // well.
    for (UInt32 type : Values<UInt32>(Sub(doc, "OperatorArgs/nr_ArgType")))
        EXPECT_LT(type, Class::Size());
}

TEST_F(OperatorCatalogueTest, DocDataCountsTheOperatorsOfAGroupAsRegistered) {
    // BaseUnit registers each of its 16 number and point types twice, and the old form with two texts once.
    const struct {
        const char* group;
        UInt32 count;
    } cases[] = {{"BaseUnit", 33}};
    TreeItemDualRef holder;
    CallInto(holder, "DocData", {}, false);
    const InterestPtr<const TreeItem> interest(holder.GetOld());
    CallInto(holder, "DocData", {}, true);
    const TreeItem* doc = holder.GetOld();
    const std::vector<UInt32> sizes = Values<UInt32>(Sub(doc, "OperatorGroups/NrOperators"));
    for (const auto& c : cases) {
        const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID(c.group));
        ASSERT_TRUE(group) << c.group;
        UInt32 index = 0;
        // The position in the registry is also the row in NrOperators. A group that is not found
        // leaves the index at the number of groups, which the ASSERT_LT below stops before it can
        // be used as a subscript.
        while (index != AbstrOperGroup::GetNrOperatorGroups() && AbstrOperGroup::GetOperatorGroup(index) != group)
            ++index;
        ASSERT_LT(index, sizes.size()) << c.group;
        EXPECT_EQ(sizes[index], c.count) << c.group;
    }
}

TEST_F(OperatorCatalogueTest, TheXmlListsEveryOperatorOfAGroup) {
    const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID("TiledUnit"));
    VectorOutStreamBuff buffer;
    {
        // The writer lives in its own scope, so anything its destructor still writes is in the
        // buffer before the text is read.
        OutStream_XML out(&buffer, "");
        ReportOperGroup(out, *group);
    }
    const std::string xml(buffer.view());
    EXPECT_NE(xml.find("<OperatorGroup name=\"TiledUnit\""), std::string::npos) << xml.substr(0, 300);
    std::size_t functions = 0;
    // Each search resumes one character past the last hit, so no tag is counted twice.
    for (std::size_t at = xml.find("<Function"); at != std::string::npos; at = xml.find("<Function", at + 1))
        ++functions;
    EXPECT_EQ(functions, 6u);
    EXPECT_NE(xml.find("NrArgs=\"1\""), std::string::npos);
    EXPECT_NE(xml.find("NrArgs=\"2\""), std::string::npos);
}
