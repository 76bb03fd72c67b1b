// A named file view whose file another program cuts short while it is in view: a read beyond the new end, on any
// thread and outside any guarded call, gives zeros instead of ending the process, and the view says it lost its
// pages, so that the code that used it can fail what it made.
#include "core/platform/MappedFile.h"
#include "core/platform/ProcessorFaults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace kel {

TEST(MappedFile, ANamedViewCutShortReadsZerosOnAnyThreadAndSaysSo) {
    // The handler comes with the first guarded run, as with the first exported call of a client.
    ProcessorFault none;
    ASSERT_TRUE(RunCatchingFaults([](void*) {}, nullptr, none, nullptr, nullptr));
    test::TempFolder folder;
    const std::string path = folder / "cut.dat";
    constexpr std::size_t size = 3 * 4096;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    platform::NativeFile file;
    ASSERT_EQ(file.Open(path.c_str(), platform::FileAccess::Read, platform::OpenDisposition::OpenExisting), 0);
    platform::MappedView view;
    ASSERT_EQ(view.Map(file, size, false, path.c_str()), 0);
    EXPECT_EQ(view.Data()[4096], 'x');
    EXPECT_FALSE(view.IsCutShort());
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);

    const std::uint64_t before = platform::LostPageEvents();
    int seen = -1;
    std::thread reader([&] { seen = static_cast<const volatile char*>(view.Data())[2 * 4096 + 5]; });
    reader.join();
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(view.IsCutShort());
    EXPECT_EQ(platform::LostPageEvents(), before + 1);
    EXPECT_EQ(platform::LastFileCutShort(), path);
    // What the file still holds reads as before; the rest of the view was replaced at once.
    EXPECT_EQ(view.Data()[50], 'x');
    EXPECT_EQ(view.Data()[size - 1], 0);
    EXPECT_EQ(platform::LostPageEvents(), before + 1);

    // A view given up forgets the loss: a view mapped anew shows the file as it is.
    ASSERT_EQ(view.Unmap(), 0);
    EXPECT_FALSE(view.IsCutShort());
}

} // namespace kel
