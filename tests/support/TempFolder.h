// A fresh folder for one test, removed with everything in it afterwards, and whole-file helpers.
#pragma once

#include "core/text/SharedStr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kel::test {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes its letters over the six X's in place, so the pattern has to be a
        // writable string of our own; the pointer it returns is into that string, and m_Path takes
        // a copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "kel-test-XXXXXX").string();
        m_Path = ::mkdtemp(pattern.data());
    }
    /// Also a folder that a test made read-only goes.
    ~TempFolder() {
        // With an error code these calls report a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        // Entries of a folder without write permission cannot be unlinked, so the owner's rights
        // come back before the removal. This reaches the top folder only.
        std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_Path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    SharedStr Str(const std::string& name) const { return SharedStr(std::string_view(*this / name)); }

    /// Writes a file below the folder, creating its folders.
    void Write(const std::string& name, const std::string& content = "x") const {
        std::filesystem::path path(*this / name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    bool Exists(const std::string& name) const {
        // The link itself is looked at, not its target, so a dangling link counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(*this / name));
    }
    std::string Read(const std::string& name) const {
        // A missing file reads as an empty string, just as an empty file does.
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_Path;
};

inline void PutFile(const std::string& path, const std::string& content) {
    // Unlike TempFolder::Write, this creates no folders: the parent must exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string GetFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

} // namespace kel::test
