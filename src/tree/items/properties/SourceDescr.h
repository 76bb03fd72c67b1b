// Where an item's data come from: the storages and the "Source" texts of everything it depends on.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kel {

class Actor;
class TreeItem;

/// Works out the source description of items for one request: each actor's sorted list of source tokens is worked
/// out once and shared by all that depend on it. An actor met again while its own list is being worked out counts
/// as contributing nothing, so cycles end. Nothing is kept between requests.
class SourceDescrCollector {
public:
    /// One source: a "Source" text by its token, so that texts that differ only in letter case are one source; a
    /// storage also by its exact name, as file names that differ in case name different files.
    struct Source {
        TokenID token;
        SharedStr storageName; ///< empty for a "Source" text

        bool operator<(const Source& other) const;
        SharedStr Text() const;
    };

    /// `countHidden`: hidden items count like all others.
    explicit SourceDescrCollector(bool countHidden);

    /// One line "- <source>" per source, joined by line feeds, without a final one.
    SharedStr GetDescr(const TreeItem* item);

private:
    std::uint32_t GetIndex(const Actor* actor);
    std::uint32_t WorkOutIndex(const Actor* actor);
    std::uint32_t MergeSuppliers(const Actor* actor);
    std::uint32_t Append(std::vector<Source> sources);

    bool m_CountHidden;
    std::vector<std::vector<Source>> m_Elements;
    std::unordered_map<const Actor*, std::uint32_t> m_Index;
};

/// The source description of the item; `mode`: only its low byte counts, non-zero counts hidden items.
SharedStr GetSourceDescr(const TreeItem* item, unsigned mode);

} // namespace kel
