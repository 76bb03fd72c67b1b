// A process locale whose decimal separator is a comma, for tests that show that number texts never follow the
// process locale. It is made from the system's locale sources (Debian's package "locales") into a folder of the test
// program's own, so that no locale needs to be installed on the machine.
#pragma once

#include "support/TempFolder.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kel::test {

class CommaLocale {
public:
    /// Switches `category` of the process locale to German conventions until the object goes.
    explicit CommaLocale(int category = LC_ALL) : m_Category(category) {
        const char* current = std::setlocale(category, nullptr);
        m_Saved = current ? current : "C";
        if (const char* path = std::getenv("LOCPATH"))
            m_SavedPath = path;
        const std::string& folder = Folder();
        if (folder.empty())
            return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        m_Made = std::setlocale(category, c_Name) != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(m_Category, m_Saved.c_str());
        if (m_SavedPath)
            ::setenv("LOCPATH", m_SavedPath->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Made() const { return m_Made; }
    static constexpr const char* c_Failure = "could not make a locale with a decimal comma: localedef -i de_DE -f "
                                             "UTF-8 needs the locale sources of the package locales";

private:
    static constexpr const char* c_Name = "comma";

    /// The folder that holds the locale, made once per program; empty when it could not be made.
    static const std::string& Folder() {
        static const TempFolder folder;
        static const std::string made = [] {
            const std::string target = folder / c_Name;
            const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
            std::error_code error;
            return std::filesystem::exists(target + "/LC_NUMERIC", error) ? folder.Path() : std::string();
        }();
        return made;
    }

    int m_Category;
    std::string m_Saved;
    std::optional<std::string> m_SavedPath;
    bool m_Made = false;
};

} // namespace kel::test
