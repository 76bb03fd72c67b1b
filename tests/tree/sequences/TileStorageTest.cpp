/*
 * Takes TileStorage through its life on the heap and on files: SyncTileCount sets the number of
 * tiles, MakeTileMapped gives file tiles their names, OpenTile or OpenTiles sizes them, and only
 * then are elements read or written. Heap tiles opened outside a WholeWriteScope can be used here
 * without a lock. File tiles show their elements only under a tile lock, and large tiles opened
 * inside the scope get a buffer only at their first lock. StandInTileLock supplies that lock for
 * the length of a C++ scope. Tests that compare buffer addresses depend on what was opened or
 * released just before, so their steps cannot be reordered.
 */
#include "tree/sequences/TileStorage.h"

#include "core/platform/Memory.h"
#include "core/values/WholeWriteScope.h"
#include "support/ErrorText.h"
#include "support/MultiThreading.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::ForSerialAndThreaded;
using kel::test::MultiThreading;
using kel::test::TempFolder;
using kel::test::TextOf;

namespace {

/// Stands in for the data object's tile lock: one counted lock on a tile of a storage.
template <typename V>
class StandInTileLock {
public:
    // The lock keeps a plain pointer, so the storage must outlive it. Counting works through a
    // pointer to const, which lets code that only reads a storage lock its tiles.
    StandInTileLock(const TileStorage<V>* tiles, tile_id t) : m_Tiles(tiles), m_Tile(t) { tiles->AddTileLock(t); }
    // A copy takes a lock of its own by delegating to the constructor above. A memberwise copy
    // would count once and release twice.
    StandInTileLock(const StandInTileLock& other) : StandInTileLock(other.m_Tiles, other.m_Tile) {}
    StandInTileLock& operator=(const StandInTileLock&) = delete;
    ~StandInTileLock() { m_Tiles->RelTileLock(m_Tile); }

private:
    const TileStorage<V>* m_Tiles;
    tile_id m_Tile;
};

} // namespace

// c_WholeArray is accepted only while the storage has exactly one tile: it is refused before a
// tile count is set and again when there are two tiles.
TEST(TileStorage, TileIdsAreChecked) {
    TileStorage<Float32> tiles;
    EXPECT_NE(TextOf([&] { tiles.GetDataRead(c_WholeArray); }).find("Operation does not support tiled data"),
              std::string::npos);
    tiles.SyncTileCount(1);
    tiles.OpenTile(0, false, 4, false, false, nullptr);
    tiles.GetDataWrite(0)[3] = 1.5f;
    // With one tile, the whole array and tile 0 are the same four elements, so the value written
    // through tile 0 is read back here.
    EXPECT_EQ(tiles.GetDataRead(c_WholeArray).size(), 4u);
    EXPECT_EQ(tiles.GetDataRead(c_WholeArray)[3], 1.5f);

    tiles.SyncTileCount(2);
    EXPECT_TRUE(tiles.GetDataRead(0).empty()); // a changed tile count gives up the storage
    EXPECT_NE(TextOf([&] { tiles.GetDataRead(c_WholeArray); }).find("Operation does not support tiled data"),
              std::string::npos);
    EXPECT_NE(TextOf([&] {
                  tiles.OpenTile(c_WholeArray, false, 1, false, false, nullptr);
              }).find("Operation does not support tiled data"),
              std::string::npos);
    // Two tiles have the ids 0 and 1, so 2 is the first id out of range.
    EXPECT_NE(TextOf([&] { tiles.GetTileLockCount(2); }).find("Index 2 out of array-range (array.size = 2 )"),
              std::string::npos);
}

