// Rule texts made into calculators through the installed factory: sharing, parsing, and the names of a rule
// resolved against the item tree.
#include "operators/calculator/ExprCalculator.h"
#include "core/actors/Actor.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/platform/Environment.h"
#include "operators/calculator/CalcFactory.h"
#include "operators/calculator/ExprSubstitution.h"
#include "symbols/LispPrint.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/items/TreeItem.h"

#include "support/SourceFolder.h"
#include "tree/items/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

namespace {

using test::UseSourceRulesFile;

// Each test gets a fresh session on an empty tree, and the groups add and mul, which live as long
// as the fixture, give the signs + and * of a rule something to resolve to. Tests make items with
// Make, ask the installed factory for a calculator with Calc, and compare what Expr, Reason and
// Suppliers read from it. Calculators are locals of the test bodies, so they are gone before
// TearDown lets go of the tree that their holders live in.
class ExprCalcTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseSourceRulesFile();
        m_Session = SessionData::Create(SharedStr(""), SharedStr(""));
        m_Root = TreeItem::CreateConfigRoot(TokenID("feRoot"));
        m_Session->Open(m_Root.get()); // absolute names start at the session's root
    }
    void TearDown() override {
        // The root is released for deletion before the fixture drops its own reference, and the
        // session that was opened on it goes last.
        m_Root->EnableAutoDelete();
        m_Root.reset();
        SessionData::Release();
    }

    // The tree owns the item. The raw pointer stays usable until the tree lets go of it, through
    // TearDown or EnableAutoDelete.
    TreeItem* Make(TreeItem* parent, const char* name) { return parent->CreateItem(TokenID(name)); }

    // The names in the text are looked up from the holder's place in the tree. The returned
    // pointer keeps the calculator alive, and it is null for an empty text, while a text that
    // cannot be parsed or resolved still gives a calculator, which is then marked as failed.
    static SharedPtr<AbstrCalculator> Calc(const TreeItem* holder, const char* text, CalcRole role = CalcRole::Other) {
        return AbstrCalculator::ConstructFromStr(holder, SharedStr(text), role);
    }
    // The expression after substitution, so items appear by their full names; GetAsSLispExprOrg
    // gives the names as written. The text is copied before the temporary that holds it goes.
    static std::string Expr(const AbstrCalculator& calc) { return calc.GetAsSLispExpr().c_str(); }
    static std::string Name(const TreeItem* item) { return item->GetFullName().GetStr(); }
    // Empty as long as the actor did not fail, so it can be streamed into any expectation.
    static std::string Reason(const Actor& actor) {
        return actor.WasFailed() ? actor.GetFailReason().c_str() : std::string();
    }
    // Copies the supplier list as it stands now. The pointers do not keep the items alive, and a
    // calculator of another class makes the reference cast throw.
    static std::vector<const TreeItem*> Suppliers(const AbstrCalculator& calc) {
        std::vector<const TreeItem*> result;
        for (auto& item : dynamic_cast<const ExprCalculatorBase&>(calc).GetSuppliers())
            result.push_back(item.get());
        return result;
    }

    // Not owned here: TearDown ends the session through the static Release.
    SessionData* m_Session = nullptr;
    SharedPtr<TreeItem> m_Root;
    // Plain operator calls; where the element operators are loaded, theirs are found first.
    CommonOperGroup m_Add{"add"};
    CommonOperGroup m_Mul{"mul"};
};

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

} // namespace

