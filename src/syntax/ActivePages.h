// Pages that a model supplies to the client: an active page, whose expressions between "<%" and "%>" are
// replaced by their values, and the data of a form that such a page posts back, whose fields set parameters.
#pragma once

#include "core/text/SharedStr.h"

#include <cstddef>

namespace kel {

class TreeItem;

/// The page file with each "<%expression%>" replaced by the expression's value in the context of the item; the
/// undefined string gives "null". A "<%" without a following "%>" raises "unbalanced script markers".
SharedStr ProcessActivePage(const TreeItem* context, WeakStr pageFileName);

/// Applies "KELPOST=...&name=value&..." below the context: each name that designates a parameter gets the value.
/// False when the data do not begin with the marker, compared without regard to letter case.
bool ProcessPostData(TreeItem* context, const char* data, std::size_t length);

/// Sets the parameter that the encoded path designates below the context to the decoded value; a path that
/// designates nothing changes nothing.
void SetPostedValue(TreeItem* context, WeakStr name, WeakStr value);

/// Decodes "%XX" escapes (upper-case hexadecimal digits) and "+" for a blank; refuses any other character than
/// letters, digits and "-_.!~*'()+". A text without escapes and "+" is returned as it is.
SharedStr UrlDecode(WeakStr text);

} // namespace kel