// The two storages differ in tile count, in element count and in which tile is open, so a swap
// that left any part behind would show in the checks after it.
TEST(TileStorage, OneTileAndSeveralChangeIntoEachOtherAndSwap) {
    TileStorage<Float64> one, several;
    one.SyncTileCount(1);
    one.OpenTile(0, false, 3, false, false, nullptr);
    one.GetDataWrite(0)[2] = 2.5;
    several.SyncTileCount(2);
    several.OpenTile(1, false, 2, false, false, nullptr);
    several.GetDataWrite(1)[1] = 4.5;

    one.swap(several);
    // These stop the test on a wrong count, since the reads below use tile 1 of one storage and
    // the whole array of the other.
    ASSERT_EQ(one.NrTiles(), 2u);
    ASSERT_EQ(several.NrTiles(), 1u);
    EXPECT_EQ(one.GetDataRead(1)[1], 4.5);
    EXPECT_EQ(several.GetDataRead(c_WholeArray)[2], 2.5);
    {
        StandInTileLock<Float64> lock(&several, 0); // the single tile counts its locks after the swap too
        EXPECT_EQ(several.GetTileLockCount(0), 1);
    }
    EXPECT_EQ(several.GetTileLockCount(0), 0);

    // A changed count gives up the storage, from one tile to several and back.
    several.SyncTileCount(3);
    EXPECT_TRUE(several.GetDataRead(0).empty());
    several.OpenTile(0, false, 1, false, false, nullptr);
    several.SyncTileCount(1);
    EXPECT_TRUE(several.GetDataRead(0).empty());
}

TEST(TileStorage, AWholeWriteOfSmallNumbersMayKeepTheHeapBufferOthersStartFromZeros) {
    TileStorage<Float64> tiles;
    tiles.SyncTileCount(1);
    tiles.OpenTile(0, false, 400, false, false, nullptr);
    std::fill_n(tiles.GetDataWrite(0).data(), 400, 7.0);
    // The address is kept only to be compared after the storage is opened again.
    const Float64* held = tiles.GetDataRead(0).data();
    {
        WholeWriteScope wholeWrite;
        // The 300 elements fit in the buffer made for 400, so the buffer can stay and only the
        // size changes.
        tiles.OpenTile(0, false, 300, false, false, nullptr);
    }
    ASSERT_EQ(tiles.GetDataRead(0).size(), 300u);
    EXPECT_EQ(tiles.GetDataRead(0).data(), held); // no new buffer, no pass to clear it
    // The scope has ended, so opening the same 300 elements again must clear them; the sevens of
    // the fill would otherwise still be there.
    tiles.OpenTile(0, false, 300, false, false, nullptr);
    const std::span<const Float64> zeros = tiles.GetDataRead(0);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0.0), 300);
}

TEST(TileStorage, OpenTileKeepsMatchingStorageOrOpensItAgain) {
    TileStorage<Int16> tiles;
    tiles.SyncTileCount(3);
    tiles.OpenTile(1, false, 3, false, false, nullptr);
    tiles.GetDataWrite(1)[0] = 7;
    const Int16* before = tiles.GetDataRead(1).data();
    // The second argument tells the two cases apart: true keeps storage that has the requested
    // count, while false further down empties it even though the count is again 3.
    tiles.OpenTile(1, true, 3, false, false, nullptr); // same count, kept as it is
    EXPECT_EQ(tiles.GetDataRead(1).data(), before);
    EXPECT_EQ(tiles.GetDataRead(1)[0], 7);
    tiles.OpenTile(1, false, 3, false, false, nullptr); // opened again: emptied, then sized
    EXPECT_EQ(tiles.GetDataRead(1)[0], 0);
    tiles.SyncTileCount(3);
    EXPECT_EQ(tiles.GetDataRead(1).size(), 3u); // the same tile count keeps all storage
}

