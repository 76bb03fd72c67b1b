// Lets an actor take in its suppliers' changes without reacting to them until it chooses to.
#pragma once

namespace kel {

class Actor;

/// While it lives, invalidating the actor still drops its progress and failure and records the new time
/// stamp, but keeps its supplier interest and does not call DoInvalidate.
class InvalidationBlock {
public:
    /// Changes that are already due are processed the normal way first.
    explicit InvalidationBlock(const Actor* actor);
    ~InvalidationBlock();
    InvalidationBlock(const InvalidationBlock&) = delete;
    InvalidationBlock& operator=(const InvalidationBlock&) = delete;

    /// Takes in the supplier changes made since, under the block.
    void ProcessChange();

private:
    const Actor* m_Actor;
    bool m_WasBlocked;
};

} // namespace kel
