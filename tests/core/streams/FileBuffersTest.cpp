/*
 * Exercises reading and writing files through buffered streams, mapped streams and the
 * FileMapHandle they share the file rules with. The tests work on real files in a TempFolder and
 * check the content on disk after a buffer or handle has been closed. Tests that change limits or
 * settings of the whole process do so in a forked child, which reports through its exit status or
 * is killed by the parent. Passing a SafeFileWriterArray redirects writes to a working file until
 * Commit.
 */
#include "core/streams/FileBuffers.h"
#include "core/api/Environment.h"
#include "core/errors/KelException.h"
#include "core/platform/NativePath.h"
#include "core/streams/FileMapHandle.h"
#include "core/streams/SafeFileWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kel;
using test::FileExists;
using test::GetFile;
using test::PutFile;

namespace {

SharedStr Name(const std::string& path) {
    return SharedStr(path.c_str());
}

std::string Read(InpStreamBuff& inp, std::size_t n) {
    // Filled with zero bytes first, so that a '\xFF' in the result must have been put there by the
    // buffer.
    std::string result(n, '\0');
    inp.ReadBytes(result.data(), n);
    return result;
}

std::size_t NrOpenDescriptors() {
    std::size_t n = 0;
    // The iterator's own descriptor may be among those counted; it is the same for each call, so
    // comparing two counts stays valid.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace

TEST(FileBuffers, ShortReadsFillAndTheEndShowsAsEachBufferReportsIt) {
    test::TempFolder folder;
    std::string four = folder / "four.bin", three = folder / "three.bin";
    PutFile(four, "wxyz");
    PutFile(three, "abc");

    FileInpStreamBuff file(Name(four), nullptr, false);
    MappedFileInpStreamBuff mapped(Name(four), nullptr, true);
    for (InpStreamBuff* inp : {static_cast<InpStreamBuff*>(&file), static_cast<InpStreamBuff*>(&mapped)}) {
        // Ten bytes are asked of a file of four. The other six arrive as '\xFF', and the position
        // counts the four real bytes, not the filler.
        EXPECT_EQ(Read(*inp, 10), "wxyz" + std::string(6, '\xFF'));
        EXPECT_EQ(inp->CurrPos(), 4u);
        EXPECT_TRUE(inp->AtEnd());
        EXPECT_EQ(inp->FileName().view(), four);
    }

    FileInpStreamBuff byByte(Name(three), nullptr, false);
    MappedFileInpStreamBuff mappedByByte(Name(three), nullptr, true);
    EXPECT_EQ(Read(byByte, 3), "abc");
    EXPECT_EQ(Read(mappedByByte, 3), "abc");
    EXPECT_FALSE(byByte.AtEnd()); // only a read that runs short shows the end of a file
    // The mapped buffer knows its length, so it is at the end right after the last byte, without a
    // read that runs short.
    EXPECT_TRUE(mappedByByte.AtEnd());
    EXPECT_EQ(Read(byByte, 1), "\xFF");
    EXPECT_TRUE(byByte.AtEnd());
}

TEST(FileBuffers, MissingFilesGiveClosedBuffers) {
    test::TempFolder folder;
    SharedStr missing = Name(folder / "missing.bin");
    // The third argument differs between the two classes: here it selects text mode, while for the
    // mapped buffer it says whether a missing file raises.
    FileInpStreamBuff file(missing, nullptr, true);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.AtEnd());
    MappedFileInpStreamBuff mapped(missing, nullptr, false);
    EXPECT_FALSE(mapped.IsOpen());
    EXPECT_TRUE(mapped.AtEnd());
    EXPECT_EQ(Read(mapped, 2), "\xFF\xFF");
    EXPECT_THROW(MappedFileInpStreamBuff(missing, nullptr, true), KelException);
    PutFile(folder / "empty.bin", "");
    // An empty file is open and at its end at once, which sets it apart from the missing file
    // above.
    MappedFileInpStreamBuff empty(Name(folder / "empty.bin"), nullptr, true);
    EXPECT_TRUE(empty.IsOpen());
    EXPECT_TRUE(empty.AtEnd());
}

TEST(FileBuffers, TextModeReadsLineEndsAsLfAndStopsAtCtrlZ) {
    test::TempFolder folder;
    std::string path = folder / "t.txt";
    // A CR LF pair that straddles the buffer's block boundary, a lone CR, and text after the end mark.
    std::string text = std::string(65535, 'x') + "\r\n" + "a\rb\r\nc\r\n\x1A" + "hidden";
    PutFile(path, text);
    FileInpStreamBuff inp(Name(path), nullptr, true);
    std::string expected = std::string(65535, 'x') + "\n" + "a\rb\nc\n";
    // Reading one byte more than expected shows that the text ends at the mark: filler follows,
    // and not the "h" of "hidden".
    EXPECT_EQ(Read(inp, expected.size() + 1), expected + "\xFF");
    // The position counts delivered characters, so a CR LF pair counts as one: 65535 + 1 + 6 =
    // 65542.
    EXPECT_EQ(inp.CurrPos(), expected.size());

    FileInpStreamBuff binary(Name(path), nullptr, false);
    // Without text mode the line ends, the end mark and the text behind it come through unchanged.
    EXPECT_EQ(Read(binary, text.size()), text);
}

TEST(FileBuffers, FileOutputCreatesFoldersAndRaisesWhenItCannotWrite) {
    test::TempFolder folder;
    std::string path = folder / "a/b/out.txt";
    {
        FileOutStreamBuff out(Name(path), nullptr, true);
        out.WriteBytes("line\n", 5);
        std::string big(200000, 'z');
        // Larger than a 64 KiB block, so the data cannot all wait in a buffer of that size.
        out.WriteBytes(big.data(), big.size());
        EXPECT_EQ(out.CurrPos(), 200005u);
        out.Close();
    }
    EXPECT_EQ(GetFile(path).size(), 200005u);
    EXPECT_EQ(GetFile(path).substr(0, 6), "line\nz");

    // A folder in the file's place cannot be opened for writing.
    std::filesystem::create_directories(folder / "taken");
    // The exception comes from the constructor, so a failed open is not left to be noticed by the
    // first write.
    EXPECT_THROW(FileOutStreamBuff(Name(folder / "taken"), nullptr, false), KelException);

    if (::geteuid() != 0) { // permissions do not stop the superuser
        std::string locked = folder / "locked.txt";
        PutFile(locked, "x");
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
        try {
            FileOutStreamBuff out(Name(locked), nullptr, false);
            FAIL();
        } catch (const KelException& e) {
            EXPECT_NE(std::string(e.what()).find("Write permission for '" + locked + "' denied"), std::string::npos);
        }
    }
}

TEST(FileBuffers, MappedOutputHasAFixedLengthAndRefusesTheExcess) {
    test::TempFolder folder;
    std::string path = folder / "m.bin";
    {
        MappedFileOutStreamBuff out(Name(path), nullptr, 6, false, false);
        EXPECT_TRUE(out.IsOpen());
        out.WriteBytes("abcd", 4);
        // Three more bytes would end at 7 in a file of 6. The refused write must leave the
        // position at 4, so that the next two bytes still fit exactly.
        EXPECT_THROW(out.WriteBytes("efg", 3), KelException);
        out.WriteBytes("ef", 2);
        EXPECT_EQ(out.CurrPos(), 6u);
    }
    EXPECT_EQ(GetFile(path), "abcdef");
    {
        // With the content kept and no size given, the length is that of the file, 6 bytes.
        // Overwriting two of them leaves "cdef" in place.
        MappedFileOutStreamBuff keep(Name(path), nullptr, FileMapHandle::unknown_size, true, false);
        keep.WriteBytes("AB", 2);
    }
    EXPECT_EQ(GetFile(path), "ABcdef");
    try {
        // Neither a size nor kept content gives a length for the view, so the constructor raises
        // instead of leaving a closed buffer.
        MappedFileOutStreamBuff none(Name(path), nullptr, FileMapHandle::unknown_size, false, true);
        FAIL();
    } catch (const KelException& e) {
        EXPECT_NE(std::string(e.what()).find("MappedFileOutStream: Cannot open file " + path + " for writing"),
                  std::string::npos);
    }
}

TEST(FileMapHandle, SizesOpeningAndResizing) {
    test::TempFolder folder;
    std::string path = folder / "h.keldata";
    SharedStr name = Name(path);
    PutFile(path, "0123456789");
    // One handle goes through its whole life here: opened, closed, grown, shrunk, emptied and
    // dropped. The steps build on the file that the earlier ones left.
    FileMapHandle handle;
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.GetSize(), FileMapHandle::unknown_size);

