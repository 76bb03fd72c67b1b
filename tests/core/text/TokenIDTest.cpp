/*
 * Checks that texts map to stable numbers without regard to letter case, first through TokenID and
 * then through separate IndexedStrings tables. The TokenID tests share the registered tokens of
 * the whole process, so a text used in one test stays registered for the next, and checks on order
 * or on unknown texts need names of their own. The IndexedStrings tests each start from an empty
 * table, which lets them predict exact numbers. Two tests run threads and compare their results
 * only after joining them.
 */
#include "core/text/TokenID.h"
#include "core/errors/KelException.h"
#include "core/text/IndexedStrings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <string>
#include <thread>
#include <vector>

using namespace kel;

TEST(TokenID, MatchesWithoutCaseAndKeepsFirstSpelling) {
    TokenID first("TokenTestAbc");
    TokenID second("tokentestABC");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second.GetStr(), "TokenTestAbc");
    // The empty text has number 0 and is a defined token; only the undefined string, two lines
    // below, gives an undefined one.
    EXPECT_EQ(TokenID("").GetNr(), 0u);
    EXPECT_EQ(TokenID(SharedStr()).GetNr(), 0u);
    EXPECT_FALSE(TokenID(WeakStr(SharedStr::Undefined())).IsDefined());
    EXPECT_NE(TokenID("TokenTestAb"), first);
}

TEST(TokenID, LookupOfUnknownTextRegistersNothing) {
    std::uint32_t before = GetNrTokens();
    EXPECT_FALSE(TokenID::GetExisting("never-registered-token").IsDefined());
    EXPECT_EQ(GetNrTokens(), before);
    try {
        // The tagged constructor accepts registered texts only and throws for this one, so FAIL()
        // is reached only if it did not.
        TokenID t("never-registered-token", static_cast<existing_tag*>(nullptr));
        FAIL() << "no error";
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("TOKEN Error: never-registered-token is not registered as token"),
                  std::string::npos);
    }
    EXPECT_EQ(TokenID::GetExisting("").GetNr(), 0u);
}

TEST(TokenID, UndefinedTokenAndOrder) {
    TokenID undefined = TokenID::GetUndefinedID();
    EXPECT_EQ(undefined.GetStr(), undefined.GetStrEnd());
    EXPECT_STREQ(undefined.GetStr(), "");
    TokenID later("zzz-order-first"), earlier("aaa-order-second");
    EXPECT_LT(later, earlier); // registration order, not alphabetical
    // The undefined token compares greater than registered ones, so it sorts to the end.
    EXPECT_LT(earlier, undefined);
}

TEST(TokenID, TextsAfterAZeroByteCount) {
    // The arrays have no terminator and differ only in the byte after the zero, so both ends must
    // be passed; a search for the terminator would see "tk" in both.
    const char a[] = {'t', 'k', 0, 'a'}, b[] = {'t', 'k', 0, 'b'};
    EXPECT_NE(TokenID(a, a + 4), TokenID(b, b + 4));
    EXPECT_EQ(TokenID(a, a + 4).GetStrEnd() - TokenID(a, a + 4).GetStr(), 4);
}

