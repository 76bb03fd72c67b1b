/*
 * Loads outside libraries by name, finds procedures in them and calls them, keeps the list of
 * resource holders, and builds the text that identifies this build. A call such as RunDllProc1
 * goes through GetProcChecked and GetDllChecked to GetDll, which looks in one registry and, for a
 * new name, lets LoadLibrary try the candidate file names in turn. Handles stay in that registry
 * until it is destroyed, so callers borrow them. The registry and the holder list are
 * function-local statics changed without a lock, so their users must not overlap on several
 * threads.
 */
#include "core/platform/Library.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"
#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kel {

bool g_IsTerminating = false;

// The parts give 6 + 54 / 1000.0 = 6.054. The same number is written out again in GetVersionNumber
// and GetVersionText, which this check does not read, so a new version has to be entered there
// too.
static_assert(c_VersionMajor + c_VersionMinor / 1000.0 == 6.054, "the version number and its parts must agree");

double GetVersionNumber() {
    return 6.054;
}

const char* GetVersionText() {
    return "Tarkel 6.054 [Apr 16 2012, Basalt Edition]";
}

namespace {

std::string LibrariesIdentity() {
    std::string identity = GetVersionText();
    Dl_info self{};
    // The address of a function of this library leads to the file it was loaded from. When that
    // cannot be found, the identity is the version text alone.
    if (!::dladdr(reinterpret_cast<void*>(&GetVersionNumber), &self) || !self.dli_fname)
        return identity;
    const std::string path = self.dli_fname;
    // Without a '/' in the path, rfind gives npos, and npos + 1 wraps to 0: the folder is then
    // empty and the pattern relative.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::vector<std::string> names;
    for (FindFileBlock entry(SharedStr(folder + "libKel*.so")); entry.IsValid(); entry.Next())
        if (!entry.IsDirectory())
            names.emplace_back(entry.GetCurrFileName());
    // The order in which a folder lists its files is not fixed; without the sort, the same files
    // could yield different identities in two processes.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const SharedStr file(folder + name);
        FileDateTime stamp = 0;
        GetFileOrDirChangeStamp(file, stamp);
        identity += ";" + name + " " + std::to_string(GetFileSize(file)) + " " + std::to_string(stamp);
    }
    return identity;
}

std::string& BuildIdentityInPlace() {
    static std::string identity;
    return identity;
}

} // namespace

std::string GetBuildIdentity() {
    // Worked out at the first call, even when another identity is in place, and kept: library
    // files replaced later do not change it in this process.
    static const std::string own = LibrariesIdentity();
    const std::string& inPlace = BuildIdentityInPlace();
    return inPlace.empty() ? own : inPlace;
}

void SetBuildIdentity(std::string identity) {
    BuildIdentityInPlace() = std::move(identity);
}

namespace {

/// The folder of the running program's file, with a trailing '/'.
const std::string& RunningProgramFolder() {
    static const std::string folder = [] {
        std::string path(4096, '\0');
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0)
            return std::string();
        // readlink writes no terminating zero and answers the length, so the string is cut to it.
        // "/opt/k/app" then gives the folder "/opt/k/".
        path.resize(static_cast<std::size_t>(n));
        return path.substr(0, path.rfind('/') + 1);
    }();
    return folder;
}

