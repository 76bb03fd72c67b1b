#include "symbols/LispRef.h"

#include "LispTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <thread>
#include <utility>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

std::size_t Live(LispKind kind) {
    return lisp_detail::InternedCount(kind);
}

void ExpectTablesExistExactlyWhenFilled() {
    for (LispKind kind : {LispKind::number, LispKind::symbol, LispKind::string, LispKind::list})
        EXPECT_EQ(lisp_detail::HasInternTable(kind), Live(kind) != 0);
}

} // namespace

TEST(LispIntern, SameContentsGiveTheSameObjectAndDroppingFreesThem) {
    std::size_t numbers = Live(LispKind::number), symbols = Live(LispKind::symbol);
    std::size_t strings = Live(LispKind::string), cells = Live(LispKind::list);
    {
        auto build = [] {
            LispRef str("some text", "some text" + 9);
            return LispRef(LispRef(7301.25), LispRef(LispRef("interned_symbol_x"), LispRef(str, LispPtr())));
        };
        LispRef a = build();
        LispRef b = build();
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.Right().Right().Left(), LispRef("some text", "some text" + 9));
        EXPECT_EQ(Live(LispKind::number), numbers + 1);
        EXPECT_EQ(Live(LispKind::symbol), symbols + 1);
        EXPECT_EQ(Live(LispKind::string), strings + 1);
        EXPECT_EQ(Live(LispKind::list), cells + 3);
    }
    EXPECT_EQ(Live(LispKind::number), numbers);
    EXPECT_EQ(Live(LispKind::symbol), symbols);
    EXPECT_EQ(Live(LispKind::string), strings);
    EXPECT_EQ(Live(LispKind::list), cells);
    ExpectTablesExistExactlyWhenFilled();
}

TEST(LispIntern, ObjectsStayFindableWhileOthersAreDroppedInAnyOrder) {
    // Enough numbers and cells to grow the tables several times; dropping every third one in a scattered order
    // must leave the others findable as the same objects, and dropping all of them must empty the tables.
    const std::size_t numbers = Live(LispKind::number), cells = Live(LispKind::list);
    constexpr int n = 5000;
    std::vector<LispRef> values, lists;
    for (int i = 0; i < n; ++i) {
        values.emplace_back(double(i) * 0.25 + 1e6);
        lists.emplace_back(LispPtr(values.back()), LispPtr());
    }
    EXPECT_EQ(Live(LispKind::number), numbers + n);
    EXPECT_EQ(Live(LispKind::list), cells + n);
    for (int k = 0; k < n; ++k) {
        const int i = (k * 7919) % n;
        if (i % 3 == 0) {
            lists[i] = LispRef();
            values[i] = LispRef();
        }
    }
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 0)
            continue;
        EXPECT_EQ(LispRef(double(i) * 0.25 + 1e6), values[i]) << i;
        EXPECT_EQ(LispRef(LispPtr(values[i]), LispPtr()), lists[i]) << i;
    }
    lists.clear();
    values.clear();
    EXPECT_EQ(Live(LispKind::number), numbers);
    EXPECT_EQ(Live(LispKind::list), cells);
    ExpectTablesExistExactlyWhenFilled();
}

TEST(LispIntern, TablesEmptiedToNothingGrowAgainWhenRefilled) {
    // The room that a table has left is kept beside its slots; a table that lost its last entry and its slots must
    // grow anew, through several sizes, when it fills again.
    const std::size_t numbers = Live(LispKind::number), cells = Live(LispKind::list);
    constexpr int n = 3000;
    for (int round = 0; round != 3; ++round) {
        std::vector<LispRef> values, lists;
        for (int i = 0; i < n; ++i) {
            values.emplace_back(double(i) * 0.5 + 2e6 + round);
            lists.emplace_back(LispPtr(values.back()), LispPtr(values.back()));
        }
        EXPECT_EQ(Live(LispKind::number), numbers + n);
        EXPECT_EQ(Live(LispKind::list), cells + n);
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            wrong += !(LispRef(LispPtr(values[i]), LispPtr(values[i])) == lists[i]);
        EXPECT_EQ(wrong, 0) << round;
        lists.clear();
        values.clear();
        EXPECT_EQ(Live(LispKind::number), numbers);
        EXPECT_EQ(Live(LispKind::list), cells);
        ExpectTablesExistExactlyWhenFilled();
    }
}