TEST(TileStorage, TilesOpenedForAWholeWriteGetTheirBuffersAtTheFirstLock) {
    // Tiles of a million Float32 values: buffers of the system, which a tile given up leaves for the next one,
    // in a pool that buffers of earlier tests do not fill.
    constexpr SizeT n = 1 << 20;
    const std::size_t keptLimit = GetMaxKeptLargeBufferBytes();
    // A limit of zero makes the pool give up what it holds. The old limit is then put back, so
    // that the buffer released below can be kept for the next tile.
    SetMaxKeptLargeBufferBytes(0);
    SetMaxKeptLargeBufferBytes(keptLimit);
    TileStorage<Float32> temporary, result;
    temporary.SyncTileCount(2);
    result.SyncTileCount(2);
    for (tile_id t = 0; t != 2; ++t) {
        // Opened outside a whole write, these tiles have their buffers at once and can be filled
        // without a lock.
        temporary.OpenTile(t, false, n, false, false, nullptr);
        std::fill_n(temporary.GetDataWrite(t).data(), n, 7.0f);
    }
    {
        // The scope covers only the opening. The tile itself has to remember the declaration,
        // because its first lock comes after the scope has ended.
        WholeWriteScope wholeWrite;
        for (tile_id t = 0; t != 2; ++t)
            result.OpenTile(t, false, n, false, false, nullptr);
    }
    EXPECT_EQ(result.GetDataRead(0).size(), 0u); // no buffer before the first lock
    // Taken before the release, because the tile no longer has the buffer afterwards.
    const Float32* given = temporary.GetDataRead(0).data();
    temporary.ReleaseTile(0, [](sequence_obj<Float32>& seq) { seq.ResetProvider(nullptr); });
    {
        StandInTileLock<Float32> lock(&result, 0); // outside the declaring scope, as on another thread
        ASSERT_EQ(result.GetDataRead(0).size(), n);
        EXPECT_EQ(result.GetDataRead(0).data(), given); // the buffer given up, as it was: no pass to clear it
        EXPECT_EQ(result.GetDataRead(0)[n - 1], 7.0f);
    }
    {
        // Tile 1 of the temporary storage still holds its own buffer here, so there is none to
        // hand over and only the size is checked.
        StandInTileLock<Float32> lock(&result, 1);
        EXPECT_EQ(result.GetDataRead(1).size(), n);
    }
    // Any other writer gets zeros, also when a buffer of the size waits.
    temporary.ReleaseTile(1, [](sequence_obj<Float32>& seq) { seq.ResetProvider(nullptr); });
    // The buffer just released is full of sevens. An open outside a WholeWriteScope must still
    // read as zeros over its whole length, whichever buffer it gets.
    TileStorage<Float32> other;
    other.SyncTileCount(2);
    other.OpenTile(0, false, n, false, false, nullptr);
    const std::span<const Float32> zeros = other.GetDataRead(0);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0.0f), std::ptrdiff_t(n));
}

TEST(TileStorage, FileTilesAreMappedWhileLockedAndNamedPerTile) {
    TempFolder folder;
    SharedStr base = folder.Str("cache/height.keldata");
    // The tile number is written in hexadecimal, 0x1a as t1a, in a folder named after the base
    // file without its extension. With false the base name is used as it is and the tile number
    // plays no part.
    EXPECT_EQ(std::string(TileFileName(base, 0x1a, true).view()), folder / "cache/height/t1a.keldata");
    EXPECT_EQ(std::string(TileFileName(base, 3, false).view()), folder / "cache/height.keldata");

    TileStorage<UInt32> tiles;
    tiles.SyncTileCount(2);
    for (tile_id t = 0; t < 2; ++t) {
        tiles.MakeTileMapped(t, TileFileName(base, t, true), true);
        tiles.OpenTile(t, false, 100 + t, true, false, nullptr);
    }
    // Tile 1 was opened with 100 + 1 elements of 4 bytes, so its file has 404 bytes even before
    // anything is written to it.
    EXPECT_EQ(std::filesystem::file_size(folder / "cache/height/t1.keldata"), 101u * 4);
    {
        // The function that fetches the view has to run after the lock is taken, since a file tile
        // has no elements without one. The result holds lock and view together, so the count stays
        // 1 until it goes out of scope.
        auto locked = MakeLockedSeq<StandInTileLock<UInt32>>(&tiles, 1, [&] { return tiles.GetDataWrite(1); });
        EXPECT_EQ(tiles.GetTileLockCount(1), 1);
        ASSERT_EQ(locked.m_View.size(), 101u);
        locked.m_View[100] = 42;
    }
    EXPECT_EQ(tiles.GetTileLockCount(1), 0);
    EXPECT_TRUE(tiles.GetDataRead(1).empty()); // no view without a lock
    tiles.CloseTiles();

    // Reopened from the files, keeping their content.
    TileStorage<UInt32> again;
    again.SyncTileCount(2);
    for (tile_id t = 0; t < 2; ++t)
        again.MakeTileMapped(t, TileFileName(base, t, true), false);
    // One count for each tile, matching what the files were made with.
    const SizeT counts[] = {100, 101};
    again.OpenTiles(counts, true, true, nullptr);
    StandInTileLock<UInt32> lock(&again, 1);
    EXPECT_EQ(again.GetDataRead(1)[100], 42u);

    // A tile file too short fails the open and closes the tiles opened before it.
    TileStorage<UInt32> tooShort;
    tooShort.SyncTileCount(2);
    for (tile_id t = 0; t < 2; ++t)
        tooShort.MakeTileMapped(t, TileFileName(base, t, true), false);
    // Tile 0 fits and opens, then tile 1 asks for 500 * 4 = 2000 bytes of a file of 404. The
    // failure therefore comes when one tile is already open, which is the case to be undone.
    const SizeT tooMany[] = {100, 500};
    EXPECT_NE(ErrorOf([&] { tooShort.OpenTiles(tooMany, true, true, nullptr); }), "");
    EXPECT_FALSE(tooShort.Slot(0).m_Seq.IsOpen());
}