    // An unknown size with the content kept takes the length of the file, 10 bytes.
    handle.OpenRw(name, nullptr, FileMapHandle::unknown_size, true, false);
    EXPECT_EQ(handle.GetSize(), 10u);
    handle.Close();
    EXPECT_EQ(GetFile(path), "0123456789");

    handle.realloc(16, name, nullptr); // from closed: opens keeping the content and maps at the new size
    ASSERT_TRUE(handle.IsMapped());
    EXPECT_EQ(std::string(handle.GetView(), 10), "0123456789");
    std::memcpy(handle.GetView() + 10, "ABCDEF", 6);
    handle.realloc(1 << 20, name, nullptr);
    // The view is asked for again after each realloc, since mapping at another size may move it; a
    // pointer from before must not be used.
    EXPECT_EQ(std::string(handle.GetView(), 16), "0123456789ABCDEF");
    // Shrinking cuts the file as well as the view: of the 16 bytes written, 12 remain.
    handle.realloc(12, name, nullptr);
    handle.Close();
    EXPECT_EQ(GetFile(path), "0123456789AB");

    // Size 0 empties the file and leaves the handle open without a view, so being open does not
    // imply being mapped.
    handle.realloc(0, name, nullptr);
    EXPECT_TRUE(handle.IsOpen());
    EXPECT_FALSE(handle.IsMapped());
    EXPECT_EQ(GetFile(path), "");
    handle.Map(true, name, nullptr); // size 0: nothing to map
    EXPECT_FALSE(handle.IsMapped());

