#include "core/platform/IniFile.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/NumberText.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kel {

namespace {

std::string_view Trim(std::string_view s) {
    const char* begin = SkipBlanks(s.data(), s.data() + s.size());
    const char* end = s.data() + s.size();
    while (end != begin && (end[-1] == ' ' || (end[-1] >= '\t' && end[-1] <= '\r')))
        --end;
    return {begin, std::size_t(end - begin)};
}

bool Same(std::string_view a, const char* b) {
    std::size_t n = std::strlen(b);
    return a.size() == n && CompareCaseInsensitive(a.data(), a.size(), b, n) == 0;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

/// The name of a "[section]" line, or no data when the line is none.
std::string_view SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return {};
    std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return {};
    return Trim(line.substr(1, close - 1)).empty() ? std::string_view("") : Trim(line.substr(1, close - 1));
}

bool IsSection(std::string_view line) {
    return SectionOf(line).data() != nullptr;
}

/// Splits a "key=value" line; false for comments and other lines.
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '[')
        return false;
    std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

/// Where the key is (index of its line), or where its section ends (index after its last key line); both npos
/// when the section is missing.
struct KeyPlace {
    std::size_t keyLine = std::string_view::npos;
    std::size_t sectionEnd = std::string_view::npos;
    std::string_view value;
};

KeyPlace FindKey(const std::vector<std::string_view>& lines, const char* section, const char* key) {
    KeyPlace place;
    bool inSection = false;
    for (std::size_t i = 0; i != lines.size(); ++i) {
        if (IsSection(lines[i])) {
            if (inSection)
                return place; // the first section of that name holds the key
            inSection = Same(SectionOf(lines[i]), section);
            if (inSection)
                place.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        std::string_view k, v;
        if (KeyOf(lines[i], k, v)) {
            place.sectionEnd = i + 1;
            if (Same(k, key)) {
                place.keyLine = i;
                place.value = v;
                return place;
            }
        }
    }
    return place;
}

std::string Quoted(const char* value) {
    std::string_view v(value);
    bool needsQuotes = !v.empty() && (Trim(v).size() != v.size() || ((v.front() == '"' || v.front() == '\'') &&
                                                                     v.size() >= 2 && v.back() == v.front()));
    std::string result(v);
    if (needsQuotes) {
        result.insert(result.begin(), '"');
        result.push_back('"');
    }
    return result;
}

/// Replaces the file by text: written under the working name of this process beside it (the name, the process
/// mark and ".tmp", as the safe file writers name theirs), synced, then renamed over it. The working files that
/// processes which no longer run left beside it then go.
void ReplaceFile(WeakStr file, const std::string& text, const char* operation) {
    SharedStr native = ToNativePath(file);
    if (native.empty())
        throwSystemError(ENOENT, "%s(%s)", operation, file);
    std::string temp = std::string(native.view()) + ProcessFileMark().c_str() + ".tmp";
    // A working file of an earlier process with this number is overwritten; a link of that name is not followed.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwLastSystemError("%s(%s)", operation, file);
    struct stat info;
    mode_t mode = ::stat(native.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = ::fchmod(fd, mode) == 0;
    while (ok && left) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        data += ok ? n : 0;
        left -= ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), native.c_str()) == 0) {
        try {
            RemoveLeftTransientFiles({SharedStr(file)});
        } catch (const KelException& error) {
            // The key is written; what was left beside the file goes with a later write.
            reportF(SeverityTypeID::ST_Warning, "Files left beside %s stay: %s", file, error.GetAsText());
        }
        return;
    }
    error = errno ? errno : error;
    ::unlink(temp.c_str());
    throwSystemError(error, "%s(%s)", operation, file);
}

/// One write at a time in this process: the writes share the working name, and each keeps the keys of the writes
/// before it.
std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

thread_local std::string t_ValueBuffer;

} // namespace

void ReplaceTextFile(WeakStr file, const std::string& text) {
    std::lock_guard guard(WriteLock());
    ReplaceFile(file, text, "ReplaceTextFile");
}

