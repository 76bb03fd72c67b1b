/*
 * Checks how property definitions enter and leave the lists of their owner class, how look-up
 * passes through base classes, and how typed values travel between objects, text and boxes. A
 * definition joins its owner when it is made and leaves it when destroyed, so each owner is
 * declared before its definitions. ListedProp ignores values and serves the tests of lists and
 * modes; KeptProp holds real values per item and serves the conversions.
 */
#include "TestObjects.h"
#include "support/ErrorText.h"

#include "core/errors/KelException.h"
#include "core/objects/PropDef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::Item;
using kel::test::ItemTree;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

/// An owner class of its own per test, so that definitions of one test do not meet those of another.
struct Owner {
    // The class derives from that of Item, so its own lists start empty while look-up still
    // reaches the definitions of Item and of the root class. It has no creator, as no objects of
    // it are needed.
    explicit Owner(const char* name) : cls(nullptr, Item::GetStaticClass(), TokenID(name)) {}
    Class cls;
};

/// A property of items whose values are kept in the definition.
template <typename V>
class KeptProp : public PropDef<Item, V> {
public:
    // The definition joins the class of Item itself, so while it lives it can be found for each
    // Item, not only for those of one test.
    explicit KeptProp(const char* name) : PropDef<Item, V>(name, set_mode::optional, xml_mode::attribute) {}
    // An item without an entry reads as V(), such as 0, false or an empty text, and reading adds
    // no entry.
    V GetValue(const Item* item) const override {
        auto hit = m_Values.find(item);
        return hit == m_Values.end() ? V() : hit->second;
    }
    void SetValue(Item* item, typename PropDef<Item, V>::param_type value) const override { m_Values[item] = value; }

private:
    // Mutable because SetValue is const. The keys are plain addresses and entries are not removed
    // when an item goes, so a definition should not outlive its items and then meet new ones at
    // the same address.
    mutable std::map<const Item*, V> m_Values;
};

/// A definition on an arbitrary owner class, for the list tests.
class ListedProp : public AbstrPropDef {
public:
    // Each of these definitions has TokenID as its value class. The defaults make it optional and
    // not copied, so a test spells out only the mode that it is about.
    ListedProp(const Class* owner, const char* name, cpy_mode cpy = cpy_mode::none, bool notCopied = false,
               set_mode setMode = set_mode::optional)
        : AbstrPropDef(name, owner, ValueWrap<TokenID>::GetStaticClass(), setMode, xml_mode::attribute, cpy,
                       chg_mode::none, notCopied, false, false) {}
    // The values are of no interest to the list tests, so these bodies only make the class
    // concrete.
    void GetAbstrValue(const PersistentObject*, AbstrValue*) const override {}
    void SetAbstrValue(PersistentObject*, const AbstrValue*) const override {}
    SharedStr GetValueAsSharedStr(const PersistentObject*) const override { return {}; }
    SharedStr GetRawValueAsSharedStr(const PersistentObject*) const override { return {}; }
    void SetValueAsCharArray(PersistentObject*, const char*) const override {}
    void CopyValue(const PersistentObject*, PersistentObject*) const override {}
};

// Gives the definitions in the order of the list, which is by name and not by age. Only those of
// the class itself appear, not the inherited ones.
std::vector<const AbstrPropDef*> Listed(const Class& cls) {
    std::vector<const AbstrPropDef*> defs;
    for (const AbstrPropDef* d = cls.GetLastPropDef(); d; d = d->GetPrevPropDef())
        defs.push_back(d);
    return defs;
}

// Walks a second chain that runs through the same definitions but holds only the copyable ones, in
// an order of its own.
std::vector<const AbstrPropDef*> Copied(const Class& cls) {
    std::vector<const AbstrPropDef*> defs;
    for (const AbstrPropDef* d = cls.GetLastCopyablePropDef(); d; d = d->GetPrevCopyablePropDef())
        defs.push_back(d);
    return defs;
}

} // namespace

