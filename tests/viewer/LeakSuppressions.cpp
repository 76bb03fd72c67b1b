#include "support/QtLeakSuppressions.h"
