// What operators see of the data controllers and of the session. Both are being built beside the registry; these
// are the places where they come in, and nothing else of the registry knows how results are held.
#pragma once

#include "core/actors/Actor.h"
#include "core/objects/SharedPtr.h"
#include "tree/calculation/operators/ArgItem.h"

namespace kel {

/// The holder of a call's result item, reduced to what operators and groups use of it, until the result reference
/// of the data controllers takes its place.
class ResultHolder : public Actor {
public:
    /// The item made or found for the call; null while there is none.
    ArgItem* GetNew() const { return m_Result.get(); }
    /// Holds the item, unless a result is held already.
    void SetNew(ArgItem* item) {
        if (item && !m_Result)
            m_Result = item;
    }
    void Clear() { m_Result.reset(); }

private:
    SharedPtr<ArgItem> m_Result;
};

/// The root item of the current session's configuration; null while there is no session, which is always so
/// until the session takes this place.
ArgItem* GetCurrentConfigRoot();

} // namespace kel
