// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include "core/text/SharedStr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kel::test {

// Gives a test its own folder under the system's temporary directory and removes the tree in the
// destructor. The path is fixed in the constructor, and the other methods take names relative to
// it. Copying is disabled because two objects would remove the same folder.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable buffer and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "kel-test-XXXXXX").string();
        m_Path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(m_Path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    SharedStr Str(const std::string& name) const { return SharedStr(std::string_view(*this / name)); }

    /// Writes a file below the folder, creating its folders.
    void Write(const std::string& name, const std::string& content = "x") const {
        std::filesystem::path path(*this / name);
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content can be read as
        // soon as Write returns.
        std::ofstream(path, std::ios::binary) << content;
    }
    bool Exists(const std::string& name) const {
        // symlink_status does not follow links, so a link whose target is gone still exists.
        return std::filesystem::exists(std::filesystem::symlink_status(*this / name));
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_Path;
};

} // namespace kel::test
