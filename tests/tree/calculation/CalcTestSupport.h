// A session with a root, a calculator factory that reads rules as S-Lisp texts, constants as plain items, and
// operators over tree items that count their calls: what the controller and calculator tests run on.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "symbols/LispPrint.h"
#include "symbols/LispReader.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kel::test {

inline LispRef ReadExpr(std::string_view text) {
    MemoInpStreamBuff buffer(text.data(), text.data() + text.size());
    FormattedInpStream inp(&buffer);
    return GetExpr(inp);
}

/// The message of the error that the action raises; empty when it raises none.
template <typename Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const KelException& error) {
        return std::string(error.GetAsText().c_str());
    }
    return {};
}

/// The object classes of the tests' operators: any argument (data items and the tests' values), and the
/// classes of their results.
struct CalcTestClasses {
    static const Class* Any() { return PersistentObject::GetStaticClass(); }
    static const Class* Value() {
        static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("ctlValue"));
        return &cls;
    }
    static const Class* Text() {
        static Class cls(nullptr, Value(), TokenID("ctlText"));
        return &cls;
    }
};

/// A tree item with an object class of the tests' own; constants and operator results are such items. It
/// keeps a text as its value.
class ValueItem : public TreeItem {
public:
    ValueItem(const Class* cls, std::string value) : m_Class(cls), m_Value(std::move(value)) {
        InitTreeItem(nullptr, TokenID::GetEmptyID());
    }
    const Class* GetDynamicObjClass() const override { return m_Class; }
    const std::string& GetValue() const { return m_Value; }
    void SetValue(std::string value) { m_Value = std::move(value); }

protected:
    /// A calculated value goes with an invalidation, as the data of a result item do.
    void DoInvalidate() const override {
        Flags().Clear(TSF_DataInMem);
        TreeItem::DoInvalidate();
    }

private:
    const Class* m_Class;
    std::string m_Value;
};

/// A declared item whose rule the test sets directly and whose object class may be a value's.
class RuleItem : public TreeItem {
public:
    static const TreeItemClass* GetStaticClass() {
        static TreeItemClass cls([]() -> PersistentObject* { return new RuleItem; }, TreeItem::GetStaticClass(),
                                 TokenID("ctlRuleItem"));
        return &cls;
    }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    const Class* GetDynamicObjClass() const override { return m_ObjClass; }
    void SetRule(const char* rule) { m_CalcRule = SharedStr(rule); }
    void SetObjClass(const Class* cls) { m_ObjClass = cls; }

private:
    const Class* m_ObjClass = TreeItem::GetStaticClass();
};

/// A calculator whose rule text is an S-Lisp expression.
class TextCalculator : public AbstrCalculator {
public:
    /// Like the calculators of the real factory, it makes its controller at once.
    TextCalculator(const TreeItem* holder, WeakStr text, CalcRole role) : AbstrCalculator(holder, role), m_Text(text) {
        MakeDataController();
    }

    bool CheckSyntax() const override {
        return !ErrorOf([this] { Parse(); }).size();
    }
    LispRef GetLispExpr() const override {
        if (!m_Expr)
            m_Expr = Parse();
        return m_Expr;
    }

private:
    LispRef Parse() const { return ReadExpr(m_Text.view()); }
    SharedStr m_Text;
    mutable LispRef m_Expr;
};

class TextConstructor : public AcConstructor {
public:
    AbstrCalculator* CreateFromText(const TreeItem* holder, WeakStr text, CalcRole role) override {
        if (text.empty())
            return nullptr;
        if (text.view() == "recurse") // a rule whose making asks for the holder's calculator again
            holder->GetCalculator();
        return new TextCalculator(holder, text, role);
    }
    AbstrCalculator* CreateFromLispRef(const TreeItem* holder, LispPtr expr) override {
        return new DC_Ptr(holder, CalcRole::Other, DataController::GetDataController(expr).get());
    }
    AbstrCalculator* CopyDataBlockTask(AbstrDataItem*, const AbstrCalculator*) override { return nullptr; }
    AbstrCalculator* CreateDataBlockTask(AbstrDataItem*, WeakStr, std::uint32_t) override { return nullptr; }
    LispRef RewriteLisp(LispPtr expr) override { return expr; }
};

/// The value of an argument as text: element 0 of a data item, or a value item's text.
inline std::string ValueOf(const TreeItem* arg) {
    if (auto data = dynamic_cast<const AbstrDataItem*>(arg)) {
        DataReadLock lock(data, true);
        return data->GetRefObj()->GetValueAsSharedStr(0).c_str();
    }
    return static_cast<const ValueItem*>(arg)->GetValue();
}

/// An operator over values that counts its calls, makes a value item and, when asked to calculate, fills it with
/// the concatenation of its arguments' values and marks its data present.
class ConcatOperator : public VarOperator {
public:
    ConcatOperator(AbstrOperGroup& group, std::initializer_list<const Class*> argClasses,
                   const Class* resultClass = CalcTestClasses::Value())
        : VarOperator(group, resultClass, std::data(argClasses), arg_index(argClasses.size())) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        ++creates;
        if (raise)
            GetGroup().throwOperError("the test says no");
        if (!result.GetOld())
            result.SetNew(new ValueItem(GetResultClass(), ""));
        if (mustCalc) {
            ++calcs;
            std::string value;
            for (const TreeItem* arg : args)
                value += ValueOf(arg);
            static_cast<ValueItem*>(result.GetOld())->SetValue(value);
            result.GetOld()->Flags().Set(TSF_DataInMem);
        }
        return true;
    }

    mutable int creates = 0;
    mutable int calcs = 0;
    bool raise = false;
};

/// An open session whose root is the current session root; the factory and the constants are installed.
class CalcTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_PreviousConstructor = AbstrCalculator::GetConstructor();
        AbstrCalculator::SetConstructor(&m_Constructor);
        m_Session = SessionData::Create(SharedStr(""), SharedStr(""));
        m_Root = TreeItem::CreateConfigRoot(TokenID("ctlRoot"));
        m_Session->Open(m_Root.get()); // absolute names start at the session's root
    }
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
        SessionData::Release();
        AbstrCalculator::SetConstructor(m_PreviousConstructor);
    }

    RuleItem* MakeRuleItem(const char* name, const char* rule) {
        auto item = static_cast<RuleItem*>(m_Root->CreateItem(TokenID(name), RuleItem::GetStaticClass()));
        if (rule)
            item->SetRule(rule);
        return item;
    }

    TextConstructor m_Constructor;
    /// The factory of a script library loaded by an earlier test, given back afterwards.
    AcConstructor* m_PreviousConstructor = nullptr;
    SessionData* m_Session = nullptr;
    SharedPtr<TreeItem> m_Root;
};

} // namespace kel::test
