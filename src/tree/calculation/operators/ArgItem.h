// The items that operators take and make, as the operator registry sees them.
#pragma once

namespace kel {

class Actor;

/// An item is an actor with a class, a name and a failure state, which is all that the registry asks of the items
/// it passes on. The item tree is being built beside the registry; once it exists this names `TreeItem`.
using ArgItem = Actor;

} // namespace kel
