// shots_KelGuiLib [folder]: writes a PNG picture of every dialog and wizard page into the folder, or into the one
// that KEL_SHOTS names, for a person to look at. It exits non-zero when a picture is empty or cannot be written.
// GoogleTest's options (--gtest_filter, say) are taken as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* named = argc == 2 ? argv[1] : std::getenv("KEL_SHOTS");
    if (argc > 2 || !named || !*named || *named == '-') {
        std::fprintf(stderr, "usage: %s [gtest options] folder (or KEL_SHOTS=folder)\n", argv[0]);
        return 2;
    }
    // The tests change the current folder, so the pictures go to the folder's absolute path.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(named, error);
    if (!error)
        std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", argv[0], named, error.message().c_str());
        return 2;
    }
    setenv("KEL_SHOTS", folder.c_str(), 1);
    return RUN_ALL_TESTS();
}
