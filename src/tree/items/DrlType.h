// For what purpose an item's data are prepared before they are read.
#pragma once

#include <cstdint>

namespace kel {

/// DRL_ThrowOnFail may be added to any of the others.
enum DrlType : std::uint32_t {
    DRL_UpdateNever = 0,   ///< suppliers are not updated: only what is there
    DRL_Update = 1,        ///< suppliers are brought to their data first; the preparation may suspend
    DRL_CertainUpdate = 2, ///< as DRL_Update, with suspension blocked: made in one go
    DRL_ThrowOnFail = 4,   ///< a failed preparation raises the item's failure instead of answering false
};

} // namespace kel
