// String(x) of numbers, packed bits and points, String(x, digits) of floats, and AsHex.
#pragma once

namespace kel {

/// Registers them once, on the first call. The cast of String from String joins the group String after them, so
/// that group lists it first.
void RegisterTextConversions();

} // namespace kel