namespace {

/// The numbers first, first + 1, ... (n of them), and the n x n cells that pair them, row i column j at i * n + j.
std::pair<std::vector<LispRef>, std::vector<LispRef>> AtomPairs(int n, double first) {
    std::vector<LispRef> atoms, pairs;
    for (int i = 0; i < n; ++i)
        atoms.emplace_back(double(i) + first);
    pairs.reserve(std::size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            pairs.emplace_back(LispPtr(atoms[i]), LispPtr(atoms[j]));
    return {std::move(atoms), std::move(pairs)};
}

} // namespace

TEST(LispIntern, CellsAreFoundByBothSidesInTheirOrder) {
    // Pairs of the same few atoms in many combinations: a cell is found by both its sides, in order, also after
    // the cells around it in the table came and went.
    const std::size_t cells = Live(LispKind::list);
    constexpr int n = 64;
    auto [atoms, pairs] = AtomPairs(n, 0.5e6);
    EXPECT_EQ(Live(LispKind::list), cells + n * n);
    EXPECT_NE(pairs[1 * n + 2], pairs[2 * n + 1]);
    for (std::size_t k = 0; k < pairs.size(); k += 2)
        pairs[(k * 613) % pairs.size()] = LispRef();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            LispRef again(LispPtr(atoms[i]), LispPtr(atoms[j]));
            EXPECT_EQ(again.Left(), atoms[i]);
            EXPECT_EQ(again.Right(), atoms[j]);
            if (pairs[i * n + j]) {
                EXPECT_EQ(again, pairs[i * n + j]) << i << ' ' << j;
            }
        }
    pairs.clear();
    EXPECT_EQ(Live(LispKind::list), cells);
}

TEST(LispIntern, ATableOfOverAMillionSlotsFindsAndDropsItsCells) {
    // Past a million slots a slot no longer tells where the search for its cell starts: growth and removal then
    // ask the cells. Pairs of a few thousand atoms fill the table of cells that far, and a scattered third of them
    // go; the others must be found as the same cells, and the rest must go too.
    const std::size_t cells = Live(LispKind::list);
    constexpr int n = 960;
    auto [atoms, pairs] = AtomPairs(n, 0.25e6);
    ASSERT_EQ(Live(LispKind::list), cells + std::size_t(n) * n);
    for (std::size_t k = 0; k < pairs.size(); k += 3)
        pairs[(k * 7919) % pairs.size()] = LispRef();
    int wrong = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (const LispRef& kept = pairs[std::size_t(i) * n + j])
                wrong += !(LispRef(LispPtr(atoms[i]), LispPtr(atoms[j])) == kept);
    EXPECT_EQ(wrong, 0);
    pairs.clear();
    EXPECT_EQ(Live(LispKind::list), cells);
    ExpectTablesExistExactlyWhenFilled();
}

TEST(LispIntern, AListOfElementsIsMadeOfTheCellsThatPairsGive) {
    const std::size_t cells = Live(LispKind::list);
    const LispRef a(0.75e6), b(0.25e6), c(0.125e6), tail("list_tail_symbol");
    {
        const LispPtr abc[] = {a, b, c};
        LispRef made = LispRef::List(abc);
        EXPECT_EQ(Live(LispKind::list), cells + 3);
        EXPECT_EQ(made, LispRef(a, LispRef(b, LispRef(c, LispPtr()))));
        EXPECT_EQ(Live(LispKind::list), cells + 3);

        // The cells that exist are found, only the missing ones are made, and a tail ends the list.
        const LispRef bcTail(b, LispRef(c, tail));
        EXPECT_EQ(Live(LispKind::list), cells + 5);
        EXPECT_EQ(LispRef::List(abc, tail), LispRef(a, bcTail));
        EXPECT_EQ(Live(LispKind::list), cells + 5);

        // Past the first cell that had to be made, the rest are made as well; built again, the list is found
        // whole and is the list that pairs give.
        const LispPtr bac[] = {b, a, c};
        const LispRef bacMade = LispRef::List(bac);
        EXPECT_EQ(Live(LispKind::list), cells + 7);
        EXPECT_EQ(LispRef::List(bac), bacMade);
        EXPECT_EQ(LispRef(b, LispRef(a, LispRef(c, LispPtr()))), bacMade);
        EXPECT_EQ(Live(LispKind::list), cells + 7);

        const std::vector<LispRef> held{LispRef(c), LispRef(a)};
        EXPECT_EQ(LispRef::List(held), LispRef(c, LispRef(a, LispPtr())));
        EXPECT_EQ(LispRef::List(std::span<const LispPtr>(), tail), tail);
        EXPECT_EQ(LispRef::List(std::span<const LispPtr>()), LispPtr());
    }
    EXPECT_EQ(Live(LispKind::list), cells);
}

