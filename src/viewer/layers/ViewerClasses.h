// The classes of the viewer's objects by name, as the class registry knows them.
#pragma once

#include "viewer/layers/LayerClass.h"

#include <string_view>

namespace kel {

/// The class of the viewer's objects of that name; null for a name that is not one of them. Every one of them
/// is in the class registry from the moment the library is loaded.
const VwrClass* GetViewerClass(std::string_view name);

} // namespace kel
