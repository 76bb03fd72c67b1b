// The user's settings: an INI file of our own, $XDG_CONFIG_HOME/Tarkel/settings.ini (by default below
// ~/.config), section "Settings". Each setting is read once per process; a missing setting or file is no error and
// gives the default. A value passed in by the client replaces the kept value and is not read any more.
#pragma once

#include "core/text/SharedStr.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace kel {

inline constexpr const char* c_SettingsSection = "Settings";
inline constexpr std::uint32_t c_DefaultStatusFlags = 134;
inline constexpr std::uint32_t c_StatusFlagsLoaded = 0x80000000;

/// The indices of the numeric settings.
enum class RegDWordID : unsigned { MemoryFlushThreshold = 0, Count };

/// The settings kept from one settings file.
class SettingsFile {
public:
    /// A published word, when given, gets every value that the status flags take, for readers without a call.
    explicit SettingsFile(SharedStr fileName, std::atomic<std::uint32_t>* publishedFlags = nullptr);

    /// The settings word: the stored "StatusFlags" with the loaded mark 0x80000000, or 134 without the mark when
    /// the setting is missing or unreadable.
    std::uint32_t GetStatusFlags();
    /// Keeps flags with the loaded mark; the file is not read for it any more.
    void SetStatusFlags(std::uint32_t flags);
    /// A numeric setting by index; "MemoryFlushThreshold" (index 0) defaults to 90.
    std::uint32_t GetDWord(unsigned index);
    void SetDWord(unsigned index, std::uint32_t value);
    /// A text setting, read from the file at every call; the undefined string when it is missing.
    SharedStr GetString(const char* name) const;
    WeakStr FileName() const { return m_FileName; }

private:
    /// The stored number; nothing when it is missing or no number (which is reported as a warning).
    std::optional<std::uint32_t> ReadNumber(const char* name) const;
    void StoreStatusFlags(std::uint32_t flags);

    SharedStr m_FileName;
    std::atomic<std::uint32_t>* m_PublishedFlags;
    std::mutex m_LoadLock;
    std::atomic<std::uint32_t> m_StatusFlags = 0;
    std::atomic<bool> m_StatusFlagsKnown = false;
    std::atomic<std::uint32_t> m_DWords[unsigned(RegDWordID::Count)];
    std::atomic<bool> m_DWordsKnown[unsigned(RegDWordID::Count)] = {};
};

/// The settings file of the user, by the rule above.
SharedStr GetSettingsFileName();
/// The process's settings, made on first use.
SettingsFile& ProcessSettings();

namespace detail {
/// The process's status flags as the settings last gave them; zero until they are first asked for, as any known
/// word is non-zero (it has the loaded mark, or is the default).
extern constinit std::atomic<std::uint32_t> g_RegStatusFlags;
/// Loads the process's status flags on first demand.
std::uint32_t LoadRegStatusFlags();
} // namespace detail

/// Asked for on every step of a calculation: one read of a word once the settings are known.
inline std::uint32_t GetRegStatusFlags() {
    std::uint32_t flags = detail::g_RegStatusFlags.load(std::memory_order_relaxed);
    return flags ? flags : detail::LoadRegStatusFlags();
}
/// Bit 0x100: tile loops of the data-array, operator and spatial libraries may run in parallel.
inline bool IsMultiThreaded() {
    return GetRegStatusFlags() & 0x100;
}
/// Bit 0x200, asked by the item-tree library.
inline bool IsMultiThreaded2() {
    return GetRegStatusFlags() & 0x200;
}

} // namespace kel
