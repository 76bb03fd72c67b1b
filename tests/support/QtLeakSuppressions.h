// The leak checker of the sanitizer build reads these: fontconfig keeps caches that Qt's font database never
// frees, which says nothing about our code. Include this in exactly one source file of a test program.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
