/* The detail pages of items and their configuration text, written into a markup writer for the client. */
#ifndef KEL_TREE_API_ITEMPAGES_H
#define KEL_TREE_API_ITEMPAGES_H

#include "core/api/ApiBase.h"
#include "core/api/Xml.h"
#include "tree/api/Tree.h"

KEL_EXTERN_C_BEGIN

/* The item as configuration text in the writer's syntax. A password shows masked unless the writer writes to a
   file. */
KEL_EXPORT void KEL_TreeItem_XML_Dump(const KEL_TreeItem* item, KEL_XmlOutStream* writer);
/* The general page: what the item is, its state, units, calculation rule and storage; showAll adds the rows with
   empty values. False when work was suspended, or when the item failed while the page was written (its state row
   is then out of date), and the client should ask again; true otherwise, also after an error, which ends the page
   where it stands. */
KEL_EXPORT bool KEL_TreeItem_XML_DumpGeneral(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll);
/* The page of all properties, class by class; always true. */
KEL_EXPORT bool KEL_TreeItem_XML_DumpAllProps(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll);
/* The explore page: sub-items, the namespaces used and the parents; showAll adds hidden items. */
KEL_EXPORT void KEL_TreeItem_XML_DumpExplore(const KEL_TreeItem* item, KEL_XmlOutStream* writer, bool showAll);

KEL_EXTERN_C_END

#endif
