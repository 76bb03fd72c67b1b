/*
 * Checks the names, containment, kinds and error texts of objects in an ItemTree, and then how
 * classes are linked and registered. Names and containment follow the parent pointers up to the
 * root, while kinds follow the base classes. A class joins the registry and the subclass list of
 * its base when it is made and leaves both when it is destroyed, so the tests make classes of
 * their own and check the state after each removal. ErrorOf turns a raised error into text that
 * can be compared.
 */
#include "TestObjects.h"
#include "support/ErrorText.h"

#include "core/errors/KelException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::Item;
using kel::test::ItemTree;
using ::testing::HasSubstr;

namespace {} // namespace

TEST(PersistentObject, NamesFollowTheParentChain) {
    ItemTree tree;
    // The root adds nothing to a path: its own full name is empty, and objB is "/objA/objB"
    // without "objRoot". Only the source name falls back on the root's own name.
    EXPECT_EQ(tree.root.GetFullName(), TokenID::GetEmptyID());
    EXPECT_STREQ(tree.root.GetRelativeName(), "");
    EXPECT_STREQ(tree.root.GetSourceName().c_str(), "objRoot: DataItem");

    EXPECT_STREQ(tree.b.GetFullName().GetStr(), "/objA/objB");
    // Without an argument the name is relative to the root, which is the full name without its
    // leading slash.
    EXPECT_STREQ(tree.b.GetRelativeName(), "objA/objB");
    EXPECT_STREQ(tree.b.GetRelativeName(&tree.root), "objA/objB");
    EXPECT_STREQ(tree.b.GetRelativeName(&tree.a), "objB");
    // An object relative to itself has an empty name, the same answer as for a context that does
    // not hold it, so the empty string alone does not tell these cases apart.
    EXPECT_STREQ(tree.b.GetRelativeName(&tree.b), "");
    EXPECT_STREQ(tree.b.GetSourceName().c_str(), "/objA/objB: DataItem");
    EXPECT_EQ(tree.b.GetRoot(), &tree.root);
}

TEST(PersistentObject, RelativeNameIsEmptyOutsideTheContext) {
    ItemTree tree;
    ItemTree other;
    Item longer("abc", &other.root); // a context whose name is as long as "/a" but that does not hold b
    EXPECT_STREQ(tree.b.GetRelativeName(&longer), "");
    // The other tree has an "/objA" too, so a comparison of names alone would accept it. What
    // counts is whether this very object is among the parents of b.
    EXPECT_STREQ(tree.b.GetRelativeName(&other.a), "");
    EXPECT_STREQ(tree.a.GetRelativeName(&tree.b), "");
    // An explicit null is not the same as leaving the argument out, which gives "objA/objB".
    EXPECT_STREQ(tree.b.GetRelativeName(nullptr), "");
}

TEST(PersistentObject, ContainmentAndKinds) {
    ItemTree tree;
    // An object contains itself, and nothing contains null.
    EXPECT_TRUE(tree.a.DoesContain(&tree.a));
    EXPECT_TRUE(tree.root.DoesContain(&tree.b));
    EXPECT_FALSE(tree.b.DoesContain(&tree.a));
    EXPECT_FALSE(tree.a.DoesContain(nullptr));

    EXPECT_TRUE(tree.b.IsKindOf(PersistentObject::GetStaticClass()));
    EXPECT_TRUE(tree.b.IsKindOf(Item::GetStaticClass()));
    EXPECT_FALSE(tree.b.IsKindOf(Class::GetStaticClass()));
    // A cast to a class that the object does not have gives null and raises no error.
    EXPECT_EQ(tree.b._GetAs(Class::GetStaticClass()), nullptr);
    EXPECT_EQ(debug_cast_or_null<Item>(&tree.b), &tree.b);
    EXPECT_STREQ(tree.b.GetClsName(), "DataItem");
    // The XML tag is the class of the object's class: a plain class is an "OBJECT".
    EXPECT_STREQ(tree.b.GetXmlClassID().GetStr(), "OBJECT");
}

TEST(PersistentObject, ItemErrorsCarryTheSourceNameOnce) {
    ItemTree tree;
    // The text already begins with the source name, so no second one is put in front. With a
    // second one the match would be at 21, the length of "/objA/objB: DataItem" and its line end,
    // instead of at 0.
    EXPECT_EQ(ErrorOf([&] {
                  tree.b.throwItemError("/objA/objB: DataItem\nalready named");
              }).find("/objA/objB: DataItem\nalready named"),
              0u);
    std::string plain = ErrorOf([&] { tree.b.throwItemErrorF("bad %d", 7); });
    EXPECT_EQ(plain.find("/objA/objB: DataItem\nbad 7"), 0u);
    // The comparison is case-sensitive: another spelling of the name is not taken for the prefix.
    std::string spelled = ErrorOf([&] { tree.b.throwItemError("/OBJA/OBJB: DataItem x"); });
    EXPECT_EQ(spelled.find("/objA/objB: DataItem\n/OBJA/OBJB: DataItem x"), 0u);
}

