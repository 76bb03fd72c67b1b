// Each test program gets user folders of its own, so that programs running side by side never share a calculation
// cache (a cache in use by one process is not open to another) or a trace log (a new log empties the file that
// another program is writing). Under ctest they lie below the folders that ctest gives all tests, and a user
// settings file in the shared configuration folder is copied into each program's own, so that one file switches a
// setting (multi-threading, say) for every test. A program started by hand gets them in the temporary folder and
// reads no settings of the user's, so that it neither writes into the home folder nor meets another program
// there. They go when the program ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class PrivateUserFolders {
public:
    PrivateUserFolders() {
        const std::string own = "process-" + std::to_string(getpid());
        std::error_code failed;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(failed) / ("kel-user-" + own);
        const char* names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
        const char* belowTemporary[] = {"data", "config", "cache"};
        for (int i = 0; i != 3; ++i) {
            const char* shared = std::getenv(names[i]);
            std::filesystem::path folder;
            if (shared && *shared) {
                folder = std::filesystem::path(shared) / own;
                CopySettings(shared, folder);
            } else if (!failed) {
                folder = temporary / belowTemporary[i];
                m_Temporary = temporary;
            } else {
                continue; // no temporary folder: the caller's folders stay
            }
            setenv(names[i], folder.c_str(), 1);
            m_Folders[m_Count++] = folder;
        }
    }
    ~PrivateUserFolders() {
        for (int i = 0; i < m_Count; ++i) {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folders[i], ignored);
        }
        std::error_code ignored;
        if (!m_Temporary.empty())
            std::filesystem::remove_all(m_Temporary, ignored);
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
    std::filesystem::path m_Temporary; // the parent of the folders of a program started by hand
};

const PrivateUserFolders s_Folders;

} // namespace