/// The program folder that the application recorded, as the system names it and with a trailing '/'; the
/// running program's folder when none was recorded (or the recorded one cannot exist here).
std::string ProgramFolder() {
    // Read anew at each load, so a folder recorded later counts for the libraries requested after
    // that.
    SharedStr recorded = GetExeDir();
    SharedStr native = recorded.empty() ? SharedStr() : ToNativePath(recorded);
    if (native.empty())
        return RunningProgramFolder();
    std::string folder(native.view());
    if (folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// Ignores case for ASCII letters, whatever the locale: "Geo.DLL" matches. The bare name ".dll"
// does not, as nothing would be left for the base name.
bool EndsWithDll(std::string_view name) {
    constexpr std::string_view ext = ".dll";
    if (name.size() <= ext.size())
        return false;
    auto tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

void* LoadLibrary(const char* name) {
    // RTLD_NOW makes a file with unresolved symbols fail here, where the next candidate can still
    // be tried, instead of at a later call. RTLD_LOCAL keeps its symbols from resolving those of
    // libraries loaded afterwards.
    for (const auto& file : LibraryFileCandidates(name, ProgramFolder()))
        if (void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
    return nullptr;
}

/// Library names are keyed as written, compared exactly: two files that differ in case are two libraries here.
using DllRegistry = std::map<std::string, std::unique_ptr<DllHandle>, std::less<>>;

DllRegistry& GetRegistry() {
    // Destroyed at unload, which closes the libraries; the debug stream it may report to outlives it.
    static DllRegistry registry;
    return registry;
}

} // namespace

std::vector<std::string> LibraryFileCandidates(std::string_view name, std::string_view programFolder) {
    std::vector<std::string> names{std::string(name)};
    if (EndsWithDll(name)) {
        auto slash = name.rfind('/');
        std::string_view folder = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
        // The 4 is the length of ".dll". The folder is split off first so that "lib" lands before
        // the file name: "x/geo.dll" gives "x/geo.so" and "x/libgeo.so".
        std::string_view base = name.substr(folder.size(), name.size() - folder.size() - 4);
        names.push_back(std::string(folder) + std::string(base) + ".so");
        names.push_back(std::string(folder) + "lib" + std::string(base) + ".so");
    }
    std::vector<std::string> files;
    for (const auto& file : names) {
        // For "geo.dll" and the folder "/p/" the order is /p/geo.dll, geo.dll, /p/geo.so, geo.so,
        // /p/libgeo.so, libgeo.so. The entries without a folder leave the search to dlopen.
        if (file.find('/') == std::string::npos && !programFolder.empty())
            files.push_back(std::string(programFolder) + file);
        files.push_back(file);
    }
    return files;
}

DllHandle::~DllHandle() {
    if (!m_Module)
        return;
    try {
        // "CloseAll" has to run while the module is still mapped, hence before dlclose. An
        // exception must not leave a destructor, so it ends in the catch below.
        ExportFrame([this] {
            using CloseAllFunc = void (*)();
            if (auto closeAll = reinterpret_cast<CloseAllFunc>(GetProc("CloseAll")))
                closeAll();
        });
    } catch (...) {
        // Reported by the frame; unloading goes on.
    }
    ::dlclose(m_Module);
}

void* DllHandle::GetProc(const char* procName) {
    if (!m_Module)
        return nullptr;
    auto found = m_Procs.find(std::string_view(procName));
    if (found != m_Procs.end())
        return found->second;
    void* address = ::dlsym(m_Module, procName);
    // A null address is stored as well, so a missing procedure is not searched for again.
    m_Procs.emplace(procName, address);
    return address;
}

DllHandle* GetDll(const char* name) {
    auto& registry = GetRegistry();
    auto found = registry.find(std::string_view(name));
    // A failed load is entered too, as a handle with a null module. Later requests for that name
    // get the same handle without another attempt, and the answer itself is never null.
    if (found == registry.end())
        found = registry.emplace(name, std::make_unique<DllHandle>(LoadLibrary(name))).first;
    return found->second.get();
}

DllHandle* GetDllChecked(const char* name) {
    DllHandle* dll = GetDll(name);
    if (!dll->IsLoaded())
        throwErrorF("DllLoad", "Cannot load dll [%s]", name);
    return dll;
}

void* GetProcChecked(const char* dllName, const char* procName) {
    void* address = GetDllChecked(dllName)->GetProc(procName);
    if (!address)
        throwErrorF("DllLoad", "Cannot find proc [%s] in dll [%s]", procName, dllName);
    return address;
}

// The procedures are plain functions of the outside library: text arguments, an unsigned 32-bit answer. They may
// call our exported functions in turn, and a failure of such a call fails the procedure once it has returned.

unsigned RunDllProc0(const char* dllName, const char* procName) {
    // Set up before the lookup, so that a failure to load the library or find the procedure also
    // has this context.
    CDebugContextHandle call(dllName, procName, false);
    using Proc = unsigned (*)();
    auto proc = reinterpret_cast<Proc>(GetProcChecked(dllName, procName));
    return CallClient([&] { return proc(); });
}

unsigned RunDllProc1(const char* dllName, const char* procName, const char* text1) {
    CDebugContextHandle call(dllName, procName, false);
    CDebugContextHandle arg1("arg1", text1, false);
    using Proc = unsigned (*)(const char*);
    // Nothing checks the cast: the procedure must really take one text and return an unsigned
    // 32-bit number.
    auto proc = reinterpret_cast<Proc>(GetProcChecked(dllName, procName));
    return CallClient([&] { return proc(text1); });
}

unsigned RunDllProc2(const char* dllName, const char* procName, const char* text1, const char* text2) {
    CDebugContextHandle call(dllName, procName, false);
    CDebugContextHandle arg1("arg1", text1, false);
    CDebugContextHandle arg2("arg2", text2, false);
    using Proc = unsigned (*)(const char*, const char*);
    auto proc = reinterpret_cast<Proc>(GetProcChecked(dllName, procName));
    return CallClient([&] { return proc(text1, text2); });
}

unsigned RunDllProc3(const char* dllName, const char* procName, const char* text1, const char* text2,
                     const char* text3) {
    CDebugContextHandle call(dllName, procName, false);
    CDebugContextHandle arg1("arg1", text1, false);
    CDebugContextHandle arg2("arg2", text2, false);
    CDebugContextHandle arg3("arg3", text3, false);
    using Proc = unsigned (*)(const char*, const char*, const char*);
    auto proc = reinterpret_cast<Proc>(GetProcChecked(dllName, procName));
    return CallClient([&] { return proc(text1, text2, text3); });
}

// ---- resource holders

namespace {

struct ResourceHolder {
    // Callback and handle both count, so one callback registered with two handles makes two
    // holders.
    ReduceResourcesFunc func;
    void* clientHandle;
    bool operator==(const ResourceHolder&) const = default;
};

/// Exists from the first registration until the last pair is released; used on the main thread.
std::unique_ptr<std::vector<ResourceHolder>>& GetHolders() {
    static std::unique_ptr<std::vector<ResourceHolder>> holders;
    return holders;
}

} // namespace

void RegisterReduceResourcesFunc(ReduceResourcesFunc callback, void* clientHandle) {
    auto& holders = GetHolders();
    if (!holders)
        holders = std::make_unique<std::vector<ResourceHolder>>();
    // Equal pairs are not merged: a pair registered twice is asked twice, and one release removes
    // both.
    holders->push_back({callback, clientHandle});
}

void ReleaseReduceResourcesFunc(ReduceResourcesFunc callback, void* clientHandle) {
    auto& holders = GetHolders();
    if (!holders)
        throwCheckFailed(__FILE__, __LINE__, "g_ReduceResources");
    // A pair that is not in the list is passed over silently as long as other holders exist.
    std::erase(*holders, ResourceHolder{callback, clientHandle});
    // Dropping the empty list makes a further release raise, and lets ReduceResources answer true
    // at once.
    if (holders->empty())
        holders.reset();
}

bool ReduceResources() {
    auto& holders = GetHolders();
    if (!holders)
        return true;
    bool all = true;
    // A copy, so that a holder may release itself while it is asked.
    std::vector<ResourceHolder> asked = *holders;
    // A holder released by an earlier one during this round is still asked, so its client handle
    // must stay valid until the round ends.
    for (const auto& holder : asked)
        if (!NotifyClient([&] { return holder.func(holder.clientHandle); }))
            all = false;
    // A refusal is reported as a trace and raises nothing here; the caller decides from the answer
    // whether to go on.
    if (!all)
        reportD(SeverityTypeID::ST_MajorTrace,
                "Not all resource holders were able to return the requested resources.\nThis may cause problems "
                "during the execution of the external module.");
    return all;
}

} // namespace kel