    handle.OpenRw(name, nullptr, FileMapHandle::unknown_size, false, true);
    EXPECT_EQ(handle.GetSize(), 0u);
    handle.Drop(name);
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_FALSE(FileExists(path));
    // the delete is the guarded one: a file of another kind is emptied, and then refused
    SharedStr plain = Name(folder / "plain.bin");
    handle.OpenRw(plain, nullptr, 8, false, false);
    // Drop raises for this name but has already closed the handle and emptied the file, which the
    // two checks below confirm.
    EXPECT_THROW(handle.Drop(plain), KelException);
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(GetFile(folder / "plain.bin"), "");

    handle.OpenForRead(Name(folder / "missing"), nullptr, false);
    EXPECT_FALSE(handle.IsOpen());

    // sizes beyond 32 bits keep their high half, for reading and for writing (a sparse file takes no room)
    std::string huge = folder / "huge.keldata";
    PutFile(huge, "");
    std::filesystem::resize_file(huge, (std::uintmax_t(1) << 32) + 3);
    handle.OpenForRead(Name(huge), nullptr, true);
    // If the high half were lost, the size would come out as 3.
    EXPECT_EQ(handle.GetSize(), (std::uint64_t(1) << 32) + 3);
    handle.Close();
    handle.OpenRw(Name(huge), nullptr, FileMapHandle::unknown_size, true, false);
    EXPECT_EQ(handle.GetSize(), (std::uint64_t(1) << 32) + 3);
    handle.Close();
}

