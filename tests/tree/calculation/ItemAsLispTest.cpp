// Items as operands of rules: the provenance description, the choice among name, rule and description by the
// argument policy, and the size from which data go to swap files.
#include "CalcTestSupport.h"

#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "core/values/ValueTraits.h"
#include "tree/api/DataStore.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/storage/StorageProperties.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <string>
#include <vector>

namespace kel::test {

namespace {

/// The elements, held: the list may be a temporary.
std::vector<LispRef> Elements(LispPtr list) {
    std::vector<LispRef> result;
    for (; list.IsRealList(); list = list.Right())
        result.push_back(list.Left());
    return result;
}

std::string Word(LispPtr symbol) {
    return symbol.IsSymb() ? symbol.GetSymbStr() : "<not a symbol>";
}

std::string TextOf(LispPtr string) {
    return string.IsStrn() ? std::string(string.GetStrngStr(), string.GetStrngEnd()) : "<not a string>";
}

/// A word of the cache's own, which is a list of one text and no name.
std::string KindWord(LispPtr word) {
    if (!word.IsRealList() || !word.Right().IsEndp())
        return "<not a word>";
    return TextOf(word.Left());
}

/// Writes the storage properties through the property table, which does not install its access in this program.
class TableStorageAccess : public StoragePropertyAccess {
public:
    TableStorageAccess() : m_Previous(SetStoragePropertyAccess(this)) {}
    ~TableStorageAccess() override { SetStoragePropertyAccess(m_Previous); }
    void Write(TreeItem* item, TokenID property, WeakStr value) const override {
        item->GetDynamicClass()->FindPropDef(property)->SetValueAsCharArray(item, value.c_str());
    }

private:
    StoragePropertyAccess* m_Previous;
};

class ItemAsLispTest : public CalcTest {
protected:
    TableStorageAccess m_Access;
    AbstrUnit* Units(TreeItem* parent, const char* name, SizeT count) {
        auto* unit = static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(parent, TokenID(name)));
        unit->SetCount(count);
        return unit;
    }
    void SetProp(TreeItem* item, const char* prop, const char* value) {
        item->GetDynamicClass()->FindPropDef(TokenID(prop))->SetValueAsCharArray(item, value);
    }
};

} // namespace

TEST_F(ItemAsLispTest, AStoredParameterIsDescribedByItsSignatureAndItsReadForm) {
    TreeItem* store = m_Root->CreateItem(TokenID("feStore"));
    store->SetStorageManager("feStore.dat", "feKind", true);
    const AbstrUnit* values = Unit<UInt32>::GetStaticClass()->CreateDefault();
    AbstrDataItem* param =
        CreateDataItem(store, TokenID("feStoredParam"), Unit<Void>::GetStaticClass()->CreateDefault(), values);
    LispRef descr = ItemSourceDescr(param, false);
    std::vector<LispRef> top = Elements(descr);
    ASSERT_EQ(top.size(), 3u) << AsFLispSharedStr(descr).c_str();
    EXPECT_EQ(Word(top[0]), "SourceDescr");
    EXPECT_EQ(top[1].GetSymbId(), param->GetFullName());

    std::vector<LispRef> body = Elements(top[2]);
    ASSERT_EQ(body.size(), 2u);
    std::vector<LispRef> signature = Elements(body[0]);
    ASSERT_EQ(signature.size(), 4u) << AsFLispSharedStr(body[0]).c_str();
    EXPECT_EQ(KindWord(signature[0]), "param");
    EXPECT_EQ(Word(signature[1]), "feStoredParam");
    std::vector<LispRef> unit = Elements(signature[2]);
    ASSERT_EQ(unit.size(), 4u) << AsFLispSharedStr(signature[2]).c_str();
    EXPECT_EQ(KindWord(unit[0]), "unit");
    EXPECT_EQ(Word(unit[2]), "UInt32");
    EXPECT_FALSE(unit[3]); // no range in the configuration
    EXPECT_EQ(Word(signature[3]), "single");

    std::vector<LispRef> read = Elements(body[1]);
    ASSERT_EQ(read.size(), 4u) << AsFLispSharedStr(body[1]).c_str();
    EXPECT_EQ(KindWord(read[0]), "read");
    EXPECT_NE(TextOf(read[1]).find("feStore.dat"), std::string::npos) << TextOf(read[1]);
    EXPECT_EQ(Word(read[2]), "feKind");
    EXPECT_EQ(TextOf(read[3]), "feStoredParam");

    // A default unit is the call of its value type.
    EXPECT_EQ(values->GetAsLispRef(0), LispRef(LispRef("UInt32"), LispPtr()));
    // A stored item is a data source: as an operand that keeps its reference it is its description.
    EXPECT_EQ(param->GetAsLispRef(std::uint32_t(oper_arg_policy::keep_item_ref)), descr);
    EXPECT_EQ(param->GetAsLispRef(std::uint32_t(oper_arg_policy::template_item)), LispRef(param->GetFullName(), 0));
}

