// The placeholders and folders that depend on the item a storage name is for.
#include "tree/storage/StorageNames.h"

#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageProperties.h"
#include "tree/storage/StorageSession.h"

#include <string_view>
#include <utility>

namespace kel {

namespace {

bool Is(CharPtrRange name, std::string_view key) {
    return CompareCaseInsensitive(name.begin(), name.size(), key.data(), key.size()) == 0;
}

/// The text of the first value of ConfigSettings/<name> below the root, or the default when the container, the item
/// or a data item of that name is missing.
SharedStr ConfigSetting(const char* name, const char* defaultValue) {
    StorageSession* session = GetStorageSession();
    const TreeItem* root = GetSessionRoot();
    if (!root || !session)
        return SharedStr(defaultValue);
    const TreeItem* settings = root->GetConstSubTreeItemByID(TokenID("ConfigSettings"));
    const TreeItem* item = settings ? settings->GetConstSubTreeItemByID(TokenID(name)) : nullptr;
    if (!item || !item->IsDataItem())
        return SharedStr(defaultValue);
    return ConvertDosFileName(session->GetFirstValueText(item));
}

bool ItemValue(const TreeItem* item, CharPtrRange name, SharedStr& value) {
    if (Is(name, "caseDir"))
        value = GetCaseDir(item);
    else if (Is(name, "storageBaseName")) {
        const TreeItem* holder = item->GetStorageParent(false);
        value = holder ? getFileNameBase(StorageNameOf(holder).c_str()) : SharedStr();
    } else if (Is(name, "currDir"))
        value = GetConfigFileFolder();
    else if (Is(name, "sourceDataProjDir"))
        value = ConvertDosFileName(ConfigSetting("SourceDataProjDir", "%SourceDataDir%/%projName%"));
    else if (Is(name, "dataDir"))
        value = ConvertDosFileName(ConfigSetting("dataDir", "%sourceDataProjDir%/data"));
    else
        return false;
    return true;
}

/// Puts the folders that accompany the configuration files of the item and its ancestors in front of a relative
/// path, innermost first, until it is absolute; metConfigStore tells whether any of them had one.
SharedStr PrefixConfigStores(const TreeItem* item, SharedStr path, bool& metConfigStore) {
    metConfigStore = false;
    for (; item && !IsAbsolutePath(path.c_str()); item = item->GetTreeParent()) {
        TokenID store = ConfigStoreOf(item);
        if (store.empty() || !store.IsDefined())
            continue;
        metConfigStore = true;
        path = DelimitedConcat(getFileNameBase(store.GetStr()).c_str(), path.c_str());
    }
    return path;
}

} // namespace

namespace {

const TreeItem* FolderSettingsOf(const TreeItem* item) {
    if (!item)
        return nullptr;
    const TreeItem* root = item;
    while (root->GetTreeParent())
        root = root->GetTreeParent();
    return root->GetConstSubTreeItemByID(TokenID("ConfigSettings"));
}

} // namespace

std::vector<const TreeItem*> FolderSettingItems(const TreeItem* item) {
    std::vector<const TreeItem*> found;
    const TreeItem* settings = FolderSettingsOf(item);
    if (!settings)
        return found;
    for (const char* key : {"dataDir", "SourceDataProjDir"})
        if (const TreeItem* setting = settings->GetConstSubTreeItemByID(TokenID(key)); setting && setting->IsDataItem())
            found.push_back(setting);
    return found;
}

unsigned FolderSettingsListChangeTS(const TreeItem* item) {
    const TreeItem* settings = FolderSettingsOf(item);
    return settings ? settings->GetStoredProps().GetLastChangeTS() : 0;
}

bool IsFolderSetting(const TreeItem* parent, const TreeItem* item) {
    static const TokenID settings("ConfigSettings"), dataDir("dataDir"), sourceDir("SourceDataProjDir");
    const TokenID name = item->GetID();
    return (name == dataDir || name == sourceDir) && parent->GetID() == settings && parent->GetTreeParent() &&
           !parent->GetTreeParent()->GetTreeParent();
}

SharedStr AbstrStorageManager::Expand(const TreeItem* item, SharedStr name, SharedStr* unsetVariable) {
    return ExpandPlaceholders(
        std::move(name), GetConfigDir(),
        [item](CharPtrRange placeholder, SharedStr& value) { return item && ItemValue(item, placeholder, value); },
        [item](WeakStr expanded) {
            if (item)
                item->throwItemErrorF("GetFullStorageName('%s'): unbalanced placeholder delimiters (%%).", expanded);
        },
        unsetVariable);
}

SharedStr AbstrStorageManager::GetFullStorageName(const TreeItem* item, const SharedStr& storageName,
                                                  SharedStr* unsetVariable) {
    SharedStr name = Expand(item, ConvertDosFileName(storageName), unsetVariable);
    if (!name.empty() && name.c_str()[0] == '!')
        return substr(name, 1);
    bool metConfigStore = false;
    name = PrefixConfigStores(item, name, metConfigStore);
    // A name still relative at the root belongs to the configuration file's folder; only a name that met no
    // configuration file is taken from the current folder.
    if (!IsAbsolutePath(name.c_str()))
        name = metConfigStore ? DelimitedConcat(GetConfigFileFolder().c_str(), name.c_str())
                              : MakeAbsolutePath(name.c_str());
    if (!name.empty() && name.c_str()[0] == ':')
        return substr(name, 1);
    return name;
}

SharedStr GetCaseDir(const TreeItem* item) {
    bool metConfigStore = false;
    SharedStr path = PrefixConfigStores(item, SharedStr(), metConfigStore);
    if (IsAbsolutePath(path.c_str()))
        return path;
    return DelimitedConcat(GetConfigFileFolder().c_str(), path.c_str());
}

} // namespace kel
