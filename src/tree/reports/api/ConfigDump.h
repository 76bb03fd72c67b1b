/* Saving an item of the tree as configuration text. */
#ifndef KEL_TREE_API_CONFIGDUMP_H
#define KEL_TREE_API_CONFIGDUMP_H

#include "core/api/ApiBase.h"
#include "tree/api/Tree.h"

KEL_EXTERN_C_BEGIN

/* Saves the item and its sub-tree to the file: a configuration script (".kel"), XML (".xml") or HTML (".html"),
   the extension in any letter case. A relative name is placed in the folder of the configuration file that
   declares the item's parent. True when every file was written; false, with the error reported, when none was
   replaced. */
KEL_EXPORT bool KEL_TreeItem_Dump(const KEL_TreeItem* item, const char* fileName);

/* True when the item stands in for a configuration file of its own that did not load when the configuration was
   read: it holds nothing of that file, and a dump leaves the file as it stands. */
KEL_EXPORT bool KEL_TreeItem_IsUnloadedConfigFile(const KEL_TreeItem* item);

KEL_EXTERN_C_END

#endif
