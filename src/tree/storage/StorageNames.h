// Placeholders in storage names (%projDir%, %localDataDir%, %env:HOME%, ...) and the folders they stand for.
// AbstrStorageManager::Expand and GetFullStorageName are the entry points; this header adds what the item-tree
// side and the tests share.
#pragma once

#include "core/text/SharedStr.h"

#include <functional>
#include <vector>

namespace kel {

class TreeItem;

/// At most this many placeholders are replaced in one name; a placeholder that leads back to itself stops there.
inline constexpr unsigned c_MaxPlaceholderReplacements = 1000;

/// Answers the value of a placeholder that only an item knows (name without the '%' signs); false when the name
/// is none of those.
using ItemPlaceholderFunc = std::function<bool(CharPtrRange name, SharedStr& value)>;
/// Raises the unbalanced-delimiter error for the name as expanded so far.
using UnbalancedFunc = std::function<void(WeakStr name)>;

/// Replaces every placeholder of name: the item placeholders through itemValue (may be empty), the others from the
/// configuration folder configDir, its config.ini and the machine. Values are expanded in turn. An environment
/// variable that is not set gives the empty text; when unsetVariable is given, it receives the name of the first
/// such variable (and stays as it is when there is none).
SharedStr ExpandPlaceholders(SharedStr name, WeakStr configDir, const ItemPlaceholderFunc& itemValue,
                             const UnbalancedFunc& unbalanced, SharedStr* unsetVariable = nullptr);

/// The project folder of a configuration folder: config.ini's "projDir" (default ".."), a value that begins with
/// '.' taken relative to the folder that holds the configuration folder. The last answer is remembered for the
/// same resolved configuration folder until the next configuration is loaded.
SharedStr GetProjDir(WeakStr configDir);
/// Forgets the remembered project folder (the config.ini may have changed); every new session does so.
void ResetProjDirMemo();

/// The config.ini of the current configuration folder.
SharedStr GetConfigIniFileName();
/// The folder that accompanies the configuration files in which the item and its ancestors were declared.
SharedStr GetCaseDir(const TreeItem* item);

/// The settings of the model that the data folders read (%dataDir%, by default below %sourceDataProjDir%): the data
/// items ConfigSettings/dataDir and ConfigSettings/SourceDataProjDir below the item's root, where they are. What
/// expands those placeholders for the item follows their changes.
std::vector<const TreeItem*> FolderSettingItems(const TreeItem* item);
/// The latest time that one of those settings came or went below the item's root; 0 when none did.
unsigned FolderSettingsListChangeTS(const TreeItem* item);
/// Whether the item, below the parent, is one of those settings: a setting that comes or goes changes the folders.
bool IsFolderSetting(const TreeItem* parent, const TreeItem* item);

} // namespace kel
