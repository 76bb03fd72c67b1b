// What operators see of the item tree and of the data controllers. Both are being built now; these two names are
// the places where they come in, and nothing else of the operator registry knows how items are made.
#pragma once

#include "core/actors/Actor.h"
#include "core/objects/SharedPtr.h"

namespace kel {

/// The items that operators take as arguments and make as results. An item is an actor with a class, a name and a
/// failure state, which is all that the registry asks of it; once the item tree exists this names `TreeItem`.
using ArgItem = Actor;

/// The holder of a call's result item, reduced to what operators and groups use of it, until the result reference
/// of the data controllers takes its place.
class ResultHolder : public Actor {
public:
    /// The item made or found for the call; null while there is none.
    const ArgItem* GetNew() const { return m_Result.get(); }
    /// Holds the item, unless a result is held already.
    void SetNew(const ArgItem* item) {
        if (item && !m_Result)
            m_Result = item;
    }
    void Clear() { m_Result.reset(); }

private:
    SharedPtr<const ArgItem> m_Result;
};

} // namespace kel
