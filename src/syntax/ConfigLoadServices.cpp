#include "syntax/ConfigLoadServices.h"

#include "core/errors/KelException.h"

namespace kel {

namespace {
ConfigLoadServices* s_Services = nullptr;
}

ConfigLoadServices& ConfigLoadServices::Get() {
    if (!s_Services)
        throwErrorD("ConfigLoad", "the data and calculation services of configuration loading are not installed");
    return *s_Services;
}

SafeFileWriterArray* ConfigLoadServices::CurrentWriters() {
    return s_Services ? s_Services->GetCurrentWriters() : nullptr;
}

ConfigLoadServices* ConfigLoadServices::Install(ConfigLoadServices* services) {
    ConfigLoadServices* previous = s_Services;
    s_Services = services;
    return previous;
}

} // namespace kel
