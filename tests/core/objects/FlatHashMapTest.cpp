#include "core/objects/FlatHashMap.h"
#include "core/api/Environment.h"
#include "core/platform/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace kel {

namespace {

/// A hash that sends every key to a few homes, so that runs grow long, wrap around the end of the array and are
/// cut by removals in their middle.
struct CrowdingHash {
    std::size_t operator()(std::uint32_t key) const { return key % 5; }
};

/// An object that knows its key, for the tables of pointers.
struct Keyed {
    std::uint64_t key;
};
/// Twenty hashes in all, of which many share the bits that a slot keeps beside its pointer, so that a lookup must
/// ask the object.
std::uint64_t CrowdingKeyHash(std::uint64_t key) {
    return ((key % 4) << 48) | (key % 5);
}
struct HashOfKeyed {
    std::uint64_t operator()(const Keyed* object) const { return CrowdingKeyHash(object->key); }
};
struct HashOfKeyedSpread {
    std::uint64_t operator()(const Keyed* object) const { return object->key * 0x9E3779B97F4A7C15ull; }
};

} // namespace

TEST(FlatHashMap, AgreesWithANodeMapThroughRandomInsertionsAndRemovals) {
    FlatHashMap<std::uint32_t, std::uint32_t*, CrowdingHash> map;
    std::unordered_map<std::uint32_t, std::uint32_t*> reference;
    std::vector<std::uint32_t> targets(64);
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t key = random() % 300;
        std::uint32_t* value = &targets[random() % targets.size()];
        if (random() % 3 == 0) {
            EXPECT_EQ(map.erase(key), reference.erase(key) == 1) << step;
        } else {
            auto [stored, inserted] = map.insert(key, value);
            auto [pos, refInserted] = reference.emplace(key, value);
            ASSERT_EQ(inserted, refInserted) << step;
            EXPECT_EQ(*stored, pos->second) << step;
        }
        ASSERT_EQ(map.size(), reference.size()) << step;
        if (step % 97 != 0)
            continue;
        for (std::uint32_t k = 0; k < 300; ++k) {
            auto* found = map.find(k);
            auto ref = reference.find(k);
            ASSERT_EQ(found != nullptr, ref != reference.end()) << step << " " << k;
            if (found) {
                EXPECT_EQ(*found, ref->second);
            }
        }
    }
    for (const auto& [key, value] : reference)
        EXPECT_TRUE(map.erase(key));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(map.allocated());
}

TEST(FlatHashMap, ATableOfManyEntriesGrowsShrinksAndGivesItsSlotsUp) {
    // Enough entries that the slot array is a large buffer of its own, through growth, removal and regrowth. The
    // arrays it leaves behind go back to the system: kept, they would take the room of buffers that writers reuse.
    using Map = FlatHashMap<std::uint64_t, std::uint64_t>;
    constexpr std::uint64_t n = 300000;
    static_assert(2 * n * sizeof(std::pair<std::uint64_t, std::uint64_t>) > c_LargeBufferSize);
    const std::size_t kept = GetKeptLargeBufferBytes();
    Map map;
    for (int round = 0; round != 2; ++round) {
        for (std::uint64_t key = 0; key != n; ++key)
            ASSERT_TRUE(map.insert(key * 7919, key + 1).second) << key;
        ASSERT_EQ(map.size(), n);
        for (std::uint64_t key = 0; key != n; key += 2)
            ASSERT_TRUE(map.erase(key * 7919)) << key;
        for (std::uint64_t key = 0; key != n; ++key) {
            const std::uint64_t* value = map.find(key * 7919);
            ASSERT_EQ(value != nullptr, key % 2 == 1) << key;
            if (value) {
                EXPECT_EQ(*value, key + 1);
            }
        }
        for (std::uint64_t key = 1; key < n; key += 2)
            ASSERT_TRUE(map.erase(key * 7919)) << key;
        EXPECT_TRUE(map.empty());
        EXPECT_FALSE(map.allocated());
        EXPECT_EQ(GetKeptLargeBufferBytes(), kept);
    }
}