TEST_F(ExprCalcTest, TheLibraryInstallsItsFactoryAndSharesCalculatorsPerHolderTextAndRole) {
    ASSERT_NE(dynamic_cast<CalcFactory*>(AbstrCalculator::GetConstructor()), nullptr);
    TreeItem* a = Make(m_Root.get(), "feShareA");
    TreeItem* b = Make(m_Root.get(), "feShareB");
    {
        SharedPtr<AbstrCalculator> first = Calc(a, "feShareB");
        ASSERT_TRUE(first);
        // The count covers the whole process, so this number also shows that no earlier test left
        // a calculator alive.
        EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 1u);
        EXPECT_EQ(Calc(a, "feShareB").get(), first.get());
        // From here each request changes one part of the key: the role, the holder, then the
        // letter case. As first is still held, another address means another calculator and not
        // reused memory.
        EXPECT_NE(Calc(a, "feShareB", CalcRole::IntegrityCheck).get(), first.get());
        EXPECT_NE(Calc(b, "feShareB").get(), first.get());
        // Texts are compared exactly: a text that differs in letter case is another rule.
        SharedPtr<AbstrCalculator> upper = Calc(a, "FESHAREB");
        EXPECT_NE(upper.get(), first.get());
        EXPECT_EQ(upper->GetExprText().view(), "FESHAREB");
        EXPECT_EQ(first->GetExprText().view(), "feShareB");
        EXPECT_EQ(std::string(first->GetDynamicClass()->GetName()), "ExprCalculatorBase");
        // There is no calculator for an empty text, so a caller has to test the pointer.
        EXPECT_FALSE(Calc(a, ""));
    }
    // The last calculator gone, the table goes; the next request makes a new one.
    EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 0u);
    SharedPtr<AbstrCalculator> again = Calc(a, "feShareB");
    EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 1u);
    EXPECT_FALSE(again->WasFailed()) << Reason(*again);
}

TEST_F(ExprCalcTest, CalculatorsLeftAliveAreSharedStillAfterOthersBetweenThemWent) {
    // Enough calculators for the table to grow several times and for runs of neighbouring entries to form.
    TreeItem* holder = Make(m_Root.get(), "feManyHolder");
    Make(m_Root.get(), "feManyX");
    std::vector<std::string> texts;
    std::vector<SharedPtr<AbstrCalculator>> calcs;
    // Every third calculator is an integrity check, which gives 100 of that role and 200 of the
    // other, each with a text of its own.
    for (int i = 0; i != 300; ++i) {
        texts.push_back("feManyX + " + std::to_string(i));
        calcs.push_back(Calc(holder, texts.back().c_str(), i % 3 ? CalcRole::Other : CalcRole::IntegrityCheck));
    }
    EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 300u);
    // The even positions go, in both roles: position 0 is an integrity check and position 2 is
    // not. The odd positions stay, so removed entries lie between live ones in the table.
    for (std::size_t i = 0; i < calcs.size(); i += 2)
        calcs[i].reset();
    EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 150u);
    for (std::size_t i = 0; i != calcs.size(); ++i) {
        const CalcRole role = i % 3 ? CalcRole::Other : CalcRole::IntegrityCheck;
        // A survivor must be found at its old address even when entries near it were removed; if
        // the removal had cut it off from lookup, a second calculator would be made here.
        SharedPtr<AbstrCalculator> again = Calc(holder, texts[i].c_str(), role);
        if (calcs[i])
            EXPECT_EQ(again.get(), calcs[i].get()) << texts[i];
        else
            calcs[i] = again; // made anew, and kept from here on
    }
    // The 150 that stayed and the 150 made anew. Without keeping the new ones in calcs, each would
    // have gone at the end of its turn of the loop.
    EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 300u);
    calcs.clear();
    EXPECT_EQ(CalcFactory::GetNrLiveCalculators(), 0u);
}

