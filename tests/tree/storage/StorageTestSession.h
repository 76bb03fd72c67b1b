// Test doubles of what the storage layer asks of the layers above it: a session, a property table for the storage
// properties, and a data item that holds one text value and one byte block per tile.
#pragma once

#include "core/streams/BinaryStream.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/storage/StorageProperties.h"
#include "tree/storage/StorageSession.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {

/// A data item for the tests: its first value is a text, its tiles are byte blocks.
class TestDataItem : public TreeItem {
public:
    std::string value;
    std::map<std::uint32_t, std::string> tiles;
    std::uint32_t nrTiles = 1;

    bool IsDataItem() const override { return true; }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass() {
        static TreeItemClass cls([]() -> PersistentObject* { return new TestDataItem; }, TreeItem::GetStaticClass(),
                                 TokenID("KelTestStoDataItem"));
        return &cls;
    }
    /// Gives the item a calculation rule, as the rule property will.
    void SetRule(const char* rule) { m_CalcRule = SharedStr(rule); }
};

/// A unit for the tests; its range is a byte block.
class TestUnit : public TreeItem {
public:
    std::string range;
    bool IsUnit() const override { return true; }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    static const Class* GetStaticClass() {
        static TreeItemClass cls([]() -> PersistentObject* { return new TestUnit; }, TreeItem::GetStaticClass(),
                                 TokenID("KelTestStoUnit"));
        return &cls;
    }
};

/// Data items and units cross the storage interfaces as opaque pointers here.
inline AbstrDataItem* AsData(TestDataItem* item) {
    return reinterpret_cast<AbstrDataItem*>(item);
}
inline AbstrUnit* AsUnit(TestUnit* unit) {
    return reinterpret_cast<AbstrUnit*>(unit);
}

/// The storage properties of each item, as texts.
class TestPropertyAccess : public StoragePropertyAccess {
public:
    TestPropertyAccess() : m_Previous(SetStoragePropertyAccess(this)) {}
    ~TestPropertyAccess() override { SetStoragePropertyAccess(m_Previous); }

    SharedStr Read(const TreeItem* item, TokenID property, bool) const override {
        auto found = values.find({item, property});
        return found == values.end() ? SharedStr() : found->second;
    }
    void Write(TreeItem* item, TokenID property, WeakStr value) const override { values[{item, property}] = value; }
    void Set(const TreeItem* item, const char* property, const char* value) {
        values[{item, TokenID(property)}] = SharedStr(value);
    }

    mutable std::map<std::pair<const TreeItem*, TokenID>, SharedStr> values;

private:
    StoragePropertyAccess* m_Previous;
};

/// A session whose configuration file lies in a given folder. Expressions ('=' texts) evaluate to the context
/// item's name followed by the rest of the text.
class TestStorageSession : public StorageSession {
public:
    TestStorageSession(std::string configFileFolder, std::string configDir)
        : fileFolder(std::move(configFileFolder)), configDir(std::move(configDir)),
          m_Previous(SetStorageSession(this)) {}
    ~TestStorageSession() override { SetStorageSession(m_Previous); }

    SharedStr GetConfigFileFolder() const override { return SharedStr(std::string_view(fileFolder)); }
    SharedStr GetConfigDir() const override { return SharedStr(std::string_view(configDir)); }
    SharedStr GetFirstValueText(const TreeItem* item) const override {
        return SharedStr(std::string_view(static_cast<const TestDataItem*>(item)->value));
    }
    SharedStr EvaluatePossibleStringExpr(const TreeItem* context, WeakStr text) const override {
        if (text.empty() || text.c_str()[0] != '=')
            return text;
        return SharedStr(context->GetName()) + (text.c_str() + 1);
    }
    std::uint32_t DetermineExternalChange(const char*, FileDateTime time) override {
        determined.push_back(time);
        return 77;
    }
    void RegisterExternalTS(const char*, FileDateTime time, std::uint32_t ts) override {
        registered.emplace_back(time, ts);
    }

    std::uint32_t GetNrTiles(const AbstrDataItem* item) const override { return Item(item)->nrTiles; }
    void LockTile(const AbstrDataItem*, std::uint32_t tile, bool lock) const override {
        std::string entry(1, lock ? '+' : '-');
        entry.append(std::to_string(tile));
        locks.push_back(entry);
    }
    void ReadTile(AbstrDataItem* item, std::uint32_t tile, BinaryInpStream& in) const override {
        std::string& bytes = const_cast<TestDataItem*>(Item(item))->tiles[tile];
        bytes.resize(in.Read<std::uint32_t>());
        in.ReadBytes(bytes.data(), bytes.size());
    }
    void WriteTile(const AbstrDataItem* item, std::uint32_t tile, BinaryOutStream& out) const override {
        const std::string& bytes = Item(item)->tiles.at(tile);
        out.Write(std::uint32_t(bytes.size()));
        out.WriteBytes(bytes.data(), bytes.size());
    }
    void LoadRange(const AbstrUnit* unit, BinaryInpStream& in) const override {
        std::string& range = const_cast<TestUnit*>(reinterpret_cast<const TestUnit*>(unit))->range;
        range.resize(in.Read<std::uint32_t>());
        in.ReadBytes(range.data(), range.size());
    }
    void StoreRange(const AbstrUnit* unit, BinaryOutStream& out) const override {
        const std::string& range = reinterpret_cast<const TestUnit*>(unit)->range;
        out.Write(std::uint32_t(range.size()));
        out.WriteBytes(range.data(), range.size());
    }
    AbstrUnit* CreateGridDomainUnit() const override {
        ++gridUnitsMade;
        return AsUnit(
            static_cast<TestUnit*>(TreeItem::CreateItemFromPath(nullptr, "KelTestGrid", TestUnit::GetStaticClass())));
    }
    const TreeItem* AsTreeItem(const AbstrDataItem* item) const override { return Item(item); }
    const TreeItem* AsTreeItem(const AbstrUnit* unit) const override { return reinterpret_cast<const TestUnit*>(unit); }
    bool HasDataBlockCalculator(const TreeItem*) const override { return dataBlocks; }
    void TakeOverDataBlock(TreeItem* item) const override { tookOver.push_back(item); }

    std::string fileFolder;
    std::string configDir;
    std::vector<FileDateTime> determined;
    std::vector<std::pair<FileDateTime, std::uint32_t>> registered;
    mutable std::vector<std::string> locks;
    mutable int gridUnitsMade = 0;
    mutable std::vector<TreeItem*> tookOver;
    bool dataBlocks = false;

private:
    static const TestDataItem* Item(const AbstrDataItem* item) { return reinterpret_cast<const TestDataItem*>(item); }
    StorageSession* m_Previous;
};

} // namespace kel::test
