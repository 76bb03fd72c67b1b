// The class record of the data objects of one value type lives with the data items.
#pragma once

#include "tree/data/DataItemClass.h"