TEST(PersistentObject, RootClassesDescribeEachOther) {
    // Base classes run CLASS, OBJECT, PersistentObject, null. Dynamic classes run the other way:
    // PersistentObject, OBJECT, CLASS, and then CLASS again.
    const Class* root = PersistentObject::GetStaticClass();
    const Class* object = Class::GetStaticClass();
    const Class* meta = MetaClass::GetStaticClass();
    EXPECT_STREQ(root->GetName(), "PersistentObject");
    EXPECT_EQ(root->GetBaseClass(), nullptr);
    EXPECT_EQ(root->GetDynamicClass(), object);
    EXPECT_EQ(object->GetBaseClass(), root);
    EXPECT_EQ(object->GetDynamicClass(), meta);
    EXPECT_EQ(meta->GetBaseClass(), object);
    EXPECT_EQ(meta->GetDynamicClass(), meta);
    EXPECT_EQ(MetaClass::Find(TokenID("object")), object);
    // MetaClass::Find leaves out PersistentObject, whose dynamic class is OBJECT and not CLASS;
    // Class::Find does find it. Both disregard case.
    EXPECT_EQ(MetaClass::Find(TokenID("PersistentObject")), nullptr);
    EXPECT_EQ(Class::Find(TokenID("persistentobject")), root);
}

TEST(Class, SubclassesAreListedNewestFirstAndLeaveWhenDestroyed) {
    // Declared before its subclasses, so that it outlives them even when the test ends early.
    Class base(nullptr, PersistentObject::GetStaticClass(), TokenID("TestChainBase"));
    auto first = std::make_unique<Class>(nullptr, &base, TokenID("TestChainFirst"));
    auto second = std::make_unique<Class>(nullptr, &base, TokenID("TestChainSecond"));
    auto third = std::make_unique<Class>(nullptr, &base, TokenID("TestChainThird"));
    EXPECT_EQ(base.GetLastSubClass(), third.get());
    EXPECT_EQ(third->GetPrevSubClass(), second.get());
    EXPECT_EQ(second->GetPrevSubClass(), first.get());
    EXPECT_EQ(first->GetPrevSubClass(), nullptr);
    EXPECT_TRUE(third->IsDerivedFrom(PersistentObject::GetStaticClass()));
    EXPECT_FALSE(base.IsDerivedFrom(third.get()));

    // The removals cover the three cases of unlinking: from the middle, where the newer sibling
    // must be linked to the older one; from the front, where the base must point to the next one;
    // and the last one left, after which the base points to null.
    second.reset();
    EXPECT_EQ(third->GetPrevSubClass(), first.get());
    third.reset();
    EXPECT_EQ(base.GetLastSubClass(), first.get());
    first.reset();
    EXPECT_EQ(base.GetLastSubClass(), nullptr);
}

TEST(Class, RegistryFindsByNameAndKeepsDuplicates) {
    // The registry also holds classes from elsewhere, so only the difference in size can be
    // tested.
    std::size_t before = Class::Size();
    auto one = std::make_unique<Class>(nullptr, PersistentObject::GetStaticClass(), TokenID("TestTwinClass"));
    auto two = std::make_unique<Class>(nullptr, PersistentObject::GetStaticClass(), TokenID("TestTwinClass"));
    EXPECT_EQ(Class::Size(), before + 2);
    // Which of two classes with equal names is found is left open, so code must not count on the
    // first or the newest.
    const Class* found = Class::Find(TokenID("TESTTWINCLASS"));
    EXPECT_TRUE(found == one.get() || found == two.get());

    // Destroying the one found leaves the other findable.
    if (found == one.get())
        one.reset();
    else
        two.reset();
    // The twin that was destroyed has left its pointer null, so this picks the survivor.
    const Class* rest = one ? one.get() : two.get();
    EXPECT_EQ(Class::Find(TokenID("TestTwinClass")), rest);
    // Resetting an empty pointer does nothing, so both can be reset without asking which one is
    // already gone.
    one.reset();
    two.reset();
    EXPECT_EQ(Class::Find(TokenID("TestTwinClass")), nullptr);
    EXPECT_EQ(Class::Size(), before);

    // The array is in order of name-token number.
    for (const Class* const* c = Class::Begin(); c + 1 < Class::End(); ++c)
        EXPECT_LE(c[0]->GetID().GetNr(), c[1]->GetID().GetNr());
}

TEST(Class, CreationNeedsACreatorOrAFactory) {
    // CreateObj gives a raw pointer whose ownership passes to the caller. The object comes from
    // Item::Create and has an empty name and no parent.
    std::unique_ptr<PersistentObject> made(Item::GetStaticClass()->CreateObj());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDynamicClass(), Item::GetStaticClass());

    EXPECT_FALSE(PersistentObject::GetStaticClass()->HasDefaultCreator());
    EXPECT_THAT(ErrorOf([] { PersistentObject::GetStaticClass()->CreateObj(); }),
                HasSubstr("Illegal Abstract Error: OBJECT::Create() called on\nPersistentObject: OBJECT"));
    // The cast holds because the class of OBJECT is the meta class, as
    // RootClassesDescribeEachOther checks.
    auto* meta = static_cast<const MetaClass*>(Class::GetStaticClass());
    alignas(16) char storage[64] = {}; // never read: there is no factory to hand it to
    auto& element = reinterpret_cast<XmlElement&>(storage);
    EXPECT_THAT(ErrorOf([&] { meta->CreateFromXml(nullptr, element); }), HasSubstr("CreateFromXml"));
    // Item does not override XML_DumpData, so the inherited one runs and raises an error that
    // carries its name.
    EXPECT_THAT(ErrorOf([] { Item("x", nullptr).XML_DumpData(nullptr); }), HasSubstr("XML_DumpData"));
}