TEST_F(ExprCalcTest, ANameResolvesToTheNearestItemAndBecomesASupplier) {
    TreeItem* outer = Make(m_Root.get(), "feNearX");
    TreeItem* box = Make(m_Root.get(), "feNearBox");
    // The same name as an item below the root, but in the holder's own container, so the lookup
    // from the holder meets this one first.
    TreeItem* inner = Make(box, "feNearX");
    TreeItem* other = Make(m_Root.get(), "feNearY");
    TreeItem* holder = Make(box, "feNearHolder");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feNearX + feNearY * feNearX");
    ASSERT_TRUE(calc);
    EXPECT_FALSE(calc->WasFailed()) << Reason(*calc);
    // The product binds tighter than the sum, and both mentions of feNearX lead to the inner item.
    EXPECT_EQ(Expr(*calc), "add(" + Name(inner) + ", mul(" + Name(other) + ", " + Name(inner) + "))");
    EXPECT_TRUE(calc->CheckSyntax());
    // The expression before substitution still has the short names of the rule text.
    EXPECT_EQ(calc->GetAsSLispExprOrg().view(), "add(feNearX, mul(feNearY, feNearX))");
    // Each named item once, in ascending order of address.
    std::vector<const TreeItem*> expected{inner, other};
    // Addresses differ from run to run, so the expected list is sorted in the same way as the
    // supplier list instead of being written in a fixed order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Suppliers(*calc), expected);
    EXPECT_NE(outer, inner);
    // A rule that names more items than are kept in place, some of them twice, lists them all the same.
    std::vector<const TreeItem*> many;
    std::string rule;
    for (const char* name : {"feManyA", "feManyB", "feManyC", "feManyD", "feManyE", "feManyF"}) {
        many.push_back(Make(m_Root.get(), name));
        // Each name is added twice, so the rule has twelve mentions of six items, and the list
        // must hold six.
        rule += std::string(rule.empty() ? "" : " + ") + name + " + " + name;
    }
    SharedPtr<AbstrCalculator> wide = Calc(holder, rule.c_str());
    EXPECT_FALSE(wide->WasFailed()) << Reason(*wide);
    // The text is not needed. Asking for it makes the calculator substitute its names first, and
    // the supplier list must still be complete after that.
    Expr(*wide);
    std::sort(many.begin(), many.end());
    EXPECT_EQ(Suppliers(*wide), many);

    // Paths: a leading slash starts at the root, dots climb.
    EXPECT_EQ(Expr(*Calc(holder, "/feNearX")), Name(outer));
    EXPECT_EQ(Expr(*Calc(holder, "../feNearY")), Name(other));
    // The root has no parent: its rules see from the session's root, that is from itself.
    EXPECT_EQ(Expr(*Calc(m_Root.get(), "feNearY")), Name(other));
}

TEST_F(ExprCalcTest, FailuresOfNamesAreRecordedAndTheRestIsStillResolved) {
    TreeItem* known = Make(m_Root.get(), "feFailKnown");
    TreeItem* holder = Make(m_Root.get(), "feFailHolder");
    TreeItem* templ = Make(m_Root.get(), "feFailTempl");
    TreeItem* member = Make(templ, "feFailPart");
    templ->SetIsTemplate();
    struct Case {
        const char* rule;
        CalcRole role;
        std::string message;
    };
    // With two missing names the message tells of the first. The two circular cases need the role
    // Calculator, in which the rule is the holder's own; under the role Other, "this" simply
    // resolves to the holder.
    const Case cases[] = {
        {"NoSuchItem + feFailKnown", CalcRole::Other, "Unknown identifier 'NoSuchItem'"},
        {"feFailKnown + NoSuchItem + OtherMissing", CalcRole::Other, "Unknown identifier 'NoSuchItem'"},
        {"this + feFailKnown", CalcRole::Calculator, "Calulation rule would create a circular dependency"},
        {"feFailHolder + feFailKnown", CalcRole::Calculator, "Calulation rule would create a circular dependency"},
        {"feFailTempl/feFailPart + feFailKnown", CalcRole::Other,
         "Calulation rule would create a dependency on " + Name(member) + " which is (part of) a template"},
        // An "=" inside a rule reaches the grammar as eval, which nothing registers.
        {"eval(feFailKnown)", CalcRole::Other, "Unknown identifier 'eval'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        SharedPtr<AbstrCalculator> calc = Calc(holder, c.rule, c.role);
        ASSERT_TRUE(calc);
        // The failure stands as soon as the calculator is made, before its expression or its
        // controller is asked for.
        EXPECT_TRUE(calc->WasFailedAt(PS_MetaInfo));
        EXPECT_TRUE(Contains(Reason(*calc), c.message)) << Reason(*calc);
        // The named item that does exist is still collected, and a failed rule makes no controller.
        EXPECT_EQ(Suppliers(*calc), std::vector<const TreeItem*>{known});
        // Asking a failed calculator for its controller raises instead of returning null, so a
        // caller that may meet failed rules has to check or catch.
        EXPECT_THROW(calc->GetDataController(), KelException);
    }
}

TEST_F(ExprCalcTest, ThisIsTheHolderAndIsNoSupplier) {
    TreeItem* holder = Make(m_Root.get(), "feThisHolder");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "this");
    EXPECT_FALSE(calc->WasFailed()) << Reason(*calc);
    // The role is Other here, so naming the holder is no circular dependency, unlike in a rule
    // that calculates the holder.
    EXPECT_EQ(Expr(*calc), Name(holder));
    EXPECT_TRUE(Suppliers(*calc).empty());
    // Any letter case.
    EXPECT_EQ(Expr(*Calc(holder, "THIS")), Name(holder));
}