TEST(TileStorage, FileTilesOfStringsKeepTheirElements) {
    TempFolder folder;
    SharedStr name = folder.Str("names.keldata");
    TileStorage<SharedStr> tiles;
    tiles.SyncTileCount(1);
    tiles.MakeTileMapped(0, name, true);
    tiles.OpenTile(0, false, 2, true, false, nullptr);
    {
        StandInTileLock<SharedStr> lock(&tiles, 0);
        tiles.GetDataWrite(0)[0] = SharedStr("north");
        tiles.GetDataWrite(0)[1] = SharedStr("south");
    }
    tiles.CloseTiles();
    // The file holds the characters one after another without separators, so the place where
    // "south" begins must be kept outside it for the read further down to work.
    EXPECT_EQ(folder.Read("names.keldata"), "northsouth");

    tiles.OpenTile(0, true, 2, true, false, nullptr); // the file provider is made anew on its file
    StandInTileLock<SharedStr> lock(&tiles, 0);
    EXPECT_EQ(std::string(tiles.GetDataRead(0)[1].AsSharedStr().view()), "south");
}

TEST(TileStorage, StorageGoesToAFileByItsByteSize) {
    // Nothing to store never needs a file, even with both flags set.
    EXPECT_FALSE(TileGoesToFile(0, 8, true, 4000, true));
    // 499 * 8 = 3992 bytes stay below the limit of 4000; the next line reaches it exactly with 500
    // * 8, and that is enough for a file.
    EXPECT_FALSE(TileGoesToFile(499, 8, false, 4000, false));
    EXPECT_TRUE(TileGoesToFile(500, 8, false, 4000, false));
    // Either flag alone sends even a single byte to a file, whatever the limit.
    EXPECT_TRUE(TileGoesToFile(1, 1, true, 4000, false));
    EXPECT_TRUE(TileGoesToFile(1, 1, false, 4000, true));
    EXPECT_TRUE(TileGoesToFile(125, 0, false, 4000, false));                     // no element size counts as 32
    EXPECT_TRUE(TileGoesToFile(0x20000000, 8, false, 0xFFFFFFFFull + 1, false)); // 2^32 bytes, not 0
}

TEST(TileStorage, CountValuesOfBoolTilesIsTheSameSeriallyAndInParallel) {
    TileStorage<Bool> tiles;
    std::vector<std::vector<tile_id>> order(2);
    UInt32 expected = 0;
    tiles.SyncTileCount(7);
    for (tile_id t = 0; t < 7; ++t) {
        tiles.OpenTile(t, false, 1000 + 37 * t, false, false, nullptr);
        auto view = tiles.GetDataWrite(t);
        // Tile t gets a one at each index divisible by t + 1: all 1000 elements of tile 0, then
        // 519 of the 1037 in tile 1. Uneven sizes and counts make a skipped or doubled tile change
        // the total.
        for (SizeT i = 0; i < view.size(); i += t + 1, ++expected)
            view[i] = Bool(1);
    }
    ForSerialAndThreaded([&](bool on) {
        std::vector<tile_id> seen;
        std::mutex seenLock;
        UInt32 count = CountValues(tiles, Bool(1), [&](tile_id t) {
            // The threaded run may call this from several threads at once, and push_back on a
            // shared vector needs the guard.
            std::lock_guard lock(seenLock);
            seen.push_back(t);
            return StandInTileLock<Bool>(&tiles, t);
        });
        EXPECT_EQ(count, expected);
        // The order of the tiles is fixed only in the serial run. With threads, the test asks just
        // that seven locks were made.
        if (!on) {
            EXPECT_EQ(seen, (std::vector<tile_id>{0, 1, 2, 3, 4, 5, 6}));
        }
        EXPECT_EQ(seen.size(), 7u);
    });
    TileStorage<Bool> none;
    // Without tiles no lock is needed, so a plain int will do as the lock type.
    EXPECT_EQ(CountValues(none, Bool(0), [&](tile_id) { return 0; }), 0u);
}

