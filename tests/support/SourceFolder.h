// The sources of the tests, found above the test program: the guide's examples and the rules file are read there.
#pragma once

#include "core/platform/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kel::test {

/// The folder with `src/` and `docs/`, the nearest one above the test program; empty when there is none.
inline std::filesystem::path SourceFolder() {
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (std::filesystem::exists(dir / "src/syntax/RewriteExpr.lsp"))
            return dir;
    return {};
}

/// The program folder is where the rules file is read: point it at the sources' copy.
inline void UseSourceRulesFile() {
    static const bool done = [] {
        std::filesystem::path sources = SourceFolder();
        if (sources.empty())
            return false;
        SetExeDir((sources / "src/syntax").c_str());
        return true;
    }();
    ASSERT_TRUE(done);
}

} // namespace kel::test
