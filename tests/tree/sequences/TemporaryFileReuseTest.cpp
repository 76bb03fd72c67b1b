// Dropped temporary files kept idle and taken again by new files of the same size.
#include "core/values/WholeWriteScope.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/TemporaryFileRemover.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TempFolder;

namespace {

constexpr SizeT c_Count = 5000; // 20000 bytes of Int32

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A temporary sequence of count Int32 values, each set to `value`, then dropped.
void DropFilled(WeakStr name, SizeT count, Int32 value) {
    sequence_obj<Int32> seq(new mappable_sequence<Int32>(name));
    seq.Open(count, false, true, nullptr);
    seq.Lock();
    std::fill(seq.begin(), seq.end(), value);
    seq.UnLock();
    seq.Drop();
}

/// Keeps idle files for the length of a test, then lets them go as a session's end does.
struct IdleFiles {
    IdleFiles() { TemporaryFileRemover::Get().Drain(); }
    ~IdleFiles() {
        TemporaryFileRemover::Get().Drain();
        TemporaryFileRemover::SetMaxIdleBytes(m_Limit);
    }
    IdleFiles(const IdleFiles&) = delete;
    IdleFiles& operator=(const IdleFiles&) = delete;
    const std::uint64_t m_Limit = TemporaryFileRemover::GetMaxIdleBytes();
};

// A new temporary sequence of the size of a dropped one takes the dropped file, also in a folder still to be
// made, and starts as zeros as a fresh file does; one of another size makes a file of its own.
TEST(TemporaryFileReuse, ANewFileOfTheSameSizeTakesTheDroppedOneCleared) {
    TempFolder folder;
    IdleFiles idle;
    SharedStr first = folder.Str("01/t0.keldata");
    sequence_obj<Int32> keep(new mappable_sequence<Int32>(first));
    keep.Open(c_Count, false, true, nullptr);
    const ino_t dropped = InodeOf(folder / "01/t0.keldata");
    keep.Drop();
    EXPECT_FALSE(std::filesystem::exists(folder / "01/t0.keldata")); // the name is free at once

    DropFilled(folder.Str("02/t0.keldata"), c_Count, 7); // takes the first file and leaves it idle again
    sequence_obj<Int32> again(new mappable_sequence<Int32>(folder.Str("03/t0.keldata")));
    again.Open(c_Count, false, true, nullptr);
    EXPECT_EQ(InodeOf(folder / "03/t0.keldata"), dropped);
    again.Lock();
    EXPECT_EQ(std::count(again.begin(), again.end(), 0), std::ptrdiff_t(c_Count));
    again.UnLock();

    sequence_obj<Int32> other(new mappable_sequence<Int32>(folder.Str("04/t0.keldata")));
    other.Open(c_Count + 1, false, true, nullptr);
    EXPECT_NE(InodeOf(folder / "04/t0.keldata"), dropped);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"03/t0.keldata", "04/t0.keldata"}));
}

// A writer that declares that it writes every element takes the dropped file as it is, without clearing it; the
// scopes nest, and the writers after them get cleared files again.
TEST(TemporaryFileReuse, AWholeWriteTakesTheDroppedFileUncleared) {
    TempFolder folder;
    IdleFiles idle;
    auto openAfterDrop = [&](const char* name, Int32 dropped) {
        DropFilled(folder.Str(std::string(name) + "/old.keldata"), c_Count, dropped);
        auto seq = std::make_unique<sequence_obj<Int32>>(
            new mappable_sequence<Int32>(folder.Str(name + std::string("/t0.keldata"))));
        seq->Open(c_Count, false, true, nullptr);
        seq->Lock();
        const std::ptrdiff_t kept = std::count(seq->begin(), seq->end(), dropped);
        seq->UnLock();
        seq->Drop();
        return kept;
    };
    EXPECT_FALSE(WholeWriteScope::IsActive());
    {
        WholeWriteScope whole;
        EXPECT_EQ(openAfterDrop("a", 5), std::ptrdiff_t(c_Count));
        {
            WholeWriteScope partial(false);
            EXPECT_EQ(openAfterDrop("b", 6), 0);
        }
        EXPECT_TRUE(WholeWriteScope::IsActive());
    }
    EXPECT_FALSE(WholeWriteScope::IsActive());
    EXPECT_EQ(openAfterDrop("c", 8), 0);
}

// Idle files stay within their limit, and the end of a session removes those left.
TEST(TemporaryFileReuse, IdleFilesStayWithinTheirLimitAndGoWhenDrained) {
    TempFolder folder;
    IdleFiles idle;
    const std::uint64_t bytes = c_Count * sizeof(Int32);
    TemporaryFileRemover& remover = TemporaryFileRemover::Get();

    TemporaryFileRemover::SetMaxIdleBytes(bytes);
    DropFilled(folder.Str("a.keldata"), c_Count, 1);
    DropFilled(folder.Str("b.keldata"), c_Count, 2); // beyond the limit: removed
    remover.Drain();
    EXPECT_TRUE(Names(folder.Path()).empty());
    EXPECT_FALSE(remover.Reuse(bytes, folder.Str("c.keldata")));

    DropFilled(folder.Str("a.keldata"), c_Count, 1);
    EXPECT_EQ(Names(folder.Path()).size(), 1u); // kept aside under a name of its own
    EXPECT_TRUE(remover.Reuse(bytes, folder.Str("c.keldata")));
    EXPECT_FALSE(remover.Reuse(bytes, folder.Str("d.keldata")));
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"c.keldata"});
    EXPECT_EQ(std::filesystem::file_size(folder / "c.keldata"), bytes);

    TemporaryFileRemover::SetMaxIdleBytes(0);
    DropFilled(folder.Str("e.keldata"), c_Count, 1);
    remover.Drain();
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"c.keldata"});
}

} // namespace

namespace {

// A process made by fork inherits the remover's state but not its thread: its own dropped files must still go, and
// waiting for them must end.
TEST(TemporaryFileReuse, AProcessMadeByForkRemovesItsFilesOnAThreadOfItsOwn) {
    TempFolder folder;
    IdleFiles idle;
    TemporaryFileRemover::SetMaxIdleBytes(0); // every dropped file goes on the thread
    DropFilled(folder.Str("parent/t0.keldata"), c_Count, 1);
    TemporaryFileRemover::Get().Drain();
    ASSERT_TRUE(Names(folder.Path()).empty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30); // a child that waits for a thread it does not have ends by the signal
        DropFilled(folder.Str("child/t0.keldata"), c_Count, 2);
        TemporaryFileRemover::Get().Drain();
        std::_Exit(Names(folder.Path()).empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's dropped file is still there";
}

} // namespace
