// A tiled model whose values are several times larger than the memory that the process may use: a grid read from
// a TIFF, element rules, a sum per region written to a table and a result written to a TIFF, calculated under a
// limit on the process's data (RLIMIT_DATA, as `ulimit -d` sets it). Tiles must go to mapped files, and the values
// must be those that the rules give.
#include "core/api/Environment.h"
#include "core/platform/Memory.h"
#include "core/platform/Settings.h"
#include "support/DataLimit.h"
#include "support/FailingAllocations.h"
#include "support/ScriptModel.h"
#include "tree/api/DataStore.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/sequences/MappedSequenceFile.h"

#include <gdal.h>
#include <ogr_api.h>
#include <tiffio.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

/// 12 x 12 tiles of the model, 576 MiB of Float32 values in the input alone, and as much in each of the results.
constexpr std::uint32_t c_Side = 12288;
constexpr std::uint32_t c_ModelTile = 1024;
constexpr std::uint32_t c_FileTile = 256;
constexpr std::uint32_t c_RegionsAcross = 4;
/// What the process may take beside what it has when the calculation begins.
constexpr std::uint64_t c_Limit = std::uint64_t(256) << 20;

/// The input: a pattern of the row and column, tenths from 0 to 99.9.
float Height(std::uint32_t row, std::uint32_t col) {
    return float(double((std::uint64_t(col) * 7 + std::uint64_t(row) * 13) % 1000) / 10.0);
}
/// What the rules make of it.
float Masked(float height) {
    const float scaled = height * 0.5f + 1.0f;
    return scaled > 20.0f ? scaled : 0.0f;
}
std::uint32_t Region(std::uint32_t side, std::uint32_t row, std::uint32_t col) {
    const std::uint32_t regionSide = side / c_RegionsAcross;
    return row / regionSide * c_RegionsAcross + col / regionSide;
}

/// The sums per region that the model must give.
std::vector<double> ExpectedTotals(std::uint32_t side) {
    std::vector<double> expected(c_RegionsAcross * c_RegionsAcross, 0.0);
    for (std::uint32_t row = 0; row != side; ++row)
        for (std::uint32_t col = 0; col != side; ++col)
            expected[Region(side, row, col)] += Masked(Height(row, col));
    return expected;
}

/// Grid cells of `side` squared from a TIFF, the rules over them, a sum per region written to a table and the
/// result of the rules written to a TIFF in the folder `out`.
/// With `untiledToo`, the rules also pass the whole input grid through an untiled result, which adds nothing to the
/// values: tiled results go to files whatever their size, and only an untiled one stays in memory below the
/// threshold.
std::string ModelText(std::uint32_t side, const std::string& input, const std::string& out, bool untiledToo = false) {
    const std::string tile = std::to_string(c_ModelTile);
    const std::string whole =
        untiledToo ? "attribute<Float32> Whole (Input): Expr = \"Input/GridData * Float32(0.0)\";\n" : "";
    const std::string addWhole = untiledToo ? " + sum(Whole)" : "";
    const std::string regionSide = std::to_string(side / c_RegionsAcross);
    const std::string across = std::to_string(c_RegionsAcross);
    return "unit<SPoint> Input: StorageName = \"" + input + "\" { attribute<Float32> GridData; }\n" +
           "unit<SPoint> Grid: Expr = \"TiledUnit(point(Int16(" + tile + "), Int16(" + tile + "), Input))\";\n" +
           "unit<UInt8> Region: nrofrows = " + std::to_string(c_RegionsAcross * c_RegionsAcross) + ";\n" +
           "attribute<Float32> Height (Grid): StorageName = \"" + input + "\";\n" + whole +
           "attribute<Float32> Scaled (Grid): Expr = \"Height * Float32(0.5) + Float32(1.0)" + addWhole + "\";\n" +
           "attribute<Float32> Masked (Grid): Expr = \"Scaled > Float32(20.0) ? Scaled : Float32(0.0)\", " +
           "StorageName = \"" + out + "/masked.tif\";\n" +
           "attribute<Region> RegionOf (Grid): Expr = \"value(UInt8(pointrow(id(Grid)) / Int16(" + regionSide +
           ")) * UInt8(" + across + ") + UInt8(pointcol(id(Grid)) / Int16(" + regionSide + ")), Region)\";\n" +
           "container Out: StorageName = \"" + out +
           "/regions.dbf\" { attribute<Float32> Total (Region): Expr = \"sum(Masked, RegionOf)\"; }";
}

