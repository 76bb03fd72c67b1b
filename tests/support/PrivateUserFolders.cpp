// Each test program gets user folders of its own below the ones that ctest gives all tests, so that programs
// running side by side never share a calculation cache (a cache in use by one process is not open to another).
// They go when the program ends. A user settings file in the shared configuration folder is copied into each
// program's own, so that one file switches a setting (multi-threading, say) for every test.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class PrivateUserFolders {
public:
    PrivateUserFolders() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* shared = std::getenv(name);
            if (!shared || !*shared)
                continue; // run outside ctest: the caller's folders stay
            std::filesystem::path own = std::filesystem::path(shared) / ("process-" + std::to_string(getpid()));
            setenv(name, own.c_str(), 1);
            m_Folders[m_Count++] = own;
            CopySettings(shared, own);
        }
    }
    ~PrivateUserFolders() {
        for (int i = 0; i < m_Count; ++i) {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folders[i], ignored);
        }
    }
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

private:
    static void CopySettings(const std::filesystem::path& shared, const std::filesystem::path& own) {
        const std::filesystem::path settings = std::filesystem::path("Tarkel") / "settings.ini";
        std::error_code ignored;
        if (!std::filesystem::exists(shared / settings, ignored))
            return;
        std::filesystem::create_directories(own / settings.parent_path(), ignored);
        std::filesystem::copy_file(shared / settings, own / settings, ignored);
    }

    std::filesystem::path m_Folders[3];
    int m_Count = 0;
};

const PrivateUserFolders s_Folders;

} // namespace
