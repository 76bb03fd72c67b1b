// What the loading of configurations asks of the calculation cache, which is not part of the tree libraries yet:
// the working versions of files. Loading reaches them through one installed implementation.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <cstdint>

namespace kel {

class SafeFileWriterArray;

class ConfigLoadServices {
public:
    virtual ~ConfigLoadServices() = default;

    /// The safe-file writers of the current session's data store, through which uncommitted working versions are
    /// read; null when there is none.
    virtual SafeFileWriterArray* GetCurrentWriters() = 0;

    /// The installed services; raises "ConfigLoad" when none are installed.
    static ConfigLoadServices& Get();
    /// The writers of the installed services, else those of the current calculation cache; null without either.
    static SafeFileWriterArray* CurrentWriters();
    /// Installs the services and answers the ones that were installed before (null when none).
    static ConfigLoadServices* Install(ConfigLoadServices* services);
};

} // namespace kel
