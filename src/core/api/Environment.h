/* The program folder, the data folders and the user's settings. */
#ifndef KEL_API_ENVIRONMENT_H
#define KEL_API_ENVIRONMENT_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* Records the program folder, registers its font and makes the calling thread the main thread. */
KEL_EXPORT void KEL_Appl_SetExeDir(const char* folder);
/* Whether the data folder has been asked for; after that a changed setting takes effect only after a restart. */
KEL_EXPORT bool KEL_Appl_LocalDataDirWasUsed(void);
KEL_EXPORT bool KEL_Appl_SourceDataDirWasUsed(void);
/* Creates the missing folders above a file. */
KEL_EXPORT void KEL_MakeDirsForFile(const char* path);

/* The settings word; the settings file is not read for it afterwards. */
KEL_EXPORT void KEL_Appl_SetRegStatusFlags(uint32_t flags);
/* Numeric settings by index: 0 is "MemoryFlushThreshold", in percent of physical memory (default 90). */
KEL_EXPORT uint32_t COR_GetRegDWord(uint32_t index);
KEL_EXPORT void COR_SetRegDWord(uint32_t index, uint32_t value);

KEL_EXTERN_C_END

#endif
