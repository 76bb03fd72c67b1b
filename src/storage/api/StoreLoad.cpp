#include "storage/api/StoreLoad.h"

// The load itself does the work: the storage kinds register while the library's statics are made.
void KEL_Sto_Load(void) {}
