// Classes, items and operators of the operator-registry tests.
#pragma once

#include "core/objects/Class.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/items/TreeItem.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace kel::test {

/// A class hierarchy of the tests' own: base <- derived <- grandchild, and an unrelated class.
struct OperTestClasses {
    static const Class* Base() {
        static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("TstOperArgBase"));
        return &cls;
    }
    static const Class* Derived() {
        static Class cls(nullptr, Base(), TokenID("TstOperArgDerived"));
        return &cls;
    }
    static const Class* Grandchild() {
        static Class cls(nullptr, Derived(), TokenID("TstOperArgGrandchild"));
        return &cls;
    }
    static const Class* Other() {
        static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("TstOperArgOther"));
        return &cls;
    }
    static const Class* Result() {
        static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("TstOperResult"));
        return &cls;
    }
};

/// A tree item without parent of a given name, whose object class is one of the tests' own.
class TestItem : public TreeItem {
public:
    TestItem(const char* name, const Class* cls) : m_Class(cls) { InitTreeItem(nullptr, TokenID(name)); }
    const Class* GetDynamicObjClass() const override { return m_Class; }

private:
    const Class* m_Class;
};

/// An operator over given classes that counts its calls and makes a result item of its result class; it can be
/// told to fail the result or to raise an error.
class TestOperator : public VarOperator {
public:
    TestOperator(AbstrOperGroup& group, std::initializer_list<const Class*> argClasses)
        : VarOperator(group, OperTestClasses::Result(), std::data(argClasses), arg_index(argClasses.size())) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        ++calls;
        lastNrArgs = args.size();
        lastMustCalc = mustCalc;
        if (raise)
            GetGroup().throwOperError("the test says no");
        SharedPtr<TestItem> made(std::make_unique<TestItem>("tstOperMade", GetResultClass()).release());
        if (failResult)
            made->Fail("made to fail", PS_MetaInfo);
        result.SetNew(made.get());
        return !suspend;
    }

    mutable int calls = 0;
    mutable std::size_t lastNrArgs = 0;
    mutable bool lastMustCalc = false;
    bool raise = false;
    bool failResult = false;
    bool suspend = false;
};

/// An operator that may be chosen without its arguments from a position on.
class OptionalTailOperator : public TestOperator {
public:
    OptionalTailOperator(AbstrOperGroup& group, std::initializer_list<const Class*> argClasses, arg_index firstOptional)
        : TestOperator(group, argClasses), m_FirstOptional(firstOptional) {}

    oper_arg_policy GetArgCalcPolicy(arg_index position) const override {
        if (position >= m_FirstOptional)
            return oper_arg_policy::may_be_missing;
        return TestOperator::GetArgCalcPolicy(position);
    }

private:
    arg_index m_FirstOptional;
};

} // namespace kel::test