TEST(PropDef, ListIsInNameOrderWithoutRegardToCase) {
    // The names are added out of order on purpose. The list grows from {b} to {upper, b}, {lower,
    // upper, b} and {first, lower, upper, b}; "PdOrder" comes first because it is the beginning of
    // the other names.
    Owner owner("TestPropOrder");
    ListedProp b(&owner.cls, "PdOrderB");
    ListedProp upper(&owner.cls, "PdOrderA");
    ListedProp lower(&owner.cls, "pdordera");
    ListedProp first(&owner.cls, "PdOrder");
    using V = std::vector<const AbstrPropDef*>;
    EXPECT_EQ(Listed(owner.cls), (V{&first, &lower, &upper, &b})); // the later equal name goes in front
    // The newest of equal names is the one found, and the older one shows again once it is gone.
    EXPECT_EQ(owner.cls.FindPropDef(TokenID("PDORDERA")), &lower);
    {
        // Being copyable, this one stands in both lists, so the end of the block must unlink it
        // from both; a link left behind would point to a dead object.
        ListedProp temporary(&owner.cls, "PdOrderC", cpy_mode::all);
        EXPECT_EQ(Listed(owner.cls).back(), &temporary);
        EXPECT_EQ(Copied(owner.cls), (V{&temporary}));
    }
    EXPECT_EQ(Listed(owner.cls), (V{&first, &lower, &upper, &b}));
    EXPECT_TRUE(Copied(owner.cls).empty());
    EXPECT_EQ(owner.cls.FindPropDef(TokenID("PdOrderC")), nullptr);
}

TEST(PropDef, DestroyedDefinitionUnlinksItselfAndUncoversAnOlderOne) {
    Owner owner("TestPropUnlink");
    ListedProp older(&owner.cls, "PdTwin");
    // The names differ only in case and count as equal, so the newer definition covers the older
    // one without replacing it.
    auto newer = std::make_unique<ListedProp>(&owner.cls, "pdtwin");
    EXPECT_EQ(owner.cls.FindPropDef(TokenID("PdTwin")), newer.get());
    newer.reset();
    EXPECT_EQ(owner.cls.FindPropDef(TokenID("PdTwin")), &older);
    EXPECT_EQ(Listed(owner.cls), (std::vector<const AbstrPropDef*>{&older}));
}

TEST(PropDef, FindLooksInBaseClassesAndIsHiddenByTheClassItself) {
    Owner base("TestPropBase");
    Class derived(nullptr, &base.cls, TokenID("TestPropDerived"));
    ListedProp baseExpr(&base.cls, "PdExpr");
    ListedProp baseOnly(&base.cls, "PdBaseOnly");
    // The equal name hides the definition of the base class only for look-ups that start at the
    // derived class; the base still finds its own.
    ListedProp ownExpr(&derived, "PdExpr");
    EXPECT_EQ(derived.FindPropDef(TokenID("PDEXPR")), &ownExpr);
    EXPECT_EQ(derived.FindPropDef(TokenID("pdbaseonly")), &baseOnly);
    EXPECT_EQ(base.cls.FindPropDef(TokenID("PdExpr")), &baseExpr);
    EXPECT_EQ(derived.FindPropDef(TokenID("PdNowhere")), nullptr);
    // Every object has the properties of the root class.
    EXPECT_NE(derived.FindPropDef(TokenID("Class")), nullptr);
}

TEST(PropDef, CopiedListTakesCopyModesUnlessNotCopied) {
    Owner owner("TestPropCopied");
    // The copy mode alone would put this one on the list, but the flag that follows it overrides
    // the mode.
    ListedProp notCopied(&owner.cls, "PdNotCopied", cpy_mode::all, true);
    ListedProp none(&owner.cls, "PdNone", cpy_mode::none);
    ListedProp all(&owner.cls, "PdAll", cpy_mode::all);
    ListedProp expr(&owner.cls, "PdExprCopy", cpy_mode::expr);
    // Unlike the full list, this one is not in name order: PdExprCopy was made after PdAll and
    // comes first.
    EXPECT_EQ(Copied(owner.cls), (std::vector<const AbstrPropDef*>{&expr, &all}));
}

