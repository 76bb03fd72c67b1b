#include "core/platform/ChildProcess.h"

#include "core/errors/KelException.h"
#include "core/platform/NativePath.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kel {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/// The program name: quoted as a whole, or up to the first blank; backslashes are plain characters.
const char* SplitProgram(const char* p, std::vector<std::string>& args) {
    std::string arg;
    if (*p == '"') {
        const char* close = std::strchr(p + 1, '"');
        const char* end = close ? close : p + std::strlen(p);
        arg.assign(p + 1, end);
        p = close ? close + 1 : end;
    }
    while (*p && !IsBlank(*p))
        arg += *p++;
    args.push_back(std::move(arg));
    return p;
}

} // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> args;
    const char* p = commandLine ? commandLine : "";
    while (IsBlank(*p))
        ++p;
    if (!*p)
        return args;
    p = SplitProgram(p, args);
    while (true) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            return args;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || !IsBlank(*p))) {
            if (*p == '\\') {
                std::size_t n = 0;
                while (p[n] == '\\')
                    ++n;
                if (p[n] != '"') {
                    arg.append(n, '\\');
                    p += n;
                    continue;
                }
                arg.append(n / 2, '\\');
                p += n;
                if (n % 2) {
                    arg += '"';
                    ++p;
                }
                continue;
            }
            if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            arg += *p++;
        }
        args.push_back(std::move(arg));
    }
}

int ExecuteChildProcess(const char* program, char* commandLine) {
    return ExecuteChildProcess(program, commandLine, nullptr);
}

int ExecuteChildProcess(const char* program, char* commandLine, const char* folder) {
    std::vector<std::string> args = SplitCommandLine(commandLine);
    std::string file = program && *program ? program : (args.empty() ? std::string() : args[0]);
    if (file.empty())
        throwSystemError(ENOENT, "ExecuteChildProcess(%s, %s) failed", program ? program : "",
                         commandLine ? commandLine : "");
    if (args.empty())
        args.push_back(file);
    if (file.find_first_of("/\\") != std::string::npos)
        file = std::string(ToNativePath(file.c_str()).view());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (folder && *folder)
        ::posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t child = 0;
    int error = ::posix_spawnp(&child, file.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error)
        throwSystemError(error, "ExecuteChildProcess(%s, %s) failed", program ? program : "",
                         commandLine ? commandLine : "");
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throwLastSystemError("ExecuteChildProcess(%s, %s) failed", program ? program : "",
                                 commandLine ? commandLine : "");
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace kel
