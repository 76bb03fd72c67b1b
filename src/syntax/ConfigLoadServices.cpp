/*
 * Keeps one process-wide pointer to the installed services, which it never deletes, and offers a
 * strict lookup that raises without them and a lenient one that falls back to the current data
 * store.
 */
#include "syntax/ConfigLoadServices.h"

#include "core/errors/KelException.h"
#include "tree/cache/DataStoreManager.h"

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
    // Installed services have the last word: their null is returned as it is, without trying the
    // cache.
    if (s_Services)
        return s_Services->GetCurrentWriters();
    DataStoreManager* cache = DataStoreManager::Curr();
    return cache ? &cache->GetWriters() : nullptr;
}

ConfigLoadServices* ConfigLoadServices::Install(ConfigLoadServices* services) {
    ConfigLoadServices* previous = s_Services;
    s_Services = services;
    return previous;
}

} // namespace kel