TEST(PropDef, ModesAndFlagsArePacked) {
    Owner owner("TestPropModes");
    // The modes are read back one by one, so a mode that spilled into the bits of another would
    // show here.
    ListedProp obligated(&owner.cls, "PdObligated", cpy_mode::subexpr, false, set_mode::obligated);
    EXPECT_EQ(obligated.GetSetMode(), set_mode::obligated);
    EXPECT_EQ(obligated.GetXmlMode(), xml_mode::attribute);
    EXPECT_EQ(obligated.GetCpyMode(), cpy_mode::subexpr);
    EXPECT_EQ(obligated.GetChgMode(), chg_mode::none);
    EXPECT_FALSE(obligated.IsExprProp());

    // The object-model properties read the modes of a definition as text.
    const AbstrPropDef* setModeProp = AbstrPropDef::GetStaticClass()->FindPropDef(TokenID("SetMode"));
    const AbstrPropDef* itemClassProp = AbstrPropDef::GetStaticClass()->FindPropDef(TokenID("ItemClass"));
    const AbstrPropDef* valueClassProp = AbstrPropDef::GetStaticClass()->FindPropDef(TokenID("ValueClass"));
    const AbstrPropDef* xmlModeProp = AbstrPropDef::GetStaticClass()->FindPropDef(TokenID("XmlMode"));
    // The lines below use all four pointers, so the test must stop here if one is missing.
    ASSERT_TRUE(setModeProp && itemClassProp && valueClassProp && xmlModeProp);
    // A definition is itself an object, so it can be handed to another definition that describes
    // it: here SetMode is asked about PdObligated.
    EXPECT_STREQ(setModeProp->GetValueAsSharedStr(&obligated).c_str(), "obligated");
    EXPECT_STREQ(itemClassProp->GetValueAsSharedStr(&obligated).c_str(), "TestPropModes");
    EXPECT_STREQ(valueClassProp->GetValueAsSharedStr(&obligated).c_str(), "TokenID");
    EXPECT_STREQ(xmlModeProp->GetValueAsSharedStr(&obligated).c_str(), "attribute");
    EXPECT_EQ(setModeProp->GetSetMode(), set_mode::construction);
    EXPECT_EQ(setModeProp->GetItemClass(), AbstrPropDef::GetStaticClass());

    // A mode outside its table has no text.
    ListedProp odd(&owner.cls, "PdOdd", cpy_mode::none, false, set_mode(5));
    // 5 is 101 in binary. The highest of three signed bits counts as -4, so it reads back as -4 +
    // 1 = -3. A mode above 3 therefore does not survive the packing.
    EXPECT_EQ(odd.GetSetMode(), set_mode(-3)); // three bits, read as a signed number
    EXPECT_THAT(ErrorOf([&] { setModeProp->GetValueAsSharedStr(&odd); }), HasSubstr("PropDef Error: Unknown set_mode"));
    // This number goes straight to the text function and through no packed field, so it is looked
    // up as 3.
    EXPECT_THAT(ErrorOf([] { GetModeText(chg_mode(3)); }), HasSubstr("Unknown chg_mode"));
}

