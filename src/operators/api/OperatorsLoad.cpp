#include "operators/api/OperatorsLoad.h"

#include "storage/api/StoreLoad.h"

// The load itself does the work; calling into the storage library ties it in, so that the calculation cache finds
// its storage kind wherever the operators are loaded.
void KEL_Opr_Load(void) {
    KEL_Sto_Load();
}