TEST(TokenID, TextsNeverMoveAndRegistrationIsThreadSafe) {
    // The address is taken before thousands of registrations and compared afterwards, because
    // callers may hold on to the pointer from GetStr().
    const char* text = TokenID("StableTokenText").GetStr();
    std::vector<std::thread> threads;
    std::vector<std::vector<std::uint32_t>> numbers(4);
    // All four threads register the same 5000 names at once. Each appends only to its own inner
    // vector, and the outer one already has its four elements, so the results need no lock.
    for (int t = 0; t != 4; ++t)
        threads.emplace_back([t, &numbers] {
            for (int i = 0; i != 5000; ++i)
                numbers[t].push_back(TokenID(fmt::format("concurrent_{}", i).c_str()).GetNr());
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(TokenID("StableTokenText").GetStr(), text);
    EXPECT_STREQ(text, "StableTokenText");
    // Whichever thread registers a name first, the others must receive the same number for it. The
    // order of the numbers depends on the race, so the threads are compared with each other and
    // not with fixed values.
    for (int t = 1; t != 4; ++t)
        EXPECT_EQ(numbers[t], numbers[0]);
    EXPECT_STREQ(TokenID::FromNumber(numbers[0][4321]).GetStr(), "concurrent_4321");
}

TEST(IndexedStrings, NumbersRemovalAndInsert) {
    IndexedStrings table;
    auto id = [&](const char* s, bool create) { return table.GetOrCreateID(s, s + std::strlen(s), create); };
    EXPECT_EQ(id("ab", true), 0u);
    EXPECT_EQ(id("abc", true), 1u);
    EXPECT_EQ(id("AB", false), 0u);
    EXPECT_EQ(id("abd", false), IndexedStrings::npos);
    table.RemoveValue("ab", "ab" + 2);
    EXPECT_EQ(id("ab", false), IndexedStrings::npos);
    EXPECT_FALSE(table.GetText(0).IsDefined());
    EXPECT_EQ(id("ab", true), 2u); // removed numbers are not given out again
    EXPECT_EQ(table.Insert("ABC", "ABC" + 3), 3u);
    EXPECT_EQ(id("abc", false), 1u); // the earlier entry keeps the index
    // The later entry 3 has the same text, but removing entry 1 does not make it findable: the
    // lookup below still misses.
    table.RemoveID(1);
    EXPECT_EQ(id("abc", false), IndexedStrings::npos);
    for (int i = 0; i != 10000; ++i) // across several chunks
        id(fmt::format("n{}", i).c_str(), true);
    // Numbers 0 to 3 went to the four entries above, removed or not, so "n0" has number 4 and
    // "n9000" has 4 + 9000.
    EXPECT_EQ(std::string(table.GetText(4 + 9000).begin()), "n9000");
}

TEST(IndexedStrings, ManyTextsOfOneLengthAreFoundInAnyCase) {
    // Texts that differ in one character of the same length, as generated names do: each is found under its own
    // number in any letter case, also after others were removed around it.
    IndexedStrings table;
    auto id = [&](const std::string& s, bool create) {
        return table.GetOrCreateID(s.data(), s.data() + s.size(), create);
    };
    constexpr int n = 20000;
    for (int i = 0; i != n; ++i)
        ASSERT_EQ(id(fmt::format("Item{:05}", i), true), std::uint32_t(i));
    for (int i = 0; i < n; i += 3)
        table.RemoveID(std::uint32_t(i));
    // The lookups pass false for create, so a miss adds nothing and cannot change a later result.
    // Item00003, for example, was removed and must be missing, while Item00004 is still found as
    // iTEM00004.
    for (int i = 0; i != n; ++i) {
        const std::uint32_t expected = i % 3 == 0 ? IndexedStrings::npos : std::uint32_t(i);
        EXPECT_EQ(id(fmt::format("iTEM{:05}", i), false), expected) << i;
    }
    // One past the last registered name, with the same length; the text on the next line is a
    // prefix of registered names, one character short.
    EXPECT_EQ(id("Item20000", false), IndexedStrings::npos);
    EXPECT_EQ(id("Item0000", false), IndexedStrings::npos);
}

TEST(IndexedStrings, CaseFoldsLettersOnlyAtEveryLength) {
    // Lengths up to 20 take every way through a text's words; each text is found in the other case and no neighbour
    // of a letter's range, nor a character of 128 and up, matches its case partner.
    IndexedStrings table;
    auto id = [&](const std::string& s, bool create) {
        return table.GetOrCreateID(s.data(), s.data() + s.size(), create);
    };
    for (std::size_t n = 1; n <= 20; ++n) {
        std::string lower, upper;
        // The step of 7 shares no factor with 26, so the up to 20 letters of a text are all
        // different. Length 1 gives "b", length 2 gives "cj".
        for (std::size_t i = 0; i != n; ++i)
            lower += char('a' + (i * 7 + n) % 26);
        for (char c : lower)
            upper += char(c - ('a' - 'A'));
        const std::uint32_t nr = id(lower, true);
        EXPECT_EQ(id(upper, false), nr) << upper;
        for (std::size_t at = 0; at != n; ++at) {
            std::string changed = upper;
            // Each position in turn is changed to the next letter, but Z becomes '@', the
            // character just before A. Only one text of each length is registered, so any single
            // change must miss.
            changed[at] = char(changed[at] + 1 == '[' ? '@' : changed[at] + 1);
            EXPECT_EQ(id(changed, false), IndexedStrings::npos) << changed;
        }
    }
    // The two texts of each pair differ only by 0x20 in one character, just as 'a' and 'A' do: '{'
    // is 0x7B and '[' is 0x5B. Folding by that bit alone, without a check for letters, would make
    // them equal.
    const struct {
        const char* registered;
        const char* other;
    } distinct[] = {{"`x", "@x"}, {"{x", "[x"}, {"\xE1x", "\xC1x"}, {"x\xFA", "x\xDA"}, {"~", "^"}};
    for (const auto& pair : distinct) {
        id(pair.registered, true);
        EXPECT_EQ(id(pair.other, false), IndexedStrings::npos) << pair.other;
    }
}

TEST(IndexedStrings, LookupsWithoutLockFindEveryTextWhileTheTableGrows) {
    IndexedStrings table;
    constexpr int known = 2000;
    std::vector<std::string> texts;
    for (int i = 0; i != known; ++i)
        texts.push_back(fmt::format("Known_{}", i));
    for (int i = 0; i != known; ++i)
        ASSERT_EQ(table.GetOrCreateID(texts[i].data(), texts[i].data() + texts[i].size(), true), std::uint32_t(i));
    // Tells the readers when to stop. It is atomic because they read it while this thread writes
    // it.
    std::atomic<bool> done = false;
    std::vector<int> misses(3);
    std::vector<std::thread> readers;
    for (int t = 0; t != 3; ++t)
        readers.emplace_back([&, t] {
            while (!done.load())
                for (int i = 0; i != known; ++i) {
                    const std::string& s = texts[i];
                    // Each reader counts into its own element, and the counts are read only after
                    // the join. A lookup that misses or returns another number adds one.
                    misses[t] += table.GetOrCreateID(s.data(), s.data() + s.size(), false) != std::uint32_t(i);
                }
        });
    for (int i = 0; i != 100000; ++i) { // grows the index several times
        const std::string s = fmt::format("grown_{}", i);
        table.GetOrCreateID(s.data(), s.data() + s.size(), true);
    }
    // This must come before the joins, since the readers loop until they see it.
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(misses, std::vector<int>(3, 0));
}
