// dBase tables as other programs write them, byte for byte, for the tests that read or write such a table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kel::test {

struct DbaseField {
    const char* name;
    char type;
    int width;
    int decimals;
};

/// A table of the fields with one record per text (its fields as they stand, without the deletion flag), each
/// record flagged as `flags` says (a blank where it says nothing): the program's own date in the header and an
/// end-of-file mark after the records.
inline std::string ForeignDbaseTable(const std::vector<DbaseField>& fields, const std::vector<std::string>& records,
                                     const std::vector<char>& flags = {}) {
    std::string t(32, '\0');
    t[0] = 3;
    t[1] = char(99);
    t[2] = 1;
    t[3] = 2;
    const std::uint32_t n = std::uint32_t(records.size());
    std::memcpy(&t[4], &n, 4);
    std::uint16_t header = std::uint16_t(32 + 32 * fields.size() + 1), record = 1;
    for (const DbaseField& f : fields)
        record = std::uint16_t(record + f.width);
    std::memcpy(&t[8], &header, 2);
    std::memcpy(&t[10], &record, 2);
    for (const DbaseField& f : fields) {
        std::string d(32, '\0');
        std::memcpy(&d[0], f.name, std::strlen(f.name));
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        t += d;
    }
    t += '\r';
    for (std::size_t r = 0; r != records.size(); ++r)
        t += (r < flags.size() ? flags[r] : ' ') + records[r];
    return t + '\x1a';
}

} // namespace kel::test