void WriteInput(const std::string& path, std::uint32_t side = c_Side) {
    TIFF* tif = TIFFOpen(path.c_str(), "w8");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(32));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, c_FileTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, c_FileTile);
    std::vector<float> tile(c_FileTile * c_FileTile);
    for (std::uint32_t top = 0; top < side; top += c_FileTile) {
        for (std::uint32_t left = 0; left < side; left += c_FileTile) {
            for (std::uint32_t r = 0; r != c_FileTile; ++r)
                for (std::uint32_t c = 0; c != c_FileTile; ++c)
                    tile[r * c_FileTile + c] = Height(top + r, left + c);
            ASSERT_GT(TIFFWriteTile(tif, tile.data(), left, top, 0, 0), 0);
        }
    }
    TIFFClose(tif);
}

/// The cells of the written TIFF that differ from what the rules give, and the size it has.
std::uint64_t CountDifferingCells(const std::string& path, std::uint32_t* width, std::uint32_t* height) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr) << path;
    if (!tif)
        return ~std::uint64_t(0);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height);
    std::uint32_t tileWidth = 0, tileLength = 0;
    EXPECT_TRUE(TIFFIsTiled(tif));
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    std::uint64_t differing = 0;
    std::vector<float> tile(std::size_t(tileWidth) * tileLength);
    for (std::uint32_t top = 0; top < *height && tileWidth; top += tileLength) {
        for (std::uint32_t left = 0; left < *width; left += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), left, top, 0, 0) < 0) {
                ++differing;
                continue;
            }
            for (std::uint32_t r = 0; r != tileLength && top + r < *height; ++r)
                for (std::uint32_t c = 0; c != tileWidth && left + c < *width; ++c)
                    differing += tile[r * tileWidth + c] != Masked(Height(top + r, left + c));
        }
    }
    TIFFClose(tif);
    return differing;
}

/// The "Total" field of every record of a dBASE table, read by GDAL.
std::vector<double> ReadTotals(const std::string& path) {
    std::vector<double> totals;
    GDALAllRegister();
    GDALDatasetH source = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    EXPECT_NE(source, nullptr) << path;
    if (!source)
        return totals;
    OGRLayerH layer = GDALDatasetGetLayer(source, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        const int field = OGR_F_GetFieldIndex(feature, "Total");
        totals.push_back(field < 0 ? -1 : OGR_F_GetFieldAsDouble(feature, field));
        OGR_F_Destroy(feature);
    }
    GDALClose(source);
    return totals;
}

/// Ends the process when a test takes far longer than it may: a thread that waits for ever fails the test instead
/// of holding it up.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_Thread([this, limit] {
              std::unique_lock lock(m_Lock);
              if (!m_Done.wait_for(lock, limit, [this] { return m_Finished; })) {
                  std::fprintf(stderr, "the calculation still runs after %lld s: a thread waits for ever\n",
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_Lock);
            m_Finished = true;
        }
        m_Done.notify_one();
        m_Thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Thread;
};