TEST_F(ExprCalcTest, ValueTypeNamesWinOverItemsAndTemplateCallsNameTheTemplate) {
    TreeItem* holder = Make(m_Root.get(), "feTypeHolder");
    // This item has the name of a value type on purpose: the rule below must not resolve to it.
    Make(m_Root.get(), "Float32");
    TreeItem* arg = Make(m_Root.get(), "feTypeArg");
    SharedPtr<AbstrCalculator> typed = Calc(holder, "Float32");
    EXPECT_FALSE(typed->WasFailed()) << Reason(*typed);
    // The type name becomes a call without arguments, and the item of that name is not listed as a
    // supplier either.
    EXPECT_EQ(Expr(*typed), "Float32()");
    EXPECT_TRUE(Suppliers(*typed).empty());

    TreeItem* templ = Make(m_Root.get(), "feTypeTempl");
    Make(templ, "feTypeTemplArg");
    templ->SetIsTemplate();
    SharedPtr<AbstrCalculator> call = Calc(holder, "feTypeTempl(feTypeArg)");
    EXPECT_FALSE(call->WasFailed()) << Reason(*call);
    // No operator group is named feTypeTempl, so the name is taken for the item, and its full name
    // becomes the head of the call. The template is then a supplier just as the argument is.
    EXPECT_EQ(Expr(*call), Name(templ) + "(" + Name(arg) + ")");
    std::vector<const TreeItem*> expected{templ, arg};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Suppliers(*call), expected);
}

TEST_F(ExprCalcTest, ASyntaxErrorFailsTheCalculatorWithoutRaisingAtMaking) {
    TreeItem* holder = Make(m_Root.get(), "feSyntaxHolder");
    // The right operand is missing.
    SharedPtr<AbstrCalculator> calc = Calc(holder, "1 + ");
    ASSERT_TRUE(calc);
    EXPECT_TRUE(calc->WasFailedAt(PS_MetaInfo));
    EXPECT_FALSE(Reason(*calc).empty());
    EXPECT_FALSE(calc->CheckSyntax());
    // Nothing was parsed, so the expression is the empty one, and callers have to expect that of a
    // failed calculator.
    EXPECT_EQ(calc->GetLispExpr(), LispPtr());
}

TEST_F(ExprCalcTest, AfterInvalidationTheNamesAreResolvedAgain) {
    TreeItem* far = Make(m_Root.get(), "feInvX");
    TreeItem* box = Make(m_Root.get(), "feInvBox");
    TreeItem* holder = Make(box, "feInvHolder");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feInvX");
    EXPECT_EQ(Suppliers(*calc), std::vector<const TreeItem*>{far});
    // This item is nearer to the holder than far, but the calculator resolved its name before it
    // existed. The invalidation below makes it look again.
    TreeItem* near = Make(box, "feInvX");
    calc->DetermineState();
    calc->Invalidate();
    // Records each actor that the walk offers and answers AVS_Ready, so that the walk goes on to
    // its end.
    struct Collect : ActorVisitor {
        std::vector<const Actor*> seen;
        ActorVisitState DoVisit(const Actor* actor) override {
            seen.push_back(actor);
            return AVS_Ready;
        }
    } visitor;
    calc->VisitSuppliers(visitor);
    EXPECT_EQ(Suppliers(*calc), std::vector<const TreeItem*>{near});
    // A search and not a comparison of whole lists, since a walk may offer other actors besides
    // the named items.
    EXPECT_NE(std::find(visitor.seen.begin(), visitor.seen.end(), near), visitor.seen.end());
    EXPECT_EQ(Expr(*calc), Name(near));
}

