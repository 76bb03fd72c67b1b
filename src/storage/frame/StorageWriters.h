// The safe file writers of the current calculation cache, through which every storage writes its files, so that
// a failed session leaves the previous files whole.
#pragma once

#include "tree/cache/DataStoreManager.h"

namespace kel {

inline SafeFileWriterArray* StorageWriters() {
    DataStoreManager* cache = DataStoreManager::Curr();
    return cache ? &cache->GetWriters() : nullptr;
}

} // namespace kel
