// A storage kind for the tests: a manager over one file that records what the base asks of it.
#pragma once

#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageClass.h"

#include <string>
#include <vector>

namespace kel::test {

/// Every call of the kind's open and close operations, in order: "open r", "open w", "create", "close", "close
/// commit", "write tree".
class RecordingStorageManager : public AbstrStorageManager {
public:
    mutable std::vector<std::string> calls;

    bool ReadDataItem(const TreeItem*, AbstrDataItem*, std::uint32_t) override { return false; }
    void DoOpenStorage(const TreeItem*, bool forWrite) const override {
        calls.push_back(forWrite ? "open w" : "open r");
    }
    void DoCreateStorage(const TreeItem*) override { calls.push_back("create"); }
    void DoCloseStorage(bool commit) const override { calls.push_back(commit ? "close commit" : "close"); }
    void DoWriteTree(const TreeItem*) override { calls.push_back("write tree"); }

    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static PersistentObject* Create() { return new RecordingStorageManager; }
    static const Class* GetStaticClass() {
        static StorageClass cls(&Create, TokenID("KelTestRecStore"));
        return &cls;
    }
    using AbstrStorageManager::CloseStorage;
    using AbstrStorageManager::OpenForRead;
    using AbstrStorageManager::OpenForWrite;
};

/// A second kind, to show type conflicts.
class OtherStorageManager : public RecordingStorageManager {
public:
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass() {
        static StorageClass cls([]() -> PersistentObject* { return new OtherStorageManager; },
                                TokenID("KelTestOtherStore"));
        return &cls;
    }
};

/// Registers both kinds; the tests call it before they construct managers.
inline void RegisterTestKinds() {
    RecordingStorageManager::GetStaticClass();
    OtherStorageManager::GetStaticClass();
}

} // namespace kel::test
