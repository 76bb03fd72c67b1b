// Shapefiles and their indexes made byte by byte, so that a test can damage one field of a record on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kel::test::shapefile {

inline void Little(std::string& out, std::int32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
inline void Little(std::string& out, double v) {
    out.append(reinterpret_cast<const char*>(&v), 8);
}
inline void Big(std::string& out, std::int32_t v) {
    const std::uint32_t b = __builtin_bswap32(std::uint32_t(v));
    out.append(reinterpret_cast<const char*>(&b), 4);
}

/// The content of a record of parts (an arc or a polygon): its type, a box of zeros, the counts as given, the part
/// starts and the points as x, y pairs.
inline std::string Parts(std::int32_t type, const std::vector<std::int32_t>& starts, const std::vector<double>& xy,
                         std::int32_t nrPoints = -1) {
    std::string content;
    Little(content, type);
    for (int i = 0; i != 4; ++i)
        Little(content, 0.0);
    Little(content, std::int32_t(starts.size()));
    Little(content, nrPoints >= 0 ? nrPoints : std::int32_t(xy.size() / 2));
    for (std::int32_t start : starts)
        Little(content, start);
    for (double v : xy)
        Little(content, v);
    return content;
}

/// The content of a multi-point record.
inline std::string Points(const std::vector<double>& xy, std::int32_t nrPoints = -1) {
    std::string content;
    Little(content, std::int32_t(8));
    for (int i = 0; i != 4; ++i)
        Little(content, 0.0);
    Little(content, nrPoints >= 0 ? nrPoints : std::int32_t(xy.size() / 2));
    for (double v : xy)
        Little(content, v);
    return content;
}

/// The content of a point record; extra bytes make it longer than a point.
inline std::string OnePoint(double x, double y, std::size_t extra = 0) {
    std::string content;
    Little(content, std::int32_t(1));
    Little(content, x);
    Little(content, y);
    return content + std::string(extra, '\0');
}

/// The 100-byte header of a main or index file of the given length in bytes.
inline std::string Header(std::int32_t type, std::uint64_t bytes) {
    std::string header;
    Big(header, 9994);
    for (int i = 0; i != 5; ++i)
        Big(header, 0);
    Big(header, std::int32_t(bytes / 2));
    Little(header, 1000);
    Little(header, type);
    for (int i = 0; i != 8; ++i)
        Little(header, 0.0);
    return header;
}

/// A main file of the records, numbered from 1 unless numbers are given.
inline std::string Main(std::int32_t type, const std::vector<std::string>& contents,
                        const std::vector<std::int32_t>& numbers = {}) {
    std::string records;
    for (std::size_t i = 0; i != contents.size(); ++i) {
        Big(records, i < numbers.size() ? numbers[i] : std::int32_t(i + 1));
        Big(records, std::int32_t(contents[i].size() / 2));
        records += contents[i];
    }
    return Header(type, 100 + records.size()) + records;
}

/// An index whose header counts `counted` entries and which holds `held` entries (offsets and lengths of zero).
inline std::string Index(std::int32_t type, std::uint32_t counted, std::uint32_t held) {
    return Header(type, 100 + 8 * std::uint64_t(counted)) + std::string(8 * std::size_t(held), '\0');
}

/// A polygon of two rings, the outer one and a hole.
inline std::string TwoRings() {
    return Parts(5, {0, 4}, {0, 0, 0, 10, 10, 10, 0, 0, 1, 1, 2, 1, 1, 2, 1, 1});
}

} // namespace kel::test::shapefile