/// Random insertions, lookups and removals of 300 objects under crowding hashes, against a node map.
/// `enter(table, step, hash, object)` enters the object unless the table holds its key, and answers the object that
/// stays and whether it was entered.
template <typename Table, typename Enter>
void CheckAgainstANodeMap(unsigned seed, Enter enter) {
    Table table;
    std::vector<Keyed> objects(300);
    for (std::uint64_t key = 0; key != objects.size(); ++key)
        objects[key].key = key;
    std::unordered_map<std::uint64_t, Keyed*> reference;
    std::mt19937 random(seed);
    for (int step = 0; step < 20000; ++step) {
        Keyed* object = &objects[random() % objects.size()];
        const std::uint64_t hash = CrowdingKeyHash(object->key);
        if (random() % 3 == 0) {
            table.Erase(hash, object);
            reference.erase(object->key);
        } else {
            const auto [stays, made] = enter(table, step, hash, object);
            EXPECT_EQ(stays, object) << step;
            EXPECT_EQ(made, reference.emplace(object->key, object).second) << step;
        }
        ASSERT_EQ(table.size(), reference.size()) << step;
        if (step % 97 != 0)
            continue;
        for (const Keyed& each : objects) {
            const Keyed* found =
                table.Find(CrowdingKeyHash(each.key), [&](const Keyed* other) { return other->key == each.key; });
            ASSERT_EQ(found, reference.contains(each.key) ? &each : nullptr) << step << " " << each.key;
        }
    }
    for (const auto& [key, object] : reference)
        table.Erase(CrowdingKeyHash(key), object);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.allocated());
}

TEST(PackedPointerTable, AgreesWithANodeMapThroughRandomInsertionsAndRemovals) {
    using Table = open_addressing::PackedPointerTable<Keyed, 75, HashOfKeyed>;
    CheckAgainstANodeMap<Table>(11, [](Table& table, int step, std::uint64_t hash, Keyed* object) {
        bool made = false;
        const auto holds = [&](const Keyed* other) { return other->key == object->key; };
        const auto make = [&] {
            made = true;
            return object;
        };
        // Every other insertion takes room made beforehand, as a run of insertions does.
        if (step % 2 == 0)
            table.Reserve(1 + step % 5);
        Keyed* stays =
            step % 2 == 0 ? table.FindOrInsertReserved(hash, holds, make) : table.FindOrInsert(hash, holds, make);
        return std::pair(stays, made);
    });
}

TEST(HashedPointerTable, AgreesWithANodeMapThroughRandomInsertionsAndRemovals) {
    // The crowding hashes are full hashes here: many objects share one, and only `holds` tells them apart.
    using Table = open_addressing::HashedPointerTable<Keyed, 50>;
    CheckAgainstANodeMap<Table>(13, [](Table& table, int step, std::uint64_t hash, Keyed* object) {
        const auto holds = [&](const Keyed* other) { return other->key == object->key; };
        // Every other insertion looks first and enters what it did not find.
        if (step % 2 == 0) {
            if (Keyed* found = table.Find(hash, holds))
                return std::pair(found, false);
            table.Insert(hash, object);
            return std::pair(object, true);
        }
        bool made = false;
        Keyed* stays = table.FindOrInsert(hash, holds, [&] {
            made = true;
            return object;
        });
        return std::pair(stays, made);
    });
}

TEST(PackedPointerTable, ATableOfManyEntriesGrowsShrinksAndGivesItsSlotsUp) {
    // Past the size where the slots are a large buffer, which arrives as zero pages and is not cleared.
    using Table = open_addressing::PackedPointerTable<Keyed, 75, HashOfKeyedSpread>;
    constexpr std::uint64_t n = 400000;
    static_assert(n * sizeof(std::uintptr_t) > c_LargeBufferSize);
    std::vector<Keyed> objects(n);
    for (std::uint64_t key = 0; key != n; ++key)
        objects[key].key = key;
    const auto hashOf = [](const Keyed& object) { return HashOfKeyedSpread()(&object); };
    const std::size_t kept = GetKeptLargeBufferBytes();
    Table table;
    for (int round = 0; round != 2; ++round) {
        for (Keyed& object : objects)
            table.FindOrInsert(
                hashOf(object), [](const Keyed*) { return true; }, [&] { return &object; });
        ASSERT_EQ(table.size(), n);
        for (std::uint64_t key = 0; key != n; key += 2)
            table.Erase(hashOf(objects[key]), &objects[key]);
        for (const Keyed& object : objects) {
            const Keyed* found = table.Find(hashOf(object), [&](const Keyed* other) { return other == &object; });
            ASSERT_EQ(found, object.key % 2 == 1 ? &object : nullptr) << object.key;
        }
        for (std::uint64_t key = 1; key < n; key += 2)
            table.Erase(hashOf(objects[key]), &objects[key]);
        EXPECT_EQ(table.size(), 0u);
        EXPECT_FALSE(table.allocated());
        EXPECT_EQ(GetKeptLargeBufferBytes(), kept);
    }
}

