// Limits the data that the process may take, as a smaller machine or a memory limit would.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kel::test {

/// A field of /proc/self/status that the system gives in kB, in bytes; 0 when it is not there.
inline std::uint64_t StatusBytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(std::string(name) + ":", 0) == 0)
            return std::stoull(line.substr(std::strlen(name) + 1)) * 1024;
    return 0;
}

/// A limit on the process's data of what it has now and `more` bytes, for the life of the object.
class DataLimit {
public:
    explicit DataLimit(std::uint64_t more) {
        ::getrlimit(RLIMIT_DATA, &m_Old);
        rlimit limit = m_Old;
        limit.rlim_cur = rlim_t(StatusBytes("VmData") + more);
        m_Set = ::setrlimit(RLIMIT_DATA, &limit) == 0;
    }
    ~DataLimit() { ::setrlimit(RLIMIT_DATA, &m_Old); }
    DataLimit(const DataLimit&) = delete;
    DataLimit& operator=(const DataLimit&) = delete;
    bool IsSet() const { return m_Set; }

private:
    rlimit m_Old{};
    bool m_Set = false;
};

} // namespace kel::test
