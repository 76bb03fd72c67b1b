// Connection texts of databases as they may be shown: to the user, in messages, pages and traces.
#pragma once

#include <string>
#include <string_view>

namespace kel {

/// The text with the value of every PWD= or PASSWORD= key replaced by "***". The key is found in any case, at the
/// start or after ';', ' ' or '!'; a value in braces, in which "}}" stands for a brace, is masked up to its closing
/// brace.
std::string MaskPassword(std::string_view text);

} // namespace kel