TEST(LispIntern, NumbersAreOneObjectPerValueAndNaNIsOneOfItsOwn) {
    EXPECT_EQ(LispRef(0.0), LispRef(-0.0));
    EXPECT_EQ(LispRef(1.0), LispRef(double(1)));
    EXPECT_NE(LispRef(1.0), LispRef(2.0));

    double nan1 = std::numeric_limits<double>::quiet_NaN();
    double nan2 = -std::nan("7");
    LispRef one(1.0), nan(nan1);
    EXPECT_EQ(LispRef(nan1), LispRef(nan2));
    EXPECT_NE(nan, one);
    EXPECT_NE(nan, LispRef(0.0));
    EXPECT_TRUE(std::isnan(nan.GetNumbVal()));
    EXPECT_EQ(one.GetNumbVal(), 1.0);
}

TEST(LispIntern, SymbolsDifferByExtraWordAndCompareNamesLikeTokens) {
    LispRef plain("x"), var("x", 1), marked(TokenID("x"), 7);
    EXPECT_NE(plain, var);
    EXPECT_NE(var, marked);
    EXPECT_EQ(var, LispRef(TokenID("x"), 1));
    EXPECT_FALSE(plain.IsVar());
    EXPECT_TRUE(var.IsVar());
    EXPECT_TRUE(marked.IsVar());
    EXPECT_EQ(marked->GetChroId(), 7u);
    EXPECT_EQ(plain.GetSymbId(), TokenID("x"));
    EXPECT_STREQ(plain.GetSymbStr(), "x");
    EXPECT_EQ(LispRef("CaseName"), LispRef("casename"));
}

TEST(LispIntern, StringsCompareTheirFullLengthPastZeroBytes) {
    const char abc[] = "abc";
    EXPECT_NE(LispRef(abc, abc + 2), LispRef(abc, abc + 3));
    const char z1[] = "a\0b", z2[] = "a\0c";
    LispRef s1(z1, z1 + 3), s2(z2, z2 + 3);
    EXPECT_NE(s1, s2);
    EXPECT_EQ(s1.GetStrngEnd() - s1.GetStrngStr(), 3);
    EXPECT_EQ(s1.GetStrngStr()[3], '\0');
    EXPECT_NE(LispRef("Abc", "Abc" + 3), LispRef("abc", "abc" + 3));

    LispRef e1(abc, abc), e2(abc + 1, abc + 1);
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e1.GetStrngStr(), TokenID::s_EmptyStr);
}

TEST(LispObjects, NullIsTheEmptyListAndEveryOperationIsSafeOnIt) {
    LispPtr null;
    EXPECT_TRUE(null.IsList());
    EXPECT_TRUE(null.IsEndp());
    EXPECT_FALSE(null.IsRealList());
    EXPECT_FALSE(null.IsNumb() || null.IsSymb() || null.IsVar() || null.IsStrn());
    EXPECT_EQ(null.GetNumbVal(), 0.0);
    EXPECT_STREQ(null.GetSymbStr(), "");
    EXPECT_STREQ(null.GetStrngStr(), "");
    EXPECT_EQ(null.GetSymbId(), TokenID());
    EXPECT_EQ(null.Left(), LispPtr());
    EXPECT_EQ(null.Right(), LispPtr());

    LispRef cell(LispRef(1.0), LispPtr());
    EXPECT_TRUE(cell.IsList() && cell.IsRealList());
    EXPECT_FALSE(cell.IsEndp());
    EXPECT_FALSE(LispRef(1.0).IsList());
}

