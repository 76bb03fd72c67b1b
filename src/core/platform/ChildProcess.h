// Child processes, started without a shell.
#pragma once

#include <string>
#include <vector>

namespace kel {

/// Splits a command line into arguments by the rules of the Windows C runtime, which the command lines of the
/// system's scripts follow: blanks separate arguments except inside double quotes; 2n backslashes before a quote
/// give n backslashes and the quote opens or closes, 2n+1 give n backslashes and a literal quote; other
/// backslashes stand as they are; inside quotes a doubled quote gives one quote. The first argument, the program,
/// ends at the first blank or is quoted as a whole, and takes its backslashes as they are.
std::vector<std::string> SplitCommandLine(const char* commandLine);

/// Starts program (or, when it is null or empty, the first argument of commandLine) with the arguments of
/// commandLine, in the caller's environment and folder, found along PATH when it names no folder; waits until it
/// ends and answers its exit code, or 128 plus the number of the signal that ended it. The system error
/// "ExecuteChildProcess(%s, %s) failed" when it cannot be started.
int ExecuteChildProcess(const char* program, char* commandLine);
/// The same with the child in the given folder (the caller's when it is null or empty); the caller's own
/// current folder does not change. A folder that cannot be entered fails the start.
int ExecuteChildProcess(const char* program, char* commandLine, const char* folder);

} // namespace kel
