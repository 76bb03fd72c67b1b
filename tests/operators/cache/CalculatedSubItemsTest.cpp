// The sub-items that a calculation makes with its result: their values are read through the item of the rule, also
// after the values of those that nobody holds were let go, while the result itself stays.
#include "../LoadedConfigTest.h"

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "operators/api/OperatorsLoad.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {

namespace {

constexpr oper_arg_policy s_DomainArgPolicy[1] = {oper_arg_policy::calc_always};

/// cfParts(domain): a unit of as many parts as the domain has elements, with "cfPart", the part of each element of
/// the domain (the element's reverse), and "cfWeight", three times the part's number.
class PartsOperator final : public UnaryOperator {
public:
    explicit PartsOperator(AbstrOperGroup& group)
        : UnaryOperator(group, Unit<UInt32>::GetStaticClass(), AbstrUnit::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* domain = ArgUnit(args, 0);
        AbstrUnit* parts = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        if (!result.GetOld())
            result.SetNew(parts);
        if (!mustCalc)
            return true;
        ++m_NrCalculations;
        const UInt32 n = UInt32(domain->GetCount());
        parts->SetCount(n);
        AbstrDataItem* part = CreateDataItem(parts, TokenID("cfPart"), domain, parts, VC_Single);
        AbstrDataItem* weight = CreateDataItem(parts, TokenID("cfWeight"), parts,
                                               Unit<UInt32>::GetStaticClass()->CreateDefault(), VC_Single);
        DataWriteLock partLock(part, DwlType::CalcResult);
        DataWriteLock weightLock(weight, DwlType::CalcResult);
        for (UInt32 i = 0; i < n; ++i) {
            partLock->SetValueAsUInt32(i, n - 1 - i);
            weightLock->SetValueAsUInt32(i, 3 * i);
        }
        partLock.Commit();
        weightLock.Commit();
        return true;
    }

    mutable unsigned m_NrCalculations = 0;
};

/// cfTagged(domain): an attribute of the domain with each element's number, and its sub-item "cfTwice", twice that.
class TaggedOperator final : public UnaryOperator {
public:
    explicit TaggedOperator(AbstrOperGroup& group)
        : UnaryOperator(group, DataArray<UInt32>::GetStaticClass(), AbstrUnit::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* domain = ArgUnit(args, 0);
        const AbstrUnit* numbers = Unit<UInt32>::GetStaticClass()->CreateDefault();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, numbers, VC_Single));
        auto* tagged = static_cast<AbstrDataItem*>(result.GetOld());
        if (!mustCalc)
            return true;
        AbstrDataItem* twice = CreateDataItem(tagged, TokenID("cfTwice"), domain, numbers, VC_Single);
        DataWriteLock taggedLock(tagged, DwlType::CalcResult);
        DataWriteLock twiceLock(twice, DwlType::CalcResult);
        for (UInt32 i = 0, n = UInt32(domain->GetCount()); i < n; ++i) {
            taggedLock->SetValueAsUInt32(i, i);
            twiceLock->SetValueAsUInt32(i, 2 * i);
        }
        taggedLock.Commit();
        twiceLock.Commit();
        return true;
    }
};

/// The groups of the tests' own operators, each made before its operator.
struct CfOperators {
    SpecialOperGroup partsGroup{"cfParts", 1, s_DomainArgPolicy, oper_policy::none};
    PartsOperator parts{partsGroup};
    SpecialOperGroup taggedGroup{"cfTagged", 1, s_DomainArgPolicy, oper_policy::none};
    TaggedOperator tagged{taggedGroup};
};

// 300 elements of UInt32: more than the bytes that are always kept in memory, fewer than a swap file takes.
constexpr UInt32 c_Count = 300;

class CalculatedSubItemsTest : public test::LoadedConfigTest {
protected:
    void SetUp() override {
        LoadedConfigTest::SetUp();
        KEL_Opr_Load(); // the storage kind of the calculation cache
        const std::string script = "container cfRoot {\n"
                                   "  unit<UInt32> cfDomain: nrofrows = " +
                                   std::to_string(c_Count) +
                                   ";\n"
                                   "  unit<UInt32> cfPartition: Expr = \"cfParts(cfDomain)\";\n"
                                   "  attribute<UInt32> cfNumbers (cfDomain): Expr = \"cfTagged(cfDomain)\";\n"
                                   "}\n";
        Load(script.c_str());
    }

    /// The values at the path, read as a client reads them; the failure's text when that fails.
    std::vector<UInt32> Values(const char* path, std::string& failure) {
        const TreeItem* found = m_Root->FindItem(TokenID(path));
        if (!found || !found->IsDataItem()) {
            failure = std::string("no data item ") + path;
            return {};
        }
        const auto* item = static_cast<const AbstrDataItem*>(found);
        std::vector<UInt32> values;
        try {
            InterestPtr<const TreeItem> interest(item);
            PreparedDataReadLock lock(item, true);
            for (SizeT i = 0, n = item->GetRefObj()->GetNrFeatures(); i != n; ++i)
                values.push_back(item->GetRefObj()->GetValueAsUInt32(i));
        } catch (const KelException& error) {
            failure = error.GetAsText().c_str();
        }
        return values;
    }

    CfOperators m_Operators;
};

std::vector<UInt32> Sequence(UInt32 n, UInt32 factor, bool reversed) {
    std::vector<UInt32> values(n);
    for (UInt32 i = 0; i < n; ++i)
        values[i] = factor * (reversed ? n - 1 - i : i);
    return values;
}

} // namespace

TEST_F(CalculatedSubItemsTest, SubItemsOfACalculatedUnitAreCalculatedAgainWhenTheirValuesWent) {
    // The rule's result is made, and calculated, when the rule is looked at; nobody holds its sub-items then.
    ASSERT_NE(m_Root->FindItem(TokenID("cfPartition/cfPart")), nullptr);
    EXPECT_GE(m_Operators.parts.m_NrCalculations, 1u);
    struct Case {
        const char* path;
        std::vector<UInt32> expected;
    };
    const Case cases[] = {
        {"cfPartition/cfPart", Sequence(c_Count, 1, true)},    // over the domain of the argument
        {"cfPartition/cfWeight", Sequence(c_Count, 3, false)}, // over the result itself
        {"cfPartition/cfPart", Sequence(c_Count, 1, true)},    // again, after the other one was read
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(Values(c.path, failure), c.expected) << c.path;
        EXPECT_EQ(failure, "") << c.path;
    }
    // Values that are held stay, and are read without a calculation.
    const TreeItem* weight = m_Root->FindItem(TokenID("cfPartition/cfWeight"));
    ASSERT_NE(weight, nullptr);
    InterestPtr<const TreeItem> hold(weight);
    std::string failure;
    EXPECT_EQ(Values("cfPartition/cfWeight", failure), Sequence(c_Count, 3, false));
    const unsigned calculations = m_Operators.parts.m_NrCalculations;
    EXPECT_EQ(Values("cfPartition/cfWeight", failure), Sequence(c_Count, 3, false));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(m_Operators.parts.m_NrCalculations, calculations);
}

TEST_F(CalculatedSubItemsTest, ASubItemOfACalculatedAttributeKeepsItsValues) {
    // No controller that the cache knows makes the sub-item of a calculated attribute again, so its values stay.
    std::string failure;
    EXPECT_EQ(Values("cfNumbers/cfTwice", failure), Sequence(c_Count, 2, false));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Values("cfNumbers", failure), Sequence(c_Count, 1, false));
    EXPECT_EQ(failure, "");
}

} // namespace kel
