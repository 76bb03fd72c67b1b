// What the loading of configurations asks of the data and calculation layers above the item tree: the session,
// data items, data-block calculators, the XML tree reader, the evaluation of expressions and the writing of a
// parameter's value. Loading reaches them through one installed implementation, so that the configuration
// reader does not depend on how those layers are built.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"
#include "tree/items/TreeItemFlags.h"

#include <cstdint>

namespace kel {

class SafeFileWriterArray;
class TreeItem;

class ConfigLoadServices {
public:
    virtual ~ConfigLoadServices() = default;

    /// Makes the session of a configuration (folder and name; empty for a text) and makes it current.
    virtual void CreateSession(WeakStr configFolder, WeakStr configName) = 0;
    /// The folder that accompanies the current session's configuration and holds its config.ini.
    virtual SharedStr GetConfigDir() = 0;
    virtual void SetConfigPointColFirst(bool colFirst) = 0;
    /// Opens the current session on the root (null for a configuration without item).
    virtual void OpenSession(TreeItem* root) = 0;
    /// Ends the current session; a load that gives no tree opens no cache for it.
    virtual void ReleaseSession() = 0;
    /// The safe-file writers of the current session's data store, through which uncommitted working versions are
    /// read; null when there is none.
    virtual SafeFileWriterArray* GetCurrentWriters() = 0;

    /// A data item below the parent; its units are resolved by name later.
    virtual TreeItem* CreateDataItem(TreeItem* parent, TokenID name, TokenID domainUnit, TokenID valuesUnit,
                                     ValueComposition composition) = 0;
    /// Gives the data item the calculator of a data block: the text from "[" to "]" and its number of values.
    virtual void SetDataBlock(TreeItem* dataItem, CharPtrRange blockText, std::uint32_t valueCount) = 0;
    /// Reads an XML configuration file below the context item (null: a new root); the item of its top element.
    virtual TreeItem* ReadXmlTree(WeakStr fullPath, TreeItem* context) = 0;

    /// The value of a string expression in the context of the item.
    virtual SharedStr EvaluateExpr(const TreeItem* context, WeakStr exprText) = 0;
    /// Whether the item is a data item over the Void domain.
    virtual bool IsParameter(const TreeItem* item) = 0;
    /// Converts the text by the parameter's value type and stores it, under a committed write lock of new primary
    /// data.
    virtual void SetParameterValue(TreeItem* parameter, WeakStr text) = 0;

    /// The installed services; raises "ConfigLoad" when none are installed.
    static ConfigLoadServices& Get();
    /// Installs the services and answers the ones that were installed before (null when none).
    static ConfigLoadServices* Install(ConfigLoadServices* services);
};

} // namespace kel