/// Sets the multi-threading bit of the settings word for the life of the object.
class Threads {
public:
    explicit Threads(bool on) : m_Old(GetRegStatusFlags()) {
        KEL_Appl_SetRegStatusFlags((on ? m_Old | 0x100 : m_Old & ~0x100u) & ~c_StatusFlagsLoaded);
    }
    ~Threads() { KEL_Appl_SetRegStatusFlags(m_Old & ~c_StatusFlagsLoaded); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    std::uint32_t m_Old;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool c_Sanitized = true;
#else
constexpr bool c_Sanitized = false;
#endif

/// Set in the environment of a test that runs again in a process of its own.
constexpr const char* c_ChildMark = "KEL_TEST_OWN_PROCESS";

/// Whether this process is to run the calculation of the current test under its limit. The address sanitizer
/// keeps freed memory from use for a while, and a limit on data counts that memory as taken, which no model can
/// give back; under the sanitizer the test therefore runs again in a process of its own with that quarantine off,
/// and this one only checks that it passed. There the sanitizer's malloc returns null where the limit refuses a
/// request, instead of ending the process, and this program's operator new turns that into std::bad_alloc;
/// `options` are further options of the sanitizer for that process.
bool CalculatesHere(const std::string& options = {}) {
    if (!c_Sanitized || std::getenv(c_ChildMark))
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> environment;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, sanitizer.c_str(), sanitizer.size()) == 0)
            sanitizer = std::string(*entry) + ":";
        else
            environment.emplace_back(*entry);
    }
    environment.push_back(sanitizer +
                          "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:allocator_may_return_null=1" +
                          (options.empty() ? "" : ":" + options));
    environment.push_back(std::string(c_ChildMark) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::vector<char*> argv{program.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t child = 0;
    const int failure = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    EXPECT_EQ(failure, 0) << std::strerror(failure);
    int status = 0;
    if (failure == 0) {
        EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test in a process of its own ended with status " << status;
    return false;
}

} // namespace

TEST(LargerThanMemory, ATiledModelCalculatesInMappedFilesUnderALimitOnItsData) {
    if (!CalculatesHere())
        return;
    TempFolder folder;
    WriteInput(folder / "input.tif");
    ScriptModel model(folder);
    ScriptModel::LoadSpatialOperators(); // point, pointrow and pointcol
    const std::string out = folder / "out";
    model.Load(ModelText(c_Side, folder / "input.tif", out));
    const std::vector<double> expected = ExpectedTotals(c_Side);
    {
        const Watchdog watchdog(std::chrono::minutes(5));
        const DataLimit limit(c_Limit);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_EQ(model.Update("Out/Total"), "");
        EXPECT_EQ(model.Update("Masked"), "");
        model.Close(); // the written files take their places
    }
    const std::vector<double> totals = ReadTotals(out + "/regions.dbf");
    ASSERT_EQ(totals.size(), expected.size());
    for (std::size_t i = 0; i != totals.size(); ++i)
        EXPECT_NEAR(totals[i], expected[i], expected[i] * 1e-6) << "region " << i;
    std::uint32_t width = 0, height = 0;
    EXPECT_EQ(CountDifferingCells(out + "/masked.tif", &width, &height), 0u);
    EXPECT_EQ(width, c_Side);
    EXPECT_EQ(height, c_Side);
}

namespace {

unsigned s_HandlerCalls = 0;

/// Counts its calls and, having no memory to free, leaves the next failure to throw.
void CountingNewHandler() {
    ++s_HandlerCalls;
    std::set_new_handler(nullptr);
}

/// Makes `handler` the process's new-handler for the life of the object.
class NewHandler {
public:
    explicit NewHandler(std::new_handler handler) : m_Old(std::set_new_handler(handler)) {}
    ~NewHandler() { std::set_new_handler(m_Old); }
    NewHandler(const NewHandler&) = delete;
    NewHandler& operator=(const NewHandler&) = delete;

private:
    std::new_handler m_Old;
};

} // namespace

// A request that the limit refuses, from this program and from the standard library, asks the new-handler and
// then throws std::bad_alloc; it does not end the process, sanitized or not.
TEST(LargerThanMemory, ARefusedAllocationAsksTheNewHandlerAndThrows) {
    if (!CalculatesHere())
        return;
    constexpr std::size_t refused = std::size_t(256) << 20;
    const DataLimit limit(std::uint64_t(16) << 20);
    ASSERT_TRUE(limit.IsSet());
    for (const bool library : {false, true}) {
        SCOPED_TRACE(library ? "from the standard library" : "from this program");
        s_HandlerCalls = 0;
        const NewHandler handler(&CountingNewHandler);
        bool thrown = false;
        try {
            if (library)
                std::string().reserve(refused);
            else
                ::operator delete(::operator new(refused));
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(s_HandlerCalls, 1u);
    }
    void* none = ::operator new(refused, std::nothrow);
    EXPECT_EQ(none, nullptr);
    ::operator delete(none);
}

// Under limits so tight that allocations fail where no file can take the memory, on one thread and on many, the
// calculation either gives the right values or fails with a message that says why; it never waits for ever.
TEST(LargerThanMemory, AFailedAllocationEndsInValuesOrAnErrorNeverInAWait) {
    // The sanitizer keeps the stack of every allocation in memory that it maps for itself and ends the process
    // where the limit refuses it that; here it keeps none.
    if (!CalculatesHere("malloc_context_size=0"))
        return;
    constexpr std::uint32_t side = 4096;
    TempFolder data;
    WriteInput(data / "input.tif", side);
    const std::vector<double> expected = ExpectedTotals(side);
    unsigned failed = 0;
    for (const bool threads : {false, true}) {
        // How much of what the process took before and let go of a run takes again differs between machines and
        // runs; with no room at all beyond what it has, some allocation fails on any of them. The sanitizer maps
        // memory of its own for each thread that starts and ends the process where that is refused, so under it the
        // tightest limit leaves a megabyte.
        std::vector<std::uint64_t> margins{std::uint64_t(1) << 20, std::uint64_t(4) << 20, std::uint64_t(16) << 20};
        if (!c_Sanitized)
            margins.insert(margins.begin(), 0);
        for (const std::uint64_t more : margins) {
            SCOPED_TRACE(std::string(threads ? "threads, " : "one thread, ") + std::to_string(more >> 20) + " MiB");
            TempFolder folder;
            const Threads mode(threads);
            ScriptModel model(folder);
            ScriptModel::LoadSpatialOperators();
            model.Load(ModelText(side, data / "input.tif", folder / "out"));
            const KEL_TreeItem* total = model.Item("Out/Total");
            ASSERT_NE(total, nullptr);
            // Buffers that an earlier run kept would give this one room beyond the limit.
            const std::size_t kept = GetMaxKeptLargeBufferBytes();
            SetMaxKeptLargeBufferBytes(0);
            SetMaxKeptLargeBufferBytes(kept);
            std::string failure;
            std::vector<double> totals(expected.size());
            {
                const Watchdog watchdog(std::chrono::minutes(2));
                const DataLimit limit(more);
                model.TakeErrors();
                KEL_TreeItem_Update(total);
                if (KEL_TreeItem_IsFailed(total)) {
                    const char* reason = KEL_TreeItem_GetFailReason(total);
                    failure = reason && *reason ? reason : "failed without a reason";
                } else {
                    // A read may still be refused for want of memory; it then says so.
                    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(total), 0,
                                                            std::uint32_t(totals.size()), totals.data());
                    failure = model.TakeErrors();
                }
                model.Close();
            }
            if (!failure.empty()) {
                ++failed;
                continue;
            }
            for (std::size_t i = 0; i != totals.size(); ++i)
                EXPECT_NEAR(totals[i], expected[i], expected[i] * 1e-6) << "region " << i;
        }
    }
    EXPECT_GT(failed, 0u) << "no limit was tight enough to make an allocation fail";
}

namespace {

/// Where a model keeps its results: in files whose content memory holds while it can, or, below the threshold, in
/// memory, as the untiled ones do.
enum class Keeping { TilesInFiles, TilesInMemory };

/// Arrays below this size stay in memory instead of going to files.
class SwapFileMinSize {
public:
    explicit SwapFileMinSize(std::uint32_t bytes) : m_Old(GetSwapFileMinSize()) {
        KEL_DataStoreManager_SetSwapfileMinSize(bytes);
    }
    ~SwapFileMinSize() { KEL_DataStoreManager_SetSwapfileMinSize(m_Old); }
    SwapFileMinSize(const SwapFileMinSize&) = delete;
    SwapFileMinSize& operator=(const SwapFileMinSize&) = delete;

private:
    std::uint32_t m_Old;
};

/// What one calculation of the totals under failures at one allocation point gave.
struct Outcome {
    std::string failure;
    std::vector<double> totals;
    std::uint64_t requests = 0;
};

/// Calculates the totals of a fresh model of the grid in `input`, with requests `first` to `first + count - 1` at
/// the point failing.
Outcome CalculateWithFailures(const std::string& input, std::uint32_t side, Keeping keeping, bool threads,
                              AllocationPoint point, std::uint64_t first, std::uint64_t count) {
    TempFolder folder;
    const Threads mode(threads);
    const SwapFileMinSize minSize(keeping == Keeping::TilesInFiles ? GetSwapFileMinSize() : 0xFFFFFFFFu);
    ScriptModel model(folder);
    ScriptModel::LoadSpatialOperators();
    model.Load(ModelText(side, input, folder / "out", true));
    // Without the buffers that earlier runs left, a run asks at each point as often as the one that counted.
    const std::size_t kept = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0);
    SetMaxKeptLargeBufferBytes(kept);
    Outcome outcome;
    {
        const Watchdog watchdog(std::chrono::minutes(2));
        const FailingAllocations failing(point, first, count);
        outcome.failure = model.Update("Out/Total");
        if (outcome.failure.empty())
            outcome.totals = model.Values("Out/Total");
        model.Close();
        outcome.requests = failing.Requests();
    }
    return outcome;
}

/// Whether a failure says that memory was short.
bool NamesMemory(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text.find("memory") != std::string::npos;
}

const char* PointName(AllocationPoint point) {
    switch (point) {
    case AllocationPoint::LargeBuffer: return "large buffer";
    case AllocationPoint::HeldContent: return "held content";
    case AllocationPoint::HeldBudget: return "budget of held content";
    case AllocationPoint::SmallBuffer: return "small buffer";
    }
    return "?";
}

} // namespace

