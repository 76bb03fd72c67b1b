// The error codes of storage kinds and the one message form in which they are raised.
#pragma once

#include <cstdint>

namespace kel {

class TreeItem;

/// What went wrong in a storage; each code has a fixed text.
enum ASM_STATE : std::uint32_t {
    ASM_NoError = 0,
    ASM_GenericError = 1,
    ASM_FileNotFound = 2,
    ASM_PathNotFound = 3,
    ASM_FileNotOpened = 4,
    ASM_FileExists = 5,
    ASM_LockViolation = 6,
    ASM_ShareViolation = 7,
    ASM_AccessDenied = 8,
    ASM_DataReadError = 9,
    ASM_MediumFull = 10,
    ASM_WriteFault = 11,
    ASM_InsufficientMemory = 12,
    ASM_InvalidObject = 13,
    ASM_UnknownStorageType = 14,
};

/// The fixed text of a code; "unknown error" for 0, 1 and every code outside the table.
const char* GetStorageErrorText(ASM_STATE state);

/// Raises "Storage Exception %s: %s" with the subject (a file, a storage type or the failed call) and the code's
/// text.
[[noreturn]] void throwStorageError(ASM_STATE state, const char* subject);

/// Raises the refusal of a storage on the root of a configuration, which holds none, with the storage's name.
[[noreturn]] void throwRootStorageError(const TreeItem& root, const char* storageName);

} // namespace kel