TEST_F(ItemAsLispTest, TheSqlOfTheNearestItemOnThePathToTheStorageGivesTheReadSqlForm) {
    TreeItem* store = m_Root->CreateItem(TokenID("feSqlStore"));
    store->SetStorageManager("host=db;PWD=secret;name=x", "feDbKind", true);
    TreeItem* table = store->CreateItem(TokenID("feSqlTable"));
    SetProp(table, "SqlString", "SELECT * FROM t");
    AbstrUnit* rows = Units(table, "feSqlRows", 3);
    AbstrDataItem* column =
        CreateDataItem(table, TokenID("feSqlColumn"), rows, Unit<Float64>::GetStaticClass()->CreateDefault());
    std::vector<LispRef> read = Elements(ItemReadForm(column));
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(KindWord(read[0]), "readSql");
    // Keys are stored and shown: no password in them.
    EXPECT_EQ(TextOf(read[1]).find("secret"), std::string::npos) << TextOf(read[1]);
    EXPECT_NE(TextOf(read[1]).find("PWD=***;"), std::string::npos) << TextOf(read[1]);
    EXPECT_EQ(TextOf(read[3]), "feSqlTable/feSqlColumn");
    EXPECT_EQ(TextOf(read[4]), "SELECT * FROM t");
    EXPECT_EQ(TextOf(read[5]), "feSqlColumn");

    // The storage parent's own SQL counts; texts differing in case are different sources.
    SetProp(table, "SqlString", "");
    SetProp(store, "SqlString", "select * from T");
    read = Elements(ItemReadForm(column));
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(TextOf(read[4]), "select * from T");
    EXPECT_EQ(TextOf(read[5]), "feSqlTable/feSqlColumn");

    // An attribute's signature names both units.
    std::vector<LispRef> signature = Elements(ItemSignature(column));
    ASSERT_EQ(signature.size(), 5u);
    EXPECT_EQ(KindWord(signature[0]), "attr");
    EXPECT_EQ(Word(Elements(signature[2])[1]), "feSqlRows");
    EXPECT_EQ(Word(Elements(signature[3])[2]), "Float64");
}

TEST_F(ItemAsLispTest, AContainerIsItsNameUnlessItsSubTreeIsAskedFor) {
    TreeItem* box = m_Root->CreateItem(TokenID("feDescrBox"));
    TreeItem* a = box->CreateItem(TokenID("feDescrA"));
    box->CreateItem(TokenID("feDescrB"));
    std::vector<LispRef> body = Elements(Elements(ItemSourceDescr(a, false))[2]);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(Elements(body[0]).size(), 2u);
    EXPECT_EQ(KindWord(Elements(body[0])[0]), "item");
    EXPECT_FALSE(body[1]);

    EXPECT_EQ(box->GetAsLispRef(0), LispRef(box->GetFullName(), 0));
    LispRef expanded = box->GetAsLispRef(std::uint32_t(oper_arg_policy::expand_subtree));
    EXPECT_EQ(expanded, ItemSourceDescr(box, true));
    body = Elements(Elements(expanded)[2]);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(Word(Elements(Elements(body[2])[0])[1]), "feDescrB"); // the last sub-item first
    EXPECT_EQ(Word(Elements(Elements(body[3])[0])[1]), "feDescrA");

    // A unit tells its range when the configuration gives it; a unit is always described.
    AbstrUnit* ranged = Units(box, "feDescrUnit", 5);
    ranged->Flags().Set(TSF_HasConfigData);
    LispRef unitRef = ranged->GetAsLispRef(0);
    EXPECT_EQ(Word(Elements(unitRef)[0]), "SourceDescr");
    std::vector<LispRef> signature = Elements(Elements(Elements(unitRef)[2])[0]);
    ASSERT_EQ(signature.size(), 4u);
    EXPECT_EQ(TextOf(signature[3]), std::string(ranged->GetRangeAsStr().c_str()));

    // Float bounds are written in full: ranges that differ in the last digit are other sources.
    AbstrUnit* real = Unit<Float64>::GetStaticClass()->CreateUnit(box, TokenID("feDescrReal"));
    real->SetRangeAsFloat64(0.1, 1.0 / 3.0);
    real->Flags().Set(TSF_HasConfigData);
    std::vector<LispRef> realSignature = Elements(ItemSignature(real));
    ASSERT_EQ(realSignature.size(), 4u);
    EXPECT_EQ(TextOf(realSignature[3]), "[0.1, 0.3333333333333333)");

    EXPECT_NE(ErrorOf([&] {
                  box->GetAsLispRef(std::uint32_t(oper_arg_policy::own_item));
              }).find("Invalid Recursion in integrityCheck Evaluation"),
              std::string::npos);
}