TEST(LispObjects, GettersOfAnotherKindRaiseIllegalAbstract) {
    LispRef number(3.0), symbol("s"), string("t", "t" + 1);
    struct Case {
        LispPtr object;
        std::function<void(LispPtr)> call;
        const char* operation;
    } cases[] = {
        {symbol, [](LispPtr p) { p.GetNumbVal(); }, "GetNumbVal"},
        {number, [](LispPtr p) { p.GetSymbStr(); }, "GetSymbStr"},
        {number, [](LispPtr p) { p->GetSymbEnd(); }, "GetSymbEnd"},
        {string, [](LispPtr p) { p.GetSymbId(); }, "GetSymbId"},
        {string, [](LispPtr p) { p->GetChroId(); }, "GetChroId"},
        {symbol, [](LispPtr p) { p.GetStrngStr(); }, "GetStrngStr"},
        {symbol, [](LispPtr p) { p.GetStrngEnd(); }, "GetStrngStr"},
        {symbol, [](LispPtr p) { p.Left(); }, "SymbObj::Left"},
        {number, [](LispPtr p) { p.Right(); }, "NumbObj::Right"},
    };
    for (const Case& c : cases) {
        std::string message = ErrorOf([&] { c.call(c.object); });
        EXPECT_THAT(message, HasSubstr("Illegal Abstract Error: ")) << c.operation;
        EXPECT_THAT(message, HasSubstr(c.operation));
    }
}

TEST(LispObjects, ClassesAreRegisteredWithoutCreators) {
    const Class* base = LispObj::GetStaticClass();
    EXPECT_STREQ(base->GetName(), "LispObj");
    EXPECT_EQ(base->GetBaseClass(), PersistentObject::GetStaticClass());
    struct {
        const Class* cls;
        LispRef sample;
        const char* name;
    } kinds[] = {
        {NumbObj::GetStaticClass(), LispRef(1.0), "NumbObj"},
        {SymbObj::GetStaticClass(), LispRef("a"), "SymbObj"},
        {StrnObj::GetStaticClass(), LispRef("a", "a" + 1), "StrnObj"},
        {ListObj::GetStaticClass(), LispRef(LispPtr(), LispPtr()), "ListObj"},
    };
    for (auto& kind : kinds) {
        EXPECT_STREQ(kind.cls->GetName(), kind.name);
        EXPECT_EQ(kind.cls->GetBaseClass(), base);
        EXPECT_EQ(Class::Find(TokenID(kind.name)), kind.cls);
        EXPECT_FALSE(kind.cls->HasDefaultCreator());
        EXPECT_NE(dynamic_cast<const LispCls*>(kind.cls), nullptr);
        EXPECT_EQ(kind.sample->GetDynamicClass(), kind.cls);
        EXPECT_TRUE(kind.sample->IsKindOf(base));
    }
}

TEST(LispObjects, AssocListCheck) {
    LispRef pair(LispRef("k", 1), LispRef(2.0));
    LispRef nullElement(LispPtr::null, LispPtr::null);
    LispRef pairs(pair, LispRef(pair, LispPtr()));
    for (LispPtr good : {LispPtr(), LispPtr(nullElement), LispPtr(pairs)})
        EXPECT_EQ(AssocListPtr{good}, good);

    LispRef withNumber(pair, LispRef(LispRef(5.0), LispPtr()));
    LispRef improper(pair, LispRef("end"));
    for (LispPtr bad : {LispPtr(withNumber), LispPtr(improper)}) {
        std::string message = ErrorOf([&] { AssocListPtr checked(bad); });
        EXPECT_THAT(message, HasSubstr("Lisp Error: Invalid cast to LispList with:\n"));
    }
}

