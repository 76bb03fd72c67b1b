#include "spatial/api/SpatialLoad.h"

#include "operators/api/OperatorsLoad.h"

// The load itself does the work; calling into the operator library ties it in as well.
void KEL_Spa_Load(void) {
    KEL_Opr_Load();
}
