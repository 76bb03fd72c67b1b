/* Loading configurations into item trees, and the active pages and posted forms of a loaded model. */
#ifndef KEL_SYNTAX_API_CONFIGLOAD_H
#define KEL_SYNTAX_API_CONFIGLOAD_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"
#include "tree/api/Tree.h"

#include <stddef.h>

KEL_EXTERN_C_BEGIN

/* Reads the configuration file (absolute or relative to the current folder; '\' or '/' separators) into a new
   tree of a new session; the root, or null after an error. A file that holds no item definition is an error
   located at the place where one should begin. */
KEL_EXPORT KEL_TreeItem* KEL_CreateTreeFromConfiguration(const char* fileName);
/* The same for a configuration text, in a session of the current folder. */
KEL_EXPORT KEL_TreeItem* KEL_CreateTreeFromString(const char* configText);

/* The page file with each expression between the markers "<%" and "%>" replaced by its value in the context of
   the item; a new string that the caller releases, or null after an error. */
KEL_EXPORT KEL_IString* KEL_ProcessAKEL(const KEL_TreeItem* context, const char* fileName);
/* Sets the parameters below the context that the fields of posted form data name ("KELPOST=&name=value&...");
   false when the marker is missing or after an error. */
KEL_EXPORT bool KEL_ProcessPostData(KEL_TreeItem* context, const char* postData, size_t dataLength);

KEL_EXTERN_C_END

#endif