TEST(PackedPointerTable, OneReservationMakesRoomForARunOfInsertionsThatNeedsSeveralDoublings) {
    // A list of a thousand cells reserves once and then enters every cell unchecked: the room must be there for all.
    using Table = open_addressing::PackedPointerTable<Keyed, 50, HashOfKeyedSpread>;
    std::vector<Keyed> objects(1000);
    Table table;
    Keyed first{1000};
    table.FindOrInsert(
        HashOfKeyedSpread()(&first), [](const Keyed*) { return false; }, [&] { return &first; });
    table.Reserve(objects.size());
    for (std::uint64_t key = 0; key != objects.size(); ++key) {
        objects[key].key = key;
        table.FindOrInsertReserved(
            HashOfKeyedSpread()(&objects[key]), [](const Keyed*) { return false; }, [&] { return &objects[key]; });
    }
    ASSERT_EQ(table.size(), objects.size() + 1);
    for (const Keyed& object : objects)
        EXPECT_EQ(table.Find(HashOfKeyedSpread()(&object), [&](const Keyed* other) { return other == &object; }),
                  &object);
    EXPECT_EQ(table.Find(HashOfKeyedSpread()(&first), [&](const Keyed* other) { return other == &first; }), &first);
}

TEST(PackedPointerTable, AnAddressBeyondFortyEightBitsIsRefusedAndLeavesTheTableAsItWas) {
    open_addressing::PackedPointerTable<Keyed, 75, HashOfKeyedSpread> table;
    Keyed one{1};
    table.FindOrInsert(
        HashOfKeyedSpread()(&one), [](const Keyed*) { return false; }, [&] { return &one; });
    auto* beyond = reinterpret_cast<Keyed*>(std::uintptr_t(1) << 50); // never read: refused before it is entered
    EXPECT_ANY_THROW(table.FindOrInsert(
        2, [](const Keyed*) { return false; }, [&] { return beyond; }));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.Find(HashOfKeyedSpread()(&one), [&](const Keyed* other) { return other == &one; }), &one);
}

TEST(FlatHashMap, AFailedMakingLeavesNoEntry) {
    FlatHashMap<int, const int*> map;
    static const int one = 1;
    EXPECT_THROW(map.find_or_make(3, []() -> const int* { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(map.find(3), nullptr);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_TRUE(map.insert(3, &one).second);
    EXPECT_EQ(*map.find(3), &one);
}

// Words of exactly one pool buffer start out zero with threads on or off, also where they take a buffer made ahead
// after the last array of their size was written and given back.
TEST(ZeroedWords, AnArrayOfOnePoolBufferStartsOutZeroWithThreadsOnOrOff) {
    const std::uint32_t flags = GetRegStatusFlags();
    constexpr std::size_t c_Words = c_LargeBufferSize / sizeof(std::uintptr_t);
    for (std::uint32_t threads : {0u, 0x100u}) {
        KEL_Appl_SetRegStatusFlags(((flags & ~0x100u) | threads) & ~c_StatusFlagsLoaded);
        for (int round = 0; round != 3; ++round) {
            open_addressing::ZeroedWords words(c_Words);
            ASSERT_EQ(words.size(), c_Words);
            EXPECT_TRUE(std::all_of(words.data(), words.data() + c_Words, [](std::uintptr_t w) { return w == 0; }))
                << threads << " " << round;
            std::fill(words.data(), words.data() + c_Words, ~std::uintptr_t(0));
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a buffer is made ahead meanwhile
        }
    }
    KEL_Appl_SetRegStatusFlags(flags & ~c_StatusFlagsLoaded);
}

} // namespace kel
