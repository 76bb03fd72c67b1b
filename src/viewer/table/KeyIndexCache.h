// The distinct keys of a run of elements or classes, and per element the index of its key: pens and fonts are
// made once per distinct key, and drawing looks an element's one up.
#pragma once

#include "core/objects/FlatHashMap.h"
#include "core/values/Shapes.h"

#include <vector>

namespace kel {

template <typename Key, typename Hash = std::hash<Key>>
class KeyIndexCache {
public:
    /// Replaces the contents by the keys of elements 0 .. n - 1; keys stand in the order of their first element.
    template <typename KeyOf>
    void Assign(SizeT n, KeyOf&& keyOf) {
        m_Keys.clear();
        m_Index.resize(n);
        FlatHashMap<Key, UInt32, Hash> positions; // the position plus one, so that a stored value tests true
        for (SizeT i = 0; i != n; ++i) {
            Key key = keyOf(i);
            auto [pos, added] = positions.find_or_make(key, [&] { return UInt32(m_Keys.size() + 1); });
            if (added)
                m_Keys.push_back(std::move(key));
            m_Index[i] = *pos - 1;
        }
    }

    SizeT NrKeys() const { return SizeT(m_Keys.size()); }
    SizeT NrElements() const { return SizeT(m_Index.size()); }
    const std::vector<Key>& Keys() const { return m_Keys; }
    UInt32 IndexOf(SizeT element) const { return m_Index[element]; }
    const Key& KeyOf(SizeT element) const { return m_Keys[m_Index[element]]; }

private:
    std::vector<Key> m_Keys;
    std::vector<UInt32> m_Index;
};

} // namespace kel