TEST_F(ExprCalcTest, AnItemWithARuleStandsForItsRuleUnlessThePositionKeepsTheReference) {
    TreeItem* source = Make(m_Root.get(), "feMemoSource");
    TreeItem* ruled = Make(m_Root.get(), "feMemoRuled");
    ruled->SetExpr(SharedStr("feMemoSource"));
    TreeItem* holder = Make(m_Root.get(), "feMemoHolder");
    static const oper_arg_policy policies[] = {oper_arg_policy::calc_as_result, oper_arg_policy::keep_item_ref};
    // The group is declared before the calculator that uses it, so it is destroyed after it.
    SpecialOperGroup group("feMemoPair", 2, policies, oper_policy::none);

    // The same item stands in both positions under different policies, so a result remembered for
    // the first must not be reused for the second.
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feMemoPair(feMemoRuled, feMemoRuled)");
    EXPECT_FALSE(calc->WasFailed()) << Reason(*calc);
    // The first position takes the rule; the second, under another policy, keeps the item itself.
    LispRef expr = calc->GetLispExpr();
    // The expression is a list of the operator and its arguments: Right().Left() is the first
    // argument and Right().Right().Left() the second.
    ASSERT_TRUE(expr.IsRealList());
    EXPECT_EQ(AsFLispSharedStr(expr.Right().Left()).view(), Name(source));
    LispPtr second = expr.Right().Right().Left();
    ASSERT_TRUE(second.IsRealList()) << AsFLispSharedStr(second).c_str();
    EXPECT_EQ(std::string(second.Left().GetSymbStr()), "SourceDescr");
    // The kept reference is a SourceDescr form whose first argument is the full name of the item.
    EXPECT_EQ(second.Right().Left().GetSymbId(), ruled->GetFullName());
}

TEST_F(ExprCalcTest, AnIntegrityCheckTakesItsOwnItemsRule) {
    TreeItem* source = Make(m_Root.get(), "feCheckSource");
    TreeItem* checked = Make(m_Root.get(), "feChecked");
    checked->SetExpr(SharedStr("feCheckSource"));
    SharedPtr<AbstrCalculator> check = Calc(checked, "this", CalcRole::IntegrityCheck);
    EXPECT_FALSE(check->WasFailed()) << Reason(*check);
    // Under this role "this" stands for what the item's rule says, here feCheckSource. Under the
    // role Other it would be the full name of the item itself.
    EXPECT_EQ(Expr(*check), Name(source));
    EXPECT_TRUE(Suppliers(*check).empty());

    // An item without a rule cannot stand in for itself in its own check.
    TreeItem* plain = Make(m_Root.get(), "feCheckPlain");
    SharedPtr<AbstrCalculator> plainCheck = Calc(plain, "this", CalcRole::IntegrityCheck);
    EXPECT_TRUE(plainCheck->WasFailedAt(PS_PrimaryData));
    EXPECT_TRUE(Contains(Reason(*plainCheck), "Invalid Recursion in integrityCheck Evaluation")) << Reason(*plainCheck);
}

TEST_F(ExprCalcTest, AChainOfAThousandRulesIsSubstituted) {
    TreeItem* first = Make(m_Root.get(), "feChain0");
    for (int i = 1; i <= 1000; ++i) {
        std::string name = "feChain" + std::to_string(i), previous = "feChain" + std::to_string(i - 1);
        // Each item's rule is just the name of the item before it; only feChain0 has no rule.
        Make(m_Root.get(), name.c_str())->SetExpr(SharedStr(previous.c_str()));
    }
    TreeItem* holder = Make(m_Root.get(), "feChainHolder");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feChain1000 + feChain0");
    EXPECT_FALSE(calc->WasFailed()) << Reason(*calc);
    // The first operand takes the rule of the last item, which refers to its predecessor by its provenance.
    LispRef expr = calc->GetLispExpr();
    ASSERT_TRUE(expr.IsRealList());
    LispPtr last = expr.Right().Left();
    ASSERT_TRUE(last.IsRealList());
    EXPECT_EQ(last.Left().GetSymbId(), TokenID("SourceDescr"));
    // The rule of feChain1000 is the name feChain999, which has a rule of its own and therefore
    // appears as a reference. The expression thus goes one step down the chain and does not unroll
    // all thousand.
    EXPECT_EQ(last.Right().Left().GetSymbId(), TokenID("/feChain999"));
    EXPECT_EQ(AsFLispSharedStr(expr.Right().Right().Left()).view(), Name(first));
}