TEST(FileMapHandle, MappedFilesHoldNoDescriptor) {
    test::TempFolder folder;
    // The one descriptor of the process for notices of folder changes is made by the first look for a name
    // missing as written, before the count.
    ToNativePath(folder.Str("missing"));
    std::size_t before = NrOpenDescriptors();
    {
        std::vector<FileMapHandle> handles(50);
        for (std::size_t i = 0; i != handles.size(); ++i) {
            SharedStr name = Name(folder / ("tile" + std::to_string(i) + ".keldata"));
            handles[i].OpenRw(name, nullptr, 4096, false, true);
            handles[i].Map(true, name, nullptr);
            // Writing the last byte touches the far end of the view and gives each file a content
            // of its own to check later.
            handles[i].GetView()[4095] = char(i);
        }
        // Counted while the fifty views are still in use. The block then ends and destroys the
        // handles, before the content is read from disk.
        EXPECT_EQ(NrOpenDescriptors(), before);
    }
    EXPECT_EQ(GetFile(folder / "tile7.keldata").size(), 4096u);
    EXPECT_EQ(GetFile(folder / "tile7.keldata")[4095], char(7));
}

TEST(FileMapHandle, AWriterExcludesReaders) {
    test::TempFolder folder;
    SharedStr name = Name(folder / "shared.keldata");
    FileMapHandle writer, reader;
    writer.OpenRw(name, nullptr, 100, false, false);
    // With false as last argument a file held by a writer leaves the reader closed; with true,
    // below, the same situation raises.
    reader.OpenForRead(name, nullptr, false);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_THROW(reader.OpenForRead(name, nullptr, true), KelException);
    writer.Close();
    reader.OpenForRead(name, nullptr, true);
    EXPECT_EQ(reader.GetSize(), 100u);
}

TEST(FileMapHandle, WritesGoToTheWorkingFileUntilCommit) {
    test::TempFolder folder;
    std::string path = folder / "r.dat";
    PutFile(path, "old!");
    SafeFileWriterArray writers;
    {
        // The content is kept, so the working file starts from "old!". Writing three bytes leaves
        // its '!' standing, which gives "new!".
        MappedFileOutStreamBuff out(Name(path), &writers, FileMapHandle::unknown_size, true, false);
        out.WriteBytes("new", 3);
    }
    EXPECT_EQ(GetFile(path), "old!");
    // The working file lies beside the target, with the mark of this process in its name.
    EXPECT_EQ(GetFile(path + std::string(ProcessFileMark().view()) + ".tmp"), "new!");
    // A reader given the same writers gets the working file, so a process sees its own uncommitted
    // data while the target still holds the old content.
    MappedFileInpStreamBuff uncommitted(Name(path), &writers, true);
    EXPECT_EQ(Read(uncommitted, 4), "new!");
    writers.Commit();
    EXPECT_EQ(GetFile(path), "new!");
    // Commit keeps the replaced content under the name with ".old" added.
    EXPECT_EQ(GetFile(path + ".old"), "old!");
}

