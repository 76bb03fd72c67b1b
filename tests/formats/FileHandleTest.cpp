#include "formats/common/FileHandle.h"
#include "core/errors/KelException.h"
#include "formats/common/FileData.h"
#include "formats/common/ViewPortInfo.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kel;
using namespace kel::test;

namespace {

void WriteFile(const std::string& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FileHandle, AWriteGoesToTheWorkingFileWhichAReadOfTheSameWritersFinds) {
    TempFolder folder;
    const std::string name = folder / "a.txt";
    WriteFile(name, "old");
    SafeFileWriterArray writers;
    FileHandle out;
    ASSERT_TRUE(out.OpenFH(SharedStr(name.c_str()), &writers, FCM_CreateAlways, false));
    EXPECT_TRUE(out.OpenedForWriting());
    EXPECT_FALSE(out.OpenedExisting());
    std::fputs("new text", out);
    out.CloseFH();
    EXPECT_EQ(ReadAll(name), "old");
    FileHandle in;
    ASSERT_TRUE(in.OpenFH(SharedStr(name.c_str()), &writers, FCM_ReadOnly, true));
    EXPECT_TRUE(in.WasTextMode());
    std::fseek(in, 4, SEEK_SET);
    EXPECT_EQ(in.GetFileSize(), 8u);
    EXPECT_EQ(std::ftell(in), 4); // the position stays
    in.CloseFH();
    writers.Commit();
    EXPECT_EQ(ReadAll(name), "new text");
}

TEST(FileHandle, ReadersAdmitReadersAndAWriterAdmitsNobody) {
    TempFolder folder;
    const SharedStr name((folder / "b.bin").c_str());
    WriteFile(name.c_str(), "bytes");
    FileHandle first, second, writer;
    ASSERT_TRUE(first.OpenFH(name, nullptr, FCM_ReadOnly, false));
    EXPECT_TRUE(second.OpenFH(name, nullptr, FCM_ReadOnly, false));
    EXPECT_FALSE(writer.OpenFH(name, nullptr, FCM_OpenExisting, false));
    first.CloseFH();
    second.CloseFH();
    ASSERT_TRUE(writer.OpenFH(name, nullptr, FCM_OpenExisting, false));
    EXPECT_FALSE(first.OpenFH(name, nullptr, FCM_ReadOnly, false));
    // An open handle closes its file first, also when the new open fails.
    EXPECT_FALSE(writer.OpenFH(SharedStr((folder / "missing.bin").c_str()), nullptr, FCM_ReadOnly, false));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(first.OpenFH(name, nullptr, FCM_ReadOnly, false));
}

// A new file asked for through the writers must not exist yet: the refusal comes before any file is opened, and the
// file keeps its bytes. Without writers the same mode simply overwrites it.
TEST(FileHandle, ANewFileThroughTheWritersRefusesOneThatExists) {
    TempFolder folder;
    const std::string name = folder / "c.txt";
    WriteFile(name, "kept");
    SafeFileWriterArray writers;
    FileHandle out;
    EXPECT_THROW(out.OpenFH(SharedStr(name.c_str()), &writers, FCM_CreateNew, false), KelException);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ReadAll(name), "kept");
    ASSERT_TRUE(out.OpenFH(SharedStr(name.c_str()), nullptr, FCM_CreateNew, true));
    std::fputs("new", out);
    out.CloseFH();
    EXPECT_EQ(ReadAll(name), "new");
}

namespace {
struct Window : ViewPortInfo {
    Window(IPoint begin, IPoint end) {
        m_GridBegin = begin;
        m_GridEnd = end;
    }
    Window() = default;
};
} // namespace

// The cells of a grid range: none for an empty or inverted range, the product for a proper one, and an error rather
// than a wrapped count when the product does not fit 32 bits.
TEST(ViewPortInfo, CountsTheCellsOfItsGridRange) {
    EXPECT_EQ(Window().NrCells(), 0u);
    EXPECT_EQ(Window({5, 5}, {5, 9}).NrCells(), 0u);
    EXPECT_EQ(Window({7, 2}, {3, 9}).NrCells(), 0u);
    EXPECT_EQ(Window({-2, 1}, {3, 9}).NrCells(), 40u);
    EXPECT_EQ(Window({0, 0}, {65536, 65535}).NrCells(), 4294901760u);
    try {
        (void)Window({0, 0}, {65536, 65537}).NrCells();
        ADD_FAILURE() << "no overflow reported";
    } catch (const KelException& error) {
        EXPECT_NE(std::string(error.what()).find("Overflow in multiplication"), std::string::npos) << error.what();
    }
}

// What a format writes goes to a scratch file of its own first; one that someone removed meanwhile took the new
// data with it, which the commit says instead of a failed rename of the target.
TEST(FileOut, AScratchFileRemovedWhileWrittenFailsTheCommitAndTheTargetKeepsItsData) {
    TempFolder folder;
    const std::string name = folder / "c.asc";
    WriteFile(name, "old");
    SafeFileWriterArray writers;
    std::string scratch, error;
    {
        FileOut out(SharedStr(name.c_str()), &writers);
        out.Write("new data");
        // The scratch file is the one beside the target that the write made.
        for (const auto& entry : std::filesystem::directory_iterator(std::string(folder / "")))
            if (entry.path().string() != name)
                scratch = entry.path().string();
        ASSERT_FALSE(scratch.empty());
        ASSERT_EQ(::unlink(scratch.c_str()), 0);
        try {
            out.Commit();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    EXPECT_NE(error.find("The working file " + scratch + " of " + name + " has gone"), std::string::npos) << error;
    writers.Commit();
    EXPECT_EQ(ReadAll(name), "old");
}

// A name that the file system takes may leave no room for the working file's suffixes: the refusal says why.
TEST(FileOut, AScratchFileThatCannotBeMadeFailsWithTheSystemsReason) {
    TempFolder folder;
    const std::string name = folder / (std::string(245, 'n') + ".asc");
    WriteFile(name, "old");
    SafeFileWriterArray writers;
    std::string error;
    try {
        FileOut out(SharedStr(name.c_str()), &writers);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Cannot create " + name + ": File name too long"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(name), "old");
}

} // namespace
