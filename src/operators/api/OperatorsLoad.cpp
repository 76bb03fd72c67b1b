#include "operators/api/OperatorsLoad.h"

// The storage library, which this one is to bring in as well, does not exist yet; the load itself does the work.
void KEL_Opr_Load(void) {}