TEST(PropDef, TypedValuesAsTextBoxesAndCopies) {
    ItemTree tree;
    KeptProp<TokenID> token("PdToken");
    KeptProp<SharedStr> text("PdText");
    KeptProp<bool> flag("PdFlag");
    KeptProp<UInt32> count("PdCount");
    // Being constructed is enough to be found; no separate registration is needed.
    EXPECT_EQ(Item::GetStaticClass()->FindPropDef(TokenID("pdtoken")), &token);

    // Empty text gives the empty token, which equals the default, so the property counts as not
    // set even though it has just been assigned.
    token.SetValueAsCharArray(&tree.a, "");
    EXPECT_EQ(token.GetValue(&tree.a), TokenID::GetEmptyID());
    EXPECT_STREQ(token.GetValueAsSharedStr(&tree.a).c_str(), "");
    EXPECT_FALSE(token.HasNonDefaultValue(&tree.a));
    token.SetValueAsCharArray(&tree.a, "Somewhere");
    EXPECT_STREQ(token.GetRawValueAsSharedStr(&tree.a).c_str(), "Somewhere");
    EXPECT_TRUE(token.HasNonDefaultValue(&tree.a));

    flag.SetValueAsCharArray(&tree.a, "true");
    // The blank in front of the number is skipped when the text is read.
    count.SetValueAsCharArray(&tree.a, " 42");
    text.SetValueAsCharArray(&tree.a, "some text");
    EXPECT_TRUE(flag.GetValue(&tree.a));
    // The text that comes out need not be the text that went in: "true" is stored as a bool and
    // written as "True".
    EXPECT_STREQ(flag.GetValueAsSharedStr(&tree.a).c_str(), "True");
    EXPECT_EQ(count.GetValue(&tree.a), 42u);
    // Values belong to one item: b was never given any, so it still has the default although a has
    // 42.
    EXPECT_FALSE(count.HasNonDefaultValue(&tree.b));
    EXPECT_FALSE(text.HasNonDefaultValue(&tree.b));
    EXPECT_TRUE(text.HasNonDefaultValue(&tree.a));

    // Boxes go through the definition's value class: a bool is boxed as a Bool.
    std::unique_ptr<AbstrValue> box = flag.CreateValue();
    EXPECT_EQ(box->GetValueClass(), ValueWrap<Bool>::GetStaticClass());
    // One round through the box: the value true goes into it and comes out as text, then the text
    // "False" goes in and is set on the item.
    flag.GetAbstrValue(&tree.a, box.get());
    EXPECT_STREQ(box->AsString().c_str(), "True");
    box->AssignFromCharPtr("False");
    flag.SetAbstrValue(&tree.a, box.get());
    EXPECT_FALSE(flag.GetValue(&tree.a));
    // The box holds a Bool and the property needs a UInt32; a box of another class is refused, not
    // converted.
    EXPECT_THAT(ErrorOf([&] { count.GetAbstrValue(&tree.a, box.get()); }), HasSubstr("Check Failed"));
    // A property of items refuses an object of another class.
    Class otherCls(nullptr, PersistentObject::GetStaticClass(), TokenID("TestPropStranger"));
    // A Class is a PersistentObject but not an Item. Without this check the definition would treat
    // it as an Item and read a wrong object.
    EXPECT_THAT(ErrorOf([&] { count.GetValueAsSharedStr(&otherCls); }),
                HasSubstr("Property PdCount belongs to objects of class DataItem"));

    // The source comes first and the destination second.
    text.CopyValue(&tree.a, &tree.b);
    EXPECT_STREQ(text.GetValue(&tree.b).c_str(), "some text");
}

TEST(PropDef, ReadOnlyAndMisdirectedSetsRaiseErrorsOfTheObject) {
    ItemTree tree;
    const AbstrPropDef* classProp = PersistentObject::GetStaticClass()->FindPropDef(TokenID("Class"));
    ASSERT_NE(classProp, nullptr);
    EXPECT_STREQ(classProp->GetValueAsSharedStr(&tree.b).c_str(), "DataItem");
    EXPECT_EQ(classProp->GetSetMode(), set_mode::none);
    // The error is raised in the name of the object, so its source name opens the message and
    // tells which object was meant.
    EXPECT_THAT(ErrorOf([&] { classProp->SetValueAsCharArray(&tree.b, "Other"); }),
                StartsWith("/objA/objB: DataItem\nValue for property Class cannot be set"));
    // Copying counts as a set on the destination, so it is refused even though both items have the
    // same value "DataItem".
    EXPECT_THAT(ErrorOf([&] { classProp->CopyValue(&tree.a, &tree.b); }),
                HasSubstr("Value for property Class cannot be set"));

    const AbstrPropDef* xmlClassProp = PersistentObject::GetStaticClass()->FindPropDef(TokenID("XmlClass"));
    ASSERT_NE(xmlClassProp, nullptr);
    // Two steps up: the class of b is DataItem, and the class of that class is OBJECT.
    EXPECT_STREQ(xmlClassProp->GetValueAsSharedStr(&tree.b).c_str(), "OBJECT");

    // A definition of AbstrPropDef asked about an object that is not a definition.
    const AbstrPropDef* setModeProp = AbstrPropDef::GetStaticClass()->FindPropDef(TokenID("SetMode"));
    // Here the object is wrong and not the definition; the message names the object, the property
    // and the class it belongs to.
    EXPECT_THAT(ErrorOf([&] { setModeProp->GetValueAsSharedStr(&tree.b); }),
                StartsWith("/objA/objB: DataItem\nProperty SetMode belongs to objects of class AbstrPropDef"));
    EXPECT_THAT(ErrorOf([&] { classProp->RemoveValue(&tree.b); }), HasSubstr("RemoveValue"));
}
