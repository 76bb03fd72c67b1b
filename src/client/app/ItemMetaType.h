// Items travel through Qt signals and QVariants as opaque pointers: include this wherever a signal or a model
// carries a `const KEL_TreeItem*`.
#pragma once

#include "tree/api/Tree.h"

#include <QMetaType>

Q_DECLARE_OPAQUE_POINTER(const KEL_TreeItem*)
Q_DECLARE_METATYPE(const KEL_TreeItem*)
