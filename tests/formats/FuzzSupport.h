// Seeded mutations and truncations of a small valid file, fed to a reader that must give data or an error that
// names the file: no crash, no hang and no huge allocation (run under the sanitizers in CI).
#pragma once

#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace kel::test {

inline constexpr int c_Rounds = 1000;
/// No reader may ask for more cells than this from a file of a few hundred bytes.
inline constexpr std::uint64_t c_MaxCells = std::uint64_t(1) << 26;

/// A copy of the file with a few bytes changed, a run zeroed or set to 0xFF, or its tail cut off.
inline std::string Mutate(const std::string& file, std::mt19937& random) {
    std::string result = file;
    switch (random() % 4) {
    case 0: result.resize(random() % file.size()); break;
    case 1:
        for (int k = 1 + int(random() % 4); k--;)
            result[random() % result.size()] = char(random());
        break;
    case 2: {
        std::size_t at = random() % result.size();
        std::size_t n = std::min<std::size_t>(1 + random() % 8, result.size() - at);
        std::fill_n(result.begin() + std::ptrdiff_t(at), n, random() % 2 ? '\0' : '\xFF');
        break;
    }
    default: result[random() % result.size()] = "0123456789 -+.eE\n*"[random() % 18];
    }
    return result;
}

/// Feeds the mutations to `read`, which answers normally or raises an error that must name the file.
/// An error about the table may name the companion file (such as the data file of a damaged header) instead.
inline void Fuzz(const std::string& name, const std::string& valid, const std::function<void(const SharedStr&)>& read,
                 const std::string& companion = std::string()) {
    ASSERT_FALSE(valid.empty()) << name;
    TempFolder folder;
    std::mt19937 random(12345);
    int failures = 0;
    for (int round = 0; round != c_Rounds; ++round) {
        folder.Write(name, Mutate(valid, random));
        std::string error = ErrorOf([&] { read(folder.Str(name)); });
        if (!error.empty()) {
            ++failures;
            EXPECT_TRUE(error.find(name) != std::string::npos ||
                        (!companion.empty() && error.find(companion) != std::string::npos))
                << "round " << round << ": " << error;
        }
    }
    EXPECT_GT(failures, 0) << "no mutation was found faulty";
}

} // namespace kel::test