bool ReadTextFile(WeakStr file, std::string& text) {
    text.clear();
    // Without waiting on a pipe of that name: what is not a file is read as a file that is not there, as a folder is.
    int fd = ::open(ToNativePath(file).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    const int refused = ::fstat(fd, &info) != 0 ? errno
                        : S_ISREG(info.st_mode) ? 0
                        : S_ISDIR(info.st_mode) ? EISDIR
                                                : ESPIPE;
    if (refused != 0) {
        ::close(fd);
        errno = refused;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[1 << 14];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = errno;
            ::close(fd);
            errno = error;
            if (n < 0)
                return false;
            break;
        }
        text.append(buffer, n);
    }
    std::size_t stop = text.find('\x1A');
    if (stop != std::string::npos)
        text.resize(stop);
    std::size_t out = 0;
    for (std::size_t i = 0; i != text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[out++] = text[i];
    text.resize(out);
    return true;
}

SharedStr GetConfigKey(WeakStr file, const char* section, const char* key) {
    std::string text;
    if (!ReadTextFile(file, text))
        return SharedStr::Undefined();
    KeyPlace place = FindKey(SplitLines(text), section, key);
    if (place.keyLine == std::string_view::npos)
        return SharedStr::Undefined();
    return SharedStr(place.value);
}

int GetConfigKeyValue(WeakStr file, const char* section, const char* key, int defaultValue) {
    SharedStr value = GetConfigKey(file, section, key);
    if (!value.IsDefined())
        return defaultValue;
    const char* begin = value.begin();
    const char* end = value.end();
    int result = 0;
    std::from_chars_result read;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        unsigned bits = 0;
        read = std::from_chars(begin + 2, end, bits, 16);
        result = static_cast<int>(bits);
    } else
        read = std::from_chars(begin + (begin != end && *begin == '+'), end, result);
    return read.ec == std::errc() && read.ptr == end ? result : defaultValue;
}

const char* GetConfigKeyString(WeakStr file, const char* section, const char* key, const char* defaultValue) {
    if (!IsFileOrDirAccessible(file))
        return defaultValue;
    SharedStr value = GetConfigKey(file, section, key);
    t_ValueBuffer = value.IsDefined() ? std::string(value.view()) : std::string(defaultValue ? defaultValue : "");
    return t_ValueBuffer.c_str();
}

void SetConfigKeyString(WeakStr file, const char* section, const char* key, const char* value) {
    KEL_PRECONDITION(section && key && value);
    // a line end would let the value write lines of its own
    for (const char* text : {section, key, value})
        if (std::strpbrk(text, "\r\n"))
            throwErrorF("FileSystem", "SetConfigKeyString(%s): '%s' holds a line end", file, text);
    std::lock_guard guard(WriteLock());
    MakeDirsForFile(file);
    std::string text;
    if (!ReadTextFile(file, text) && errno != ENOENT)
        throwLastSystemError("SetConfigKeyString(%s)", file);
    std::vector<std::string_view> lines = SplitLines(text);
    KeyPlace place = FindKey(lines, section, key);
    std::string keyLine(key);
    keyLine += '=';
    keyLine += Quoted(value);
    std::string result;
    auto addLine = [&](std::string_view line) {
        result += line;
        result += '\n';
    };
    for (std::size_t i = 0; i != lines.size(); ++i) {
        if (i == place.keyLine) {
            addLine(keyLine);
            continue;
        }
        if (place.keyLine == std::string_view::npos && i == place.sectionEnd)
            addLine(keyLine);
        addLine(lines[i]);
    }
    if (place.keyLine == std::string_view::npos && place.sectionEnd == lines.size())
        addLine(keyLine);
    if (place.sectionEnd == std::string_view::npos) {
        if (!result.empty() && result != "\n" && result.substr(result.size() - 2) != "\n\n")
            result += '\n';
        std::string header(section);
        header.insert(header.begin(), '[');
        header.push_back(']');
        addLine(header);
        addLine(keyLine);
    }
    ReplaceFile(file, result, "SetConfigKeyString");
}

} // namespace kel