// Requests that fail at each of the engine's own allocation points, on one thread and on many, with tiles in files
// and in memory: the first request, one midway and the last, each once and from there on for good.
// The calculation either gives the right values or fails with a message; it never waits for ever. Unlike a limit on
// the process, this holds under the address sanitizer too, whose allocator ends the process where one fails.
TEST(LargerThanMemory, FailuresAtEachAllocationPointEndInValuesOrAnErrorNeverInAWait) {
    constexpr std::uint32_t side = 2048;
    TempFolder data;
    const std::string input = data / "input.tif";
    WriteInput(input, side);
    const std::vector<double> expected = ExpectedTotals(side);
    std::vector<bool> reached(c_NrAllocationPoints, false);
    unsigned failedForGood = 0;
    for (const Keeping keeping : {Keeping::TilesInFiles, Keeping::TilesInMemory}) {
        for (const bool threads : {false, true}) {
            for (unsigned p = 0; p != c_NrAllocationPoints; ++p) {
                const auto point = AllocationPoint(p);
                const std::string where =
                    std::string(keeping == Keeping::TilesInFiles ? "tiles in files, " : "tiles in memory, ") +
                    (threads ? "threads, " : "one thread, ") + PointName(point);
                const Outcome counted =
                    CalculateWithFailures(input, side, keeping, threads, point, FailingAllocations::c_Never, 0);
                ASSERT_EQ(counted.failure, "") << where;
                if (counted.requests == 0)
                    continue;
                reached[p] = true;
                for (const std::uint64_t first : {std::uint64_t(1), counted.requests / 2 + 1, counted.requests}) {
                    for (const std::uint64_t count : {std::uint64_t(1), FailingAllocations::c_AllAfter}) {
                        SCOPED_TRACE(where + ", request " + std::to_string(first) +
                                     (count == 1 ? " fails" : " and all after it fail"));
                        const Outcome outcome =
                            CalculateWithFailures(input, side, keeping, threads, point, first, count);
                        if (!outcome.failure.empty()) {
                            EXPECT_TRUE(NamesMemory(outcome.failure)) << outcome.failure;
                            failedForGood += count != 1;
                            continue;
                        }
                        ASSERT_EQ(outcome.totals.size(), expected.size());
                        for (std::size_t i = 0; i != expected.size(); ++i)
                            EXPECT_NEAR(outcome.totals[i], expected[i], expected[i] * 1e-6) << "region " << i;
                    }
                }
            }
        }
    }
    for (unsigned p = 0; p != c_NrAllocationPoints; ++p)
        EXPECT_TRUE(reached[p]) << "no request at the " << PointName(AllocationPoint(p));
    EXPECT_GT(failedForGood, 0u) << "no failure was lasting enough to end a calculation in an error";
}

