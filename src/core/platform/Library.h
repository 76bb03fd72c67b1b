// Outside libraries loaded by name, with a cache of their procedures; the resource holders that are asked to give
// back what they hold before an outside module runs; the version of this library.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
/// A resource holder's callback: gives back what the holder can, and answers whether it could.
typedef bool (*ReduceResourcesFunc)(void* clientHandle);
}

namespace kel {

/// The version of this library, 6.054, as major number and minor number of three digits. Binary streams that
/// the library writes carry it as the version of their writer.
inline constexpr unsigned c_VersionMajor = 6;
inline constexpr unsigned c_VersionMinor = 54;

/// The version as one number (6.054) and as the text that names the running software.
double GetVersionNumber();
const char* GetVersionText();

/// What tells this build of the libraries from another, also of the same version: the version text and the name,
/// size and change stamp of each of the libraries ("libKel*.so") in the folder of this one, worked out once per
/// process. Files that outlive a build, such as the calculation cache, compare it to find results that another
/// build made.
std::string GetBuildIdentity();
/// Puts another identity in place of the libraries' own, as if another build ran; the empty text gives back the
/// libraries' own. For tests.
void SetBuildIdentity(std::string identity);

/// One outside library, loaded at most once while the process runs, and the procedures asked of it.
class DllHandle {
public:
    explicit DllHandle(void* module) : m_Module(module) {}
    /// Calls the library's "CloseAll" when it has one, then unloads it.
    ~DllHandle();
    DllHandle(const DllHandle&) = delete;
    DllHandle& operator=(const DllHandle&) = delete;

    bool IsLoaded() const { return m_Module != nullptr; }
    /// The procedure's address, or null; the library is asked once per name.
    void* GetProc(const char* procName);

private:
    void* m_Module;
    std::map<std::string, void*, std::less<>> m_Procs;
};

/// The file names tried, in order, for a library name: the name as given and, for "x.dll", "x.so" and
/// "libx.so"; each in the program folder first when the name holds no folder.
std::vector<std::string> LibraryFileCandidates(std::string_view name, std::string_view programFolder);

/// The registry's entry for the name; the first request loads the library, and its outcome is kept.
DllHandle* GetDll(const char* name);
/// As GetDll; raises "DllLoad" "Cannot load dll [%s]" when the library is not loaded.
DllHandle* GetDllChecked(const char* name);
/// Raises "DllLoad" "Cannot load dll [%s]" or "Cannot find proc [%s] in dll [%s]".
void* GetProcChecked(const char* dllName, const char* procName);

/// Call a procedure of an outside library with no to three text arguments; the library, the procedure and each
/// argument describe the call in the context of an error.
unsigned RunDllProc0(const char* dllName, const char* procName);
unsigned RunDllProc1(const char* dllName, const char* procName, const char* text1);
unsigned RunDllProc2(const char* dllName, const char* procName, const char* text1, const char* text2);
unsigned RunDllProc3(const char* dllName, const char* procName, const char* text1, const char* text2,
                     const char* text3);

void RegisterReduceResourcesFunc(ReduceResourcesFunc callback, void* clientHandle);
/// Removes every equal pair; raises "Check Failed" when no holder is registered.
void ReleaseReduceResourcesFunc(ReduceResourcesFunc callback, void* clientHandle);
/// Asks every holder, in registration order, even after a refusal; answers whether all of them could.
bool ReduceResources();

/// Set by the client when it closes; the item tree reads it during shut-down.
extern bool g_IsTerminating;

} // namespace kel