TEST_F(ExprCalcTest, ARuleWithManySharedPartsSubstitutesEachOccurrence) {
    // More named items and calls than substitution keeps in place, some met again.
    std::vector<const TreeItem*> items;
    for (const char* name : {"feManyA", "feManyB", "feManyC", "feManyD", "feManyE", "feManyF"})
        items.push_back(Make(m_Root.get(), name));
    TreeItem* holder = Make(m_Root.get(), "feManyHolder");
    // Eight mentions of six items in seven calls, four sums and three products, with A and B met
    // twice.
    SharedPtr<AbstrCalculator> calc =
        Calc(holder, "feManyA + feManyB * feManyC + feManyD * feManyE + feManyF * feManyA + feManyB");
    ASSERT_TRUE(calc);
    EXPECT_FALSE(calc->WasFailed()) << Reason(*calc);
    auto n = [&](int i) { return Name(items[i]); };
    const std::string bc = "mul(" + n(1) + ", " + n(2) + ")";
    // Sums group from the left, so the first sum is the innermost call and the last operand, B, is
    // the second argument of the outermost.
    EXPECT_EQ(Expr(*calc), "add(add(add(add(" + n(0) + ", " + bc + "), mul(" + n(3) + ", " + n(4) + ")), mul(" + n(5) +
                               ", " + n(0) + ")), " + n(1) + ")");
    std::vector<const TreeItem*> expected = items;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Suppliers(*calc), expected);

    // Each name met twice, more of them than the results kept in place, as the arguments of one call.
    CommonOperGroup list{"feManyList"};
    std::string rule;
    std::string substituted;
    for (int i = 0; i != 12; ++i) {
        // Halving i gives each letter twice in a row: 0 and 1 give A, 2 and 3 give B, up to 10 and
        // 11 for F.
        rule += std::string(i ? ", " : "") + "feMany" + char('A' + i / 2);
        substituted += (i ? ", " : "") + n(i / 2);
    }
    SharedPtr<AbstrCalculator> repeated = Calc(holder, ("feManyList(" + rule + ")").c_str());
    EXPECT_FALSE(repeated->WasFailed()) << Reason(*repeated);
    EXPECT_EQ(Expr(*repeated), "feManyList(" + substituted + ")");
    EXPECT_EQ(Suppliers(*repeated), expected);
}

TEST_F(ExprCalcTest, ACallKeepsItsCellsUpToTheLastArgumentThatChanged) {
    TreeItem* holder = Make(m_Root.get(), "feCellsHolder");
    Make(m_Root.get(), "feCellsName");
    // Its rule does not matter beyond this: it gives SubstituteExpr the holder from which names
    // are resolved.
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feCellsName");
    const auto keep = std::uint32_t(oper_arg_policy::keep_item_ref);
    const LispRef name("feCellsName"), add("add");
    // More arguments than substitution keeps on the stack, a name among them.
    std::vector<LispRef> elements{add};
    // Nine arguments after the operator, so argument i is at elements[i + 1]: the name, at i = 6,
    // is at elements[7], and 7.5 and 8.5 follow it.
    for (int i = 0; i != 9; ++i)
        elements.emplace_back(i == 6 ? name : LispRef(double(i) + 0.5));
    const LispRef call = LispRef::List(elements);
    const LispRef plain = LispRef::List(std::vector<LispRef>{add, LispRef(1.5), LispRef(2.5)});
    // The cells are add, then the name, then the bare atom 9.5 where a proper list would end. The
    // atom is not an element, so it is missing from the result.
    const LispRef dotted(add, LispRef(name, LispRef(9.5)));
    SubstitutionContext context;
    const LispRef resolved = SubstituteExpr(*calc, name, keep);
    // If the name resolved to itself, the comparisons below could not tell a substituted call from
    // an untouched one.
    ASSERT_NE(resolved, name);

    // No argument changes, so the call comes back as it was.
    EXPECT_EQ(SubstituteExpr(*calc, plain, keep), plain);
    const LispRef substituted = SubstituteExpr(*calc, call, keep);
    std::vector<LispRef> expected = elements;
    expected[7] = resolved;
    EXPECT_EQ(substituted, LispRef::List(expected));
    LispPtr tail = call, substitutedTail = substituted;
    // Eight steps lead from the operator to elements[8], the value 7.5, which is the first cell
    // behind the name.
    for (int i = 0; i != 8; ++i) {
        tail = tail.Right();
        substitutedTail = substitutedTail.Right();
    }
    EXPECT_EQ(substitutedTail, tail); // the very cells after the name
    // A list that ends in an atom becomes a proper list of its elements.
    EXPECT_EQ(SubstituteExpr(*calc, dotted, keep), LispRef::List(std::vector<LispRef>{add, resolved}));
}