namespace {

/// The budget of content that files hold in memory, set for the life of the object.
class HeldContentBudget {
public:
    explicit HeldContentBudget(std::uint64_t bytes) { MappedSequenceFile::SetMaxDeferredBytes(bytes); }
    ~HeldContentBudget() { MappedSequenceFile::SetMaxDeferredBytes(MappedSequenceFile::c_FollowLimits); }
    HeldContentBudget(const HeldContentBudget&) = delete;
    HeldContentBudget& operator=(const HeldContentBudget&) = delete;
};

/// Results of the grid in the order of their calculation, with the factor of each.
const std::pair<std::string, int> c_Results[] = {{"First", 2}, {"Second", 3}, {"Third", 4}};

/// The tile files that the cache in `folder` has for the item `name`.
unsigned TileFiles(const TempFolder& folder, const std::string& name) {
    unsigned files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(folder / "CalcCache"))) {
        const std::string found = entry.path().filename().string();
        if (entry.is_directory() && (found == name || found.rfind(name + "_", 0) == 0))
            for (const auto& tile : std::filesystem::directory_iterator(entry.path()))
                files += tile.is_regular_file();
    }
    return files;
}

} // namespace

// Results of 4 tiles each, held in memory until a budget of 10 tiles is full: the third result makes room by
// writing the two tiles held longest, those of the first result, and no others, on one thread and on many; the
// first result, partly written, reads back as calculated.
TEST(LargerThanMemory, AFullBudgetWritesTheContentHeldLongestFirst) {
    constexpr std::uint32_t side = 2048;
    constexpr std::uint64_t tileBytes = std::uint64_t(c_ModelTile) * c_ModelTile * sizeof(float);
    TempFolder data;
    const std::string input = data / "input.tif";
    WriteInput(input, side);
    for (const bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "threads" : "one thread");
        TempFolder folder;
        const Threads mode(threads);
        ScriptModel model(folder);
        ScriptModel::LoadSpatialOperators();
        const std::string tile = std::to_string(c_ModelTile);
        std::string text = "unit<SPoint> Input: StorageName = \"" + input + "\" { attribute<Float32> GridData; }\n" +
                           "unit<SPoint> Grid: Expr = \"TiledUnit(point(Int16(" + tile + "), Int16(" + tile +
                           "), Input))\";\n" + "attribute<Float32> Height (Grid): StorageName = \"" + input + "\";\n";
        for (const auto& [name, factor] : c_Results)
            text += "attribute<Float32> " + name + " (Grid): Expr = \"Height * Float32(" + std::to_string(factor) +
                    ")\";\n";
        model.Load(text);
        const HeldContentBudget budget(MappedSequenceFile::GetDeferredBytes() + 10 * tileBytes);
        EXPECT_EQ(model.Calculate("Height"), "");
        const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
        EXPECT_EQ(model.Calculate("First"), "");
        // A budget of ten tiles is well within what any machine can hold: the first result must be held whole.
        ASSERT_EQ(MappedSequenceFile::GetDeferredBytes(), before + 4 * tileBytes) << "the first result was not held";
        EXPECT_EQ(model.Calculate("Second"), "");
        EXPECT_EQ(TileFiles(folder, "First") + TileFiles(folder, "Second"), 0u);
        EXPECT_EQ(model.Calculate("Third"), "");
        EXPECT_EQ(TileFiles(folder, "First"), 2u);
        EXPECT_EQ(TileFiles(folder, "Second"), 0u);
        EXPECT_EQ(TileFiles(folder, "Third"), 0u);
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + 10 * tileBytes);
        const auto& [name, factor] = c_Results[0];
        const std::vector<double> values = model.Values(name.c_str());
        ASSERT_EQ(values.size(), std::size_t(side) * side);
        std::size_t differing = 0;
        for (std::uint32_t row = 0; row != side; ++row)
            for (std::uint32_t col = 0; col != side; ++col)
                differing += values[std::size_t(row) * side + col] != double(Height(row, col) * float(factor));
        EXPECT_EQ(differing, 0u);
    }
}