// With a file size limit in place of a full disk: every way of writing a file must report the failure.
TEST(FileBuffers, AWriteBeyondTheFileSizeLimitIsAnError) {
    test::TempFolder folder;
    // The limit holds for a whole process, so it is set in a child. The child leaves through
    // _exit, which runs no destructors; otherwise its copy of the TempFolder would remove the
    // folder the parent still owns.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Files may grow to 65536 bytes. Since the signal is ignored, a write beyond that fails
        // with EFBIG instead of ending the process.
        struct rlimit limit = {1 << 16, 1 << 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        std::string big(1 << 17, 'b');
        try {
            FileOutStreamBuff out(Name(folder / "stream.bin"), nullptr, false);
            out.WriteBytes(big.data(), big.size());
            out.Close();
        } catch (const KelException& e) {
            // The bit is set only when the message carries the system's text for EFBIG, so an
            // unrelated exception does not pass.
            failures |= std::string(e.what()).find(std::strerror(EFBIG)) != std::string::npos ? 1 : 0;
        }
        try { // small writes stay in the buffer until the close
            FileOutStreamBuff out(Name(folder / "late.bin"), nullptr, false);
            // Forty writes of 4000 bytes make 160000, well over the limit. The catch covers the
            // writes and the close alike, so the error may surface in either.
            for (int i = 0; i != 40; ++i)
                out.WriteBytes(big.data(), 4000);
            out.Close();
        } catch (const KelException&) {
            failures |= 2;
        }
        try {
            // Nothing is written here: the constructor itself must fail, because the file cannot
            // be given its full length of 1 MiB.
            MappedFileOutStreamBuff out(Name(folder / "mapped.bin"), nullptr, 1 << 20, false, false);
        } catch (const KelException&) {
            failures |= 4;
        }
        try {
            FileMapHandle handle;
            SharedStr name = Name(folder / "grown.keldata");
            // 4096 bytes fit within the limit, so the failure has to come from growing an open
            // file in the next call.
            handle.realloc(1 << 12, name, nullptr);
            handle.realloc(1 << 20, name, nullptr);
        } catch (const KelException&) {
            failures |= 8;
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The four bits together are 1 + 2 + 4 + 8 = 15; a lower value tells which way of writing did
    // not report its error.
    EXPECT_EQ(WEXITSTATUS(status), 15) << "bits: 1 stream write, 2 stream close, 4 mapped buffer, 8 realloc";
}

TEST(FileMapHandle, AWriterWaitsForTheFileToBeReleased) {
    test::TempFolder folder;
    SharedStr name = Name(folder / "busy.keldata");
    FileMapHandle holder;
    holder.OpenRw(name, nullptr, 8, false, false);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.Close();
    });
    auto start = std::chrono::steady_clock::now();
    FileMapHandle second;
    second.OpenRw(name, nullptr, 8, true, false); // held at first: retries after two seconds
    auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the checks, because a std::thread that is destroyed while joinable ends the
    // program.
    release.join();
    EXPECT_TRUE(second.IsOpen());
    // The file is free after 0.3 seconds, yet the wait lasts two: the second attempt follows a
    // fixed pause and is not woken by the release.
    EXPECT_GE(waited, std::chrono::seconds(2));
}

TEST(FileMapHandle, ANewViewWaitsWhileMemoryIsAboveTheThreshold) {
    test::TempFolder folder;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child, so the threshold of the test process stays as it was.
        COR_SetRegDWord(0, 0); // any load is above it
        FileMapHandle handle;
        SharedStr name = Name(folder / "waits.keldata");
        handle.OpenRw(name, nullptr, 4096, false, true); // opening does not wait
        ::alarm(30);
        // Not expected to return. The alarm ends the child after 30 seconds if the parent does not
        // get to kill it.
        handle.Map(true, name, nullptr);
        ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. Had Map returned, the child
    // would have exited and its process number would come back instead.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the map must wait for the memory load to drop";
    ::kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The file shows that the child got through OpenRw, so it was the mapping that waited.
    EXPECT_TRUE(FileExists(folder / "waits.keldata"));
}

TEST(FileMapHandle, CreationDispositionPerMode) {
    using platform::OpenDisposition;
    EXPECT_EQ(GetCreationDisposition(FCM_CreateNew), OpenDisposition::CreateNew);
    EXPECT_EQ(GetCreationDisposition(FCM_CreateAlways), OpenDisposition::CreateAlways);
    EXPECT_EQ(GetCreationDisposition(FCM_OpenAlways), OpenDisposition::OpenAlways);
    EXPECT_EQ(GetCreationDisposition(FCM_OpenExisting), OpenDisposition::OpenExisting);
    EXPECT_EQ(GetCreationDisposition(FCM_ReadOnly), OpenDisposition::OpenExisting);
    // Deleting opens nothing, and 0 is tested as a value outside the modes above; both give an
    // empty optional instead of some default.
    EXPECT_FALSE(GetCreationDisposition(FCM_Delete).has_value());
    EXPECT_FALSE(GetCreationDisposition(FileCreationMode(0)).has_value());
}