TEST_F(ExprCalcTest, NestingBeyondTheStackRaisesStackOverflow) {
    TreeItem* holder = Make(m_Root.get(), "feDeepHolder");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feDeepHolder");
    LispRef expr(1.0);
    // Each turn wraps the expression in one more add call with a single argument, so substitution
    // has to descend 100000 levels.
    for (int i = 0; i != 100000; ++i)
        expr = LispRef(LispRef("add"), LispRef(expr, LispPtr()));
    std::string error;
    {
        SubstitutionContext context;
        try {
            // Running out of stack must arrive as an exception that can be caught, so that one
            // rule nested too deeply does not end the process.
            SubstituteExpr(*calc, expr, std::uint32_t(oper_arg_policy::keep_item_ref));
        } catch (const KelException& e) {
            error = e.GetAsText().c_str();
        }
    }
    EXPECT_TRUE(Contains(error, "Stack Overflow")) << error;
}

TEST_F(ExprCalcTest, RulesThatNameEachOtherFailInsteadOfRecursingForever) {
    // feCycleB does not exist yet when this rule is set. The text is resolved later, when the
    // holder's rule leads to it.
    Make(m_Root.get(), "feCycleA")->SetExpr(SharedStr("feCycleB"));
    Make(m_Root.get(), "feCycleB")->SetExpr(SharedStr("feCycleA"));
    // The holder is not part of the cycle, so its failure comes from the rules it refers to and
    // not from naming itself.
    TreeItem* holder = Make(m_Root.get(), "feCycleHolder");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "feCycleA");
    // The tree's guard of meta-information updates catches the cycle; the error lands on the calculator.
    EXPECT_TRUE(calc->WasFailedAt(PS_PrimaryData));
    EXPECT_TRUE(Contains(Reason(*calc), "Invalid recursion")) << Reason(*calc);
}

TEST_F(ExprCalcTest, ASourceDescrFormStandsForTheItemWhereAGroupOfThatNameExists) {
    TreeItem* item = Make(m_Root.get(), "feDescrItem");
    TreeItem* holder = Make(m_Root.get(), "feDescrHolder");
    // With a group of this name registered, the call resolves as an operator call. Substitution
    // then replaces the whole form by the item in its first argument and drops the second.
    CommonOperGroup group("SourceDescr");
    SharedPtr<AbstrCalculator> calc = Calc(holder, "SourceDescr(feDescrItem, 'dropped')");
    EXPECT_FALSE(calc->WasFailed()) << Reason(*calc);
    EXPECT_EQ(Expr(*calc), Name(item));
    EXPECT_EQ(Suppliers(*calc), std::vector<const TreeItem*>{item});
}

