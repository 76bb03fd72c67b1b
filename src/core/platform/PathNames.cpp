/*
 * Splits, joins and converts path names purely as text; no function here checks whether a path
 * exists. Splitting and joining recognise only '/', so names with '\' have to pass through
 * ConvertDosFileName first. The functions that return a const char* point into the caller's own
 * string, which must outlive the result. Extension handling builds on the file name scan, and
 * joining on the test for absolute paths.
 */
#include "core/platform/PathNames.h"

#include "core/platform/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace kel {

SharedStr ConvertDosFileName(WeakStr path) {
    bool hasBackslash = path.find('\\') != path.end();
    if (!hasBackslash && !(path.ssize() >= 2 && path.begin()[0] == '/' && path.begin()[1] == '/'))
        return SharedStr(path);
    SharedStr result(path.begin(), path.end());
    result.MakeUnique();
    std::replace(result.data(), result.data() + result.ssize(), '\\', '/');
    if (result.ssize() >= 2 && result.begin()[0] == '/' && result.begin()[1] == '/')
        result = "file:" + WeakStr(result);
    return result;
}

SharedStr ConvertKelFileNameEx(WeakStr path) {
    return SharedStr(path);
}

bool HasDosDelimiters(const char* path) {
    return (path[0] == '/' && path[1] == '/') || std::strchr(path, '\\');
}

// "a/b/c" gives "a" with rest at "b/c"; without a slash, rest is the terminating zero, never null.
SharedStr splitPathBase(const char* path, const char** rest) {
    const char* slash = std::strchr(path, '/');
    if (!slash) {
        *rest = path + std::strlen(path);
        return SharedStr(path);
    }
    *rest = slash + 1;
    return SharedStr(path, slash);
}

const char* getFileName(const char* begin, const char* end) {
    for (const char* p = end; p != begin; --p)
        if (p[-1] == '/')
            return p;
    return begin;
}

const char* getFileName(const char* path) {
    return getFileName(path, path + std::strlen(path));
}

SharedStr splitFullPath(const char* path) {
    const char* name = getFileName(path);
    if (name == path)
        return SharedStr();
    if (name - 1 == path)
        return SharedStr("/"); // the root keeps its separator
    return SharedStr(path, name - 1);
}

const char* getFileNameExtension(const char* path) {
    const char* end = path + std::strlen(path);
    for (const char* p = end; p != path; --p) {
        char c = p[-1];
        // A dot in a folder name does not count: "a.b/c" has no extension.
        if (c == '/')
            break;
        if (c == '.')
            return p;
    }
    return end;
}

SharedStr getFileNameBase(const char* path) {
    const char* extension = getFileNameExtension(path);
    // "name" and "name." both have an empty extension; only the latter has a dot to cut. Testing
    // for the start first keeps extension[-1] inside an empty path.
    if (!*extension && (extension == path || extension[-1] != '.'))
        return SharedStr(path);
    return SharedStr(path, extension - 1);
}

SharedStr replaceFileExtension(const char* path, const char* extension) {
    return getFileNameBase(path) + "." + extension;
}

bool IsAbsolutePath(const char* path) {
    if (*path == '/')
        return true;
    const char* colon = std::strchr(path, ':');
    const char* slash = std::strchr(path, '/');
    // "c:/a" and "file:/a" count as absolute, "a/b:c" does not.
    return colon && (!slash || colon < slash);
}

SharedStr DelimitedConcat(const char* folder, const char* path) {
    if (!*folder || IsAbsolutePath(path))
        return SharedStr(path);
    const char* end = folder + std::strlen(folder);
    // Folder "/" shrinks to nothing here, and the separator added below restores it: "/" and "a"
    // give "/a".
    while (end != folder && end[-1] == '/')
        --end;
    if (!*path)
        return end == folder ? SharedStr("/") : SharedStr(folder, end);
    return SharedStr(folder, end) + "/" + path;
}

SharedStr MakeAbsolutePath(const char* path) {
    if (IsAbsolutePath(path))
        return SharedStr(path);
    return DelimitedConcat(GetCurrentDir().c_str(), path);
}

SharedStr MakeFileName(const char* path) {
    while (*path == '/')
        ++path;
    return SharedStr(path);
}

SharedStr MakeDataFileName(const char* path) {
    return MakeFileName(path) + ".keldata";
}

} // namespace kel