TEST(TileStorage, ThreadsLockFileTilesOfOneArrayAtOnce) {
    TempFolder folder;
    std::uint32_t oldMax = MappedSequenceFile::GetMaxParkedViews();
    // Eight tiles and four threads compete for two parked views. The limit is shared by the whole
    // process, so the old value is put back at the end.
    MappedSequenceFile::SetMaxParkedViews(2); // views are given up and mapped again all the time
    constexpr tile_id n = 8;
    TileStorage<Float64> tiles;
    tiles.SyncTileCount(n);
    for (tile_id t = 0; t < n; ++t) {
        tiles.MakeTileMapped(t, TileFileName(folder.Str("load.keldata"), t, true), true);
        tiles.OpenTile(t, false, 512, true, false, nullptr);
        StandInTileLock<Float64> lock(&tiles, t);
        for (Float64& v : tiles.GetDataWrite(t))
            v = t;
    }
    std::atomic<int> wrong = 0;
    constexpr int nrThreads = 4;
    std::vector<std::thread> threads;
    threads.reserve(nrThreads);
    for (int k = 0; k < nrThreads; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < 400; ++i) {
                // Each thread walks the tiles with its own step: the first goes 0, 1, 2, the
                // second 0, 2, 4 and the fourth switches between 0 and 4, so they meet on some
                // tiles and part on others.
                tile_id t = tile_id(i * (k + 1)) % n;
                StandInTileLock<Float64> lock(&tiles, t);
                auto view = tiles.GetDataRead(t);
                // Each tile was filled with its own number, so a view of the wrong tile shows at
                // its first or last element.
                if (view.size() != 512 || view[0] != t || view[511] != t)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (tile_id t = 0; t < n; ++t)
        EXPECT_EQ(tiles.GetTileLockCount(t), 0);
    // Dropping removes the files, where CloseTiles leaves them to be opened again.
    tiles.DropTiles();
    EXPECT_FALSE(folder.Exists("load/t0.keldata"));
    MappedSequenceFile::SetMaxParkedViews(oldMax);
}

// Threads that take the first lock of one deferred tile together: one of them makes the buffer, the others wait
// for it and then see it, and nested locks count on top of each other's.
TEST(TileStorage, ThreadsTakeTheFirstLockOfADeferredTileTogether) {
    constexpr SizeT n = 4096;
    constexpr tile_id nrTiles = 2;
    constexpr int nrThreads = 4;
    // A tile has its first lock only once, so each round starts with a new storage.
    for (int round = 0; round < 20; ++round) {
        TileStorage<Float64> tiles;
        tiles.SyncTileCount(nrTiles);
        {
            WholeWriteScope wholeWrite;
            for (tile_id t = 0; t < nrTiles; ++t)
                tiles.OpenTile(t, false, n, false, false, nullptr);
        }
        std::atomic<int> ready = 0;
        std::atomic<int> wrong = 0;
        std::vector<const Float64*> seen(nrThreads * nrTiles, nullptr);
        std::vector<std::thread> threads;
        for (int k = 0; k < nrThreads; ++k)
            threads.emplace_back([&, k] {
                ++ready;
                // Threads spin here until the last one has started, so that their first locks fall
                // as close together as possible.
                while (ready.load() < nrThreads) {
                }
                for (int i = 0; i < 200; ++i) {
                    tile_id t = tile_id(i + k) % nrTiles;
                    StandInTileLock<Float64> outer(&tiles, t);
                    StandInTileLock<Float64> inner(&tiles, t);
                    auto view = tiles.GetDataRead(t);
                    // The two locks of this thread alone make the count 2; other threads can only
                    // raise it.
                    if (view.size() != n || tiles.GetTileLockCount(t) < 2)
                        ++wrong;
                    // Each thread has its own slots, for example 3 * 2 + 1 = 7 for the last thread
                    // and tile 1, so the vector needs no guard. Any later address that differs
                    // from the first counts as wrong.
                    const Float64*& first = seen[k * nrTiles + t];
                    if (!first)
                        first = view.data();
                    else if (first != view.data())
                        ++wrong;
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
        for (tile_id t = 0; t < nrTiles; ++t) {
            EXPECT_EQ(tiles.GetTileLockCount(t), 0);
            for (int k = 1; k < nrThreads; ++k)
                EXPECT_EQ(seen[k * nrTiles + t], seen[t]); // one buffer, made once
        }
    }
}