TEST_F(ItemAsLispTest, DataFromTheThresholdOnGoToASwapFile) {
    EXPECT_EQ(ElemSize(ValueWrap<UInt32>::GetStaticClass()), 4u);
    EXPECT_EQ(ElemSize(ValueWrap<SharedStr>::GetStaticClass()), 32u);
    const AbstrUnit* values = Unit<UInt32>::GetStaticClass()->CreateDefault();
    AbstrDataItem* big =
        CreateDataItem(m_Root.get(), TokenID("feSwapBig"), Units(m_Root.get(), "feSwap1000", 1000), values);
    AbstrDataItem* small =
        CreateDataItem(m_Root.get(), TokenID("feSwapSmall"), Units(m_Root.get(), "feSwap999", 999), values);
    AbstrDataItem* none =
        CreateDataItem(m_Root.get(), TokenID("feSwapNone"), Units(m_Root.get(), "feSwap0", 0), values);
    EXPECT_EQ(GetSwapFileMinSize(), 4000u);
    EXPECT_TRUE(MustUseSwapFile(big));
    EXPECT_FALSE(MustUseSwapFile(small));
    small->Flags().Set(TSF_StoreData);
    EXPECT_TRUE(MustUseSwapFile(small));
    KEL_DataStoreManager_SetSwapfileMinSize(1);
    EXPECT_FALSE(MustUseSwapFile(none)); // no bytes stay in memory whatever the threshold
    KEL_DataStoreManager_SetSwapfileMinSize(4001);
    EXPECT_FALSE(MustUseSwapFile(big));
    KEL_DataStoreManager_SetSwapfileMinSize(4000);
}

// A writer that knows its type's size decides as one that asks the values unit: the size counts the same, also where
// it is not fixed.
TEST_F(ItemAsLispTest, TheSizeThatAWriterKnowsDecidesAsTheValuesUnit) {
    const AbstrUnit* domain = Units(m_Root.get(), "feKnown125", 125);
    AbstrDataItem* numbers = CreateDataItem(m_Root.get(), TokenID("feKnownNumbers"), domain,
                                            Unit<Float64>::GetStaticClass()->CreateDefault());
    AbstrDataItem* texts = CreateDataItem(m_Root.get(), TokenID("feKnownTexts"), domain,
                                          Unit<SharedStr>::GetStaticClass()->CreateDefault());
    const std::pair<AbstrDataItem*, std::uint32_t> cases[] = {{numbers, 8}, {texts, std::uint32_t(-1)}};
    for (const auto& [item, byteSize] : cases) {
        EXPECT_EQ(item->GetAbstrValuesUnit()->GetValueType()->GetSize(), byteSize);
        for (std::uint32_t threshold : {999u, 1000u, 1001u, 4000u, 4001u}) {
            SCOPED_TRACE(testing::Message() << byteSize << " from " << threshold);
            KEL_DataStoreManager_SetSwapfileMinSize(threshold);
            for (bool tiled : {false, true})
                EXPECT_EQ(MustUseSwapFile(item, 125, byteSize, tiled), MustUseSwapFile(item, 125, tiled));
            EXPECT_EQ(MustUseSwapFile(item, 125, byteSize, false), threshold <= 125 * (byteSize == 8 ? 8u : 32u));
            EXPECT_FALSE(MustUseSwapFile(item, 0, byteSize, false));
            EXPECT_TRUE(MustUseSwapFile(item, 125, byteSize, true)); // tiled data go to a file whatever their size
            EXPECT_FALSE(MustUseSwapFile(item, 0, byteSize, true));
        }
    }
    KEL_DataStoreManager_SetSwapfileMinSize(4000);
}

} // namespace kel::test