TEST_F(ExprCalcTest, AWalkHoldsTheSuppliersItStartedWithWhenAVisitRebuildsTheList) {
    // The first visit puts items of the same names nearer, lets the tree go of the first ones and makes the
    // calculator resolve its names again: the walk goes on over the items it started with, which live until it ends,
    // also inside another walk, and go at the latest with that one. The last visit stops the walk, before the
    // calculator would make its result of these plain items.
    const struct {
        const char* rule;
        std::vector<const char*> names;
        bool insideAnotherWalk;
    } cases[] = {{"feWalkA + feWalkB", {"feWalkA", "feWalkB"}, false},
                 {"feWalkC + feWalkD + feWalkE + feWalkF + feWalkG",
                  {"feWalkC", "feWalkD", "feWalkE", "feWalkF", "feWalkG"},
                  false},
                 {"feWalkH + feWalkI", {"feWalkH", "feWalkI"}, true}};
    for (const auto& c : cases) {
        // An empty list, so the outer walk visits nothing and merely encloses the inner one. It is
        // declared before the walk so that it outlives it.
        const SupplierList outerList;
        std::optional<SupplierWalk> outer;
        if (c.insideAnotherWalk)
            outer.emplace(outerList);
        TreeItem* box = Make(m_Root.get(), "feWalkBox");
        // Counts the live items of the counted class before this case makes its own. The plain
        // items made by Make are of another class, which tells old suppliers from new ones.
        const int before = test::CountedItem::s_Alive;
        std::vector<TreeItem*> old;
        for (const char* name : c.names)
            old.push_back(m_Root->CreateItem(TokenID(name), test::CountedItem::GetStaticClass()));
        // The holder sits in the box while the named items are still below the root, so nearer
        // items can be put in the box later.
        SharedPtr<AbstrCalculator> calc = Calc(Make(box, "feWalkHolder"), c.rule);
        ASSERT_EQ(Suppliers(*calc).size(), c.names.size()) << Reason(*calc);
        struct Rebuild : ActorVisitor {
            std::function<void()> rebuild;
            std::size_t count = 0;
            std::vector<const Actor*> seen;
            std::vector<int> alive;
            ActorVisitState DoVisit(const Actor* actor) override {
                // Other actors that the walk offers are passed over, so that count and seen speak
                // of the old items only.
                if (!dynamic_cast<const test::CountedItem*>(actor))
                    return AVS_Ready;
                // The rebuild runs before the first visit is recorded, so each count in alive is
                // taken after the tree has let go of the old items.
                if (seen.empty())
                    rebuild();
                seen.push_back(actor);
                alive.push_back(test::CountedItem::s_Alive);
                return seen.size() == count ? AVS_SuspendedOrFailed : AVS_Ready;
            }
        } visitor;
        visitor.count = c.names.size();
        visitor.rebuild = [&] {
            for (const char* name : c.names)
                Make(box, name);
            for (TreeItem* item : old)
                item->EnableAutoDelete();
            calc->DetermineState();
            calc->Invalidate();
            // Asking for the expression makes the calculator resolve the names now, in the middle
            // of the walk, which replaces the supplier list that the walk started from.
            calc->GetLispExpr();
        };
        // Taken before the walk, since afterwards the calculator lists the new items in the box.
        std::vector<const TreeItem*> expected = Suppliers(*calc);
        EXPECT_EQ(calc->VisitSuppliers(visitor), AVS_SuspendedOrFailed);
        EXPECT_EQ(visitor.seen, std::vector<const Actor*>(expected.begin(), expected.end())) << c.rule;
        // For two names the counts must be before + 2 at both visits: the walk alone still holds
        // items that the tree has let go of.
        EXPECT_EQ(visitor.alive, std::vector<int>(c.names.size(), before + int(c.names.size()))) << c.rule;
        // In the case inside another walk the old items may live until this point. In the other
        // cases outer is empty and this does nothing.
        outer.reset();
        EXPECT_EQ(test::CountedItem::s_Alive, before) << c.rule; // the walk let go of them
        EXPECT_EQ(Suppliers(*calc).size(), c.names.size());
        for (const TreeItem* item : Suppliers(*calc))
            EXPECT_EQ(dynamic_cast<const test::CountedItem*>(item), nullptr);
        calc.reset();
        // The box goes with its new items, so the next case can make a box of the same name. The
        // calculator was dropped first, as its holder lives in the box.
        box->EnableAutoDelete();
    }
}

} // namespace kel
