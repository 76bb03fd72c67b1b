// The split of path tokens into the path before the last '/' and the name after it.
#pragma once

#include "core/text/TokenID.h"

namespace kel {

/// A path token split at its last '/'. The prefix is undefined for a path without '/', and the empty token for a
/// path whose only '/' is its first character.
struct PathSplit {
    TokenID prefix = TokenID::GetUndefinedID();
    TokenID last = TokenID::GetEmptyID();
    /// Whether the name after the last '/' starts with a dot, which climbs from the context: known with the split,
    /// so that a lookup need not read the name's text again.
    bool lastBeginsWithDot = false;
};

/// The split of the path; worked out once per token and kept for the life of the process.
PathSplit GetPathSplit(TokenID path);
/// Records a split that is known without looking at the text (a full name); a split already known stays.
void RecordPathSplit(TokenID path, TokenID prefix, TokenID last);

} // namespace kel