TEST(LispObjects, LispErrorNamesTheTextAndPrintsTheExpression) {
    LispRef expr(LispRef("add"), LispRef(LispRef(1.0), LispPtr()));
    EXPECT_EQ(ErrorOf([&] { LispError("bad rule", expr); }), "Lisp Error: bad rule with:\n('add'  1 )");
    EXPECT_EQ(ErrorOf([] { LispError("nothing", LispPtr()); }), "Lisp Error: nothing with:\n() ");
}

TEST(LispObjects, ReleasingVeryLongAndVeryDeepListsNeedsNoStack) {
    std::size_t cells = Live(LispKind::list);
    constexpr int n = 100000;
    LispRef number(4.5);
    LispRef longList, deepList(number);
    for (int i = 0; i != n; ++i) {
        longList = LispRef(number, longList);
        deepList = LispRef(deepList, LispPtr());
    }
    EXPECT_EQ(Live(LispKind::list), cells + std::size_t{2} * n - 1); // the innermost cells (4.5) are one
    // Freed on a thread with a small stack, as worker threads may have: a release nested once per cell would not fit.
    RunWithStack(std::size_t{256} * 1024, [&] {
        longList = LispRef();
        deepList = LispRef();
    });
    EXPECT_EQ(Live(LispKind::list), cells);
}

TEST(LispIntern, ThreadsMakeAndDropObjectsAtOnce) {
    // Objects of every kind come from one pool that all threads take from and give back to. Each thread builds and
    // drops its own lists over and over; a block handed out twice, or lost, shows as a list that no longer reads
    // back what it was made of, or as counts that do not return.
    const std::size_t numbers = Live(LispKind::number), cells = Live(LispKind::list);
    constexpr int threads = 4, length = 5000, rounds = 20;
    std::vector<int> faults(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t != threads; ++t)
        workers.emplace_back([t, &faults] {
            for (int round = 0; round != rounds; ++round) {
                // Half the rounds make their cells one by one, the others a few at a time.
                LispRef list;
                for (int i = 0; i != length; i += 2) {
                    const LispRef first(double(t) * 1e7 + i), second(double(t) * 1e7 + i + 1);
                    if (round % 2 == 0)
                        list = LispRef(second, LispRef(first, list));
                    else
                        list = LispRef::List(std::vector<LispRef>{second, first}, list);
                }
                int i = length;
                for (LispPtr cell = list; cell; cell = cell.Right())
                    faults[t] += cell.Left().GetNumbVal() != double(t) * 1e7 + --i;
                faults[t] += i != 0;
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(faults, std::vector<int>(threads, 0));
    EXPECT_EQ(Live(LispKind::number), numbers);
    EXPECT_EQ(Live(LispKind::list), cells);
}

TEST(LispIntern, ObjectsMadeOnOneThreadAreFreedOnAnother) {
    // Threads keep blocks of the pool for themselves: a block that one thread made an object in and another freed
    // must serve once only, and the blocks of threads that ended must serve again. Lists go from the threads that
    // make them to one that drops them, round after round of threads that end.
    const std::size_t numbers = Live(LispKind::number), cells = Live(LispKind::list);
    constexpr int makers = 3, length = 3000, rounds = 8;
    int faults = 0;
    for (int round = 0; round != rounds; ++round) {
        std::vector<LispRef> made(makers);
        std::vector<std::thread> threads;
        for (int t = 0; t != makers; ++t)
            threads.emplace_back([t, round, &made] {
                LispRef list;
                for (int i = 0; i != length; ++i)
                    list = LispRef(LispRef(double(round * makers + t) * 1e6 + i), list);
                made[t] = std::move(list);
            });
        for (std::thread& thread : threads)
            thread.join();
        std::thread dropper([&] {
            for (int t = 0; t != makers; ++t) {
                int i = length;
                for (LispPtr cell = made[t]; cell; cell = cell.Right())
                    faults += cell.Left().GetNumbVal() != double(round * makers + t) * 1e6 + --i;
                faults += i != 0;
                made[t] = LispRef();
            }
        });
        dropper.join();
    }
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(Live(LispKind::number), numbers);
    EXPECT_EQ(Live(LispKind::list), cells);
}
