#include "core/platform/Settings.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "core/platform/IniFile.h"

#include <algorithm>
#include <charconv>

namespace kel {

namespace {

struct RegDWordDef {
    const char* name;
    std::uint32_t defaultValue;
    std::uint32_t least; ///< the range that the program's options take
    std::uint32_t most;
};
// Below 10 percent a machine is hardly ever, so that every new file view would wait its whole course.
constexpr RegDWordDef c_RegDWords[] = {{"MemoryFlushThreshold", 90, 10, 100}};
static_assert(std::size(c_RegDWords) == unsigned(RegDWordID::Count));

bool ParseUnsigned(WeakStr text, std::uint32_t& value) {
    const char* begin = text.begin();
    const char* end = text.end();
    int base = 10;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    auto [stop, error] = std::from_chars(begin, end, value, base);
    return begin != end && error == std::errc() && stop == end;
}

/// The stored value within the setting's range: a value outside, which the program's options would refuse, is
/// taken as the nearest bound, with a warning. A value that a host passes in is its own choice and is kept as given.
std::uint32_t WithinRange(const RegDWordDef& def, std::uint32_t value, WeakStr origin) {
    const std::uint32_t taken = std::clamp(value, def.least, def.most);
    if (taken != value)
        reportF(SeverityTypeID::ST_Warning, "The setting %s %s is %u, outside %u to %u: %u is taken", def.name, origin,
                value, def.least, def.most, taken);
    return taken;
}

} // namespace

SettingsFile::SettingsFile(SharedStr fileName, std::atomic<std::uint32_t>* publishedFlags)
    : m_FileName(std::move(fileName)), m_PublishedFlags(publishedFlags) {
    for (unsigned i = 0; i != unsigned(RegDWordID::Count); ++i)
        m_DWords[i] = c_RegDWords[i].defaultValue;
}

std::optional<std::uint32_t> SettingsFile::ReadNumber(const char* name) const {
    SharedStr text = GetString(name);
    if (!text.IsDefined())
        return std::nullopt;
    std::uint32_t value = 0;
    if (ParseUnsigned(text, value))
        return value;
    reportF(SeverityTypeID::ST_Warning, "The setting %s in %s is no number: '%s'", name, m_FileName, text);
    return std::nullopt;
}

std::uint32_t SettingsFile::GetStatusFlags() {
    if (!m_StatusFlagsKnown.load(std::memory_order_acquire)) {
        std::lock_guard guard(m_LoadLock);
        if (!m_StatusFlagsKnown.load(std::memory_order_relaxed)) {
            // a missing or unreadable word gives the default without the loaded mark, but is not read again
            std::optional<std::uint32_t> stored = ReadNumber("StatusFlags");
            StoreStatusFlags(stored ? *stored | c_StatusFlagsLoaded : c_DefaultStatusFlags);
        }
    }
    return m_StatusFlags.load(std::memory_order_relaxed);
}

void SettingsFile::SetStatusFlags(std::uint32_t flags) {
    std::lock_guard guard(m_LoadLock);
    StoreStatusFlags(flags | c_StatusFlagsLoaded);
}

// Called under the load lock, so that the published word follows the kept one in the same order.
void SettingsFile::StoreStatusFlags(std::uint32_t flags) {
    m_StatusFlags.store(flags, std::memory_order_relaxed);
    m_StatusFlagsKnown.store(true, std::memory_order_release);
    if (m_PublishedFlags)
        m_PublishedFlags->store(flags, std::memory_order_relaxed);
}

std::uint32_t SettingsFile::GetDWord(unsigned index) {
    KEL_PRECONDITION(index < unsigned(RegDWordID::Count));
    if (!m_DWordsKnown[index].load(std::memory_order_acquire)) {
        std::lock_guard guard(m_LoadLock);
        if (!m_DWordsKnown[index].load(std::memory_order_relaxed)) {
            const RegDWordDef& def = c_RegDWords[index];
            const std::optional<std::uint32_t> stored = ReadNumber(def.name);
            m_DWords[index].store(stored ? WithinRange(def, *stored, SharedStr("in ") + m_FileName) : def.defaultValue);
            m_DWordsKnown[index].store(true, std::memory_order_release);
        }
    }
    return m_DWords[index].load(std::memory_order_relaxed);
}

void SettingsFile::SetDWord(unsigned index, std::uint32_t value) {
    KEL_PRECONDITION(index < unsigned(RegDWordID::Count));
    std::lock_guard guard(m_LoadLock);
    m_DWords[index].store(value);
    m_DWordsKnown[index].store(true, std::memory_order_release);
}

SharedStr SettingsFile::GetString(const char* name) const {
    return GetConfigKey(m_FileName, c_SettingsSection, name);
}

SharedStr GetSettingsFileName() {
    return GetXdgDir("XDG_CONFIG_HOME", ".config") + "/Tarkel/settings.ini";
}

SettingsFile& ProcessSettings() {
    // never destroyed: used at exit too
    static SettingsFile* settings = new SettingsFile(GetSettingsFileName(), &detail::g_RegStatusFlags);
    return *settings;
}

constinit std::atomic<std::uint32_t> detail::g_RegStatusFlags = 0;

std::uint32_t detail::LoadRegStatusFlags() {
    return ProcessSettings().GetStatusFlags();
}

} // namespace kel
