// The expansion of placeholders that need no item, and the folders of a configuration.
#include "tree/storage/StorageNames.h"

#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "core/platform/IniFile.h"
#include "core/platform/Library.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageSession.h"

#include <mutex>
#include <string_view>

namespace kel {

namespace {

constexpr const char* c_DirectoriesSection = "directories";

// Placeholder names match in any case: %PROJDIR% and %projDir% are the same.
bool Is(CharPtrRange name, std::string_view key) {
    return CompareCaseInsensitive(name.begin(), name.size(), key.data(), key.size()) == 0;
}

// The text may itself hold placeholders, as the defaults passed by MachineValue do; it is returned
// unexpanded, and the loop in ExpandPlaceholders resolves them in later rounds.
SharedStr ReadIniKey(WeakStr configDir, const char* key, const char* defaultValue) {
    SharedStr iniFile = DelimitedConcat(configDir.c_str(), "config.ini");
    return SharedStr(GetConfigKeyString(iniFile, c_DirectoriesSection, key, defaultValue));
}

/// The value of a placeholder that every name may hold; false for an unknown one.
bool MachineValue(CharPtrRange name, WeakStr configDir, SharedStr& value, SharedStr* unsetVariable) {
    if (Is(name, "projDir"))
        value = GetProjDir(configDir);
    else if (Is(name, "projName"))
        value = SharedStr(getFileName(GetProjDir(configDir).c_str()));
    else if (Is(name, "projBase"))
        value = splitFullPath(GetProjDir(configDir).c_str());
    else if (Is(name, "localDataProjDir"))
        value = ConvertDosFileName(ReadIniKey(configDir, "LocalDataProjDir", "%LocalDataDir%/%projName%"));
    else if (Is(name, "calcCacheDir"))
        value = ConvertDosFileName(ReadIniKey(configDir, "CalcCacheDir", "%localDataProjDir%/CalcCache"));
    else if (Is(name, "exeDir"))
        value = GetExeDir();
    else if (Is(name, "programFiles32"))
        value = PlatformInfo::GetProgramFiles32();
    else if (Is(name, "localDataDir"))
        value = GetLocalDataDir();
    else if (Is(name, "sourceDataDir"))
        value = GetSourceDataDir();
    else if (Is(name, "configDir"))
        value = configDir;
    else if (Is(name, "tarkelversion"))
        value = SharedStr(GetVersionText());
    else if (Is(name, "osversion"))
        value = PlatformInfo::GetVersionStr();
    else if (Is(name, "username"))
        value = PlatformInfo::GetUserNameA();
    else if (Is(name, "computername"))
        value = PlatformInfo::GetComputerNameA();
    else if (name.size() > 4 && Is(CharPtrRange(name.begin(), name.begin() + 4), "env:")) {
        // The size test above demands at least one character after "env:", so a bare %env:% ends
        // as an unknown placeholder.
        SharedStr variable(name.begin() + 4, name.end());
        SharedStr text = PlatformInfo::GetEnv(variable.c_str());
        // An unset variable still counts as a known placeholder and gives empty text. Its name is
        // noted only while unsetVariable is empty, so the first one stays; a variable that is
        // defined but empty is not noted.
        value = text.IsDefined() ? ConvertDosFileName(text) : SharedStr();
        if (!text.IsDefined() && unsetVariable && unsetVariable->empty())
            *unsetVariable = variable;
    } else
        return false;
    return true;
}

// Holds one answer, for the configuration folder asked last. The lock guards the other fields, and
// result counts only while valid is set.
struct ProjDirMemo {
    std::mutex lock;
    SharedStr configKey;
    SharedStr result;
    bool valid = false;
};

ProjDirMemo& Memo() {
    static ProjDirMemo memo;
    return memo;
}

/// A value that begins with '.': its leading segments of dots climb from the folder that holds the configuration
/// folder, k dots k - 1 folders; the rest is joined to the folder reached.
SharedStr ResolveDottedProjDir(WeakStr configDir, WeakStr value) {
    // With configDir "/p/q/r/cfg" and value ".../data", the start is "/p/q/r"; three dots climb
    // two folders to "/p", and the result is "/p/data".
    SharedStr folder = splitFullPath(configDir.c_str());
    const char* rest = value.begin();
    const char* end = value.end();
    while (rest != end && *rest == '.') {
        const char* segmentEnd = rest;
        while (segmentEnd != end && *segmentEnd == '.')
            ++segmentEnd;
        // The break leaves rest at the start of this segment, so its dots are kept: "./.data"
        // climbs nothing and joins ".data".
        if (segmentEnd != end && *segmentEnd != '/')
            break; // a name that begins with dots is no climbing segment
        for (auto dots = segmentEnd - rest; dots > 1; --dots)
            folder = splitFullPath(folder.c_str());
        rest = segmentEnd;
        // Repeated separators are skipped too; otherwise the outer loop would stop at a '/' and
        // miss a climbing segment after it.
        while (rest != end && *rest == '/')
            ++rest;
    }
    return DelimitedConcat(folder.c_str(), SharedStr(rest, end).c_str());
}

} // namespace

SharedStr GetProjDir(WeakStr configDir) {
    // The resolved path is the key, so different spellings that resolve alike share one answer.
    SharedStr key = GetResolvedPath(configDir);
    ProjDirMemo& memo = Memo();
    {
        // The lock is released before config.ini is read, so threads that miss together may each
        // work out the answer; the last to finish is remembered.
        std::lock_guard guard(memo.lock);
        if (memo.valid && memo.configKey.view() == key.view())
            return memo.result;
    }
    SharedStr value = ConvertDosFileName(ReadIniKey(configDir, "projDir", ".."));
    // A value without a leading '.' is returned as configured, even when it is empty or relative.
    SharedStr result = !value.empty() && value.c_str()[0] == '.' ? ResolveDottedProjDir(configDir, value) : value;
    std::lock_guard guard(memo.lock);
    memo.configKey = key;
    memo.result = result;
    memo.valid = true;
    return result;
}

void ResetProjDirMemo() {
    ProjDirMemo& memo = Memo();
    std::lock_guard guard(memo.lock);
    memo.valid = false;
}

SharedStr ExpandPlaceholders(SharedStr name, WeakStr configDir, const ItemPlaceholderFunc& itemValue,
                             const UnbalancedFunc& unbalanced, SharedStr* unsetVariable) {
    // Positions are taken from the text itself: an empty string has no array of its own to point into.
    for (unsigned replacements = 0;; ++replacements) {
        // The search restarts at the front after each replacement, which is how placeholders
        // inside a value get expanded. The view points into name and must be taken anew each
        // round.
        std::string_view text = name.view();
        std::size_t first = text.find('%');
        if (first == std::string_view::npos)
            return name;
        std::size_t second = text.find('%', first + 1);
        if (second == std::string_view::npos) {
            // The callback may return without raising, as the one from Expand does without an
            // item; the general error below then ends the call.
            unbalanced(name);
            throwKelErrF("GetFullStorageName('%s'): unbalanced placeholder delimiters (%%).", name);
        }
        // Exactly c_MaxPlaceholderReplacements rounds may succeed; the error comes when another
        // placeholder is still found. A projDir of "%projDir%/x" in config.ini gets here, growing
        // by "/x" each round.
        if (replacements == c_MaxPlaceholderReplacements)
            throwKelErrF("GetFullStorageName('%s'): more than %u placeholders replaced; a placeholder leads back "
                         "to itself",
                         name, c_MaxPlaceholderReplacements);
        CharPtrRange placeholder(text.data() + first + 1, text.data() + second);
        // The item callback is asked first, so its answer wins over a machine value of the same
        // name.
        SharedStr value;
        if (!(itemValue && itemValue(placeholder, value)) &&
            !MachineValue(placeholder, configDir, value, unsetVariable))
            throwErrorD("Unknown placeholder", SharedStr(placeholder).c_str());
        std::string_view before = text.substr(0, first);
        std::string_view after = text.substr(second + 1);
        // A folder that ends in '/', the root above all, or an empty one between two separators, would otherwise
        // double the separator that follows the placeholder: "%projDir%/x.dbf" at the root is "/x.dbf".
        const std::string_view joint = value.empty() ? before : value.view();
        // If X is unset, "/a/%env:X%/b" becomes "/a/b", while "%env:X%/b" keeps its separator and
        // becomes "/b", since nothing precedes it.
        if (!joint.empty() && joint.back() == '/' && after.starts_with('/'))
            after.remove_prefix(1);
        // The new text is built in full before the assignment, which ends the life of the views
        // into the old one.
        name = SharedStr(before) + value + SharedStr(after);
    }
}

SharedStr GetConfigIniFileName() {
    return DelimitedConcat(GetConfigDir().c_str(), "config.ini");
}

// No item callback is given here, so placeholders that need an item, such as %caseDir%, raise the
// unknown placeholder error. Unset environment variables become empty text without notice to the
// caller.
SharedStr AbstrStorageManager::GetFullStorageName(const char* configDir, const char* storageName) {
    SharedStr folder = MakeAbsolutePath(configDir ? configDir : "");
    SharedStr name = ExpandPlaceholders(SharedStr(storageName ? storageName : ""), folder, {}, [](WeakStr expanded) {
        throwKelErrF("GetFullStorageName('%s'): unbalanced placeholder delimiters (%%).", expanded);
    });
    if (IsAbsolutePath(name.c_str()))
        return name;
    return DelimitedConcat(folder.c_str(), name.c_str());
}

} // namespace kel
