// The parts of the casts and conversions that their source files register. Each part registers once, on its first
// call; the library's one registration object calls them in the order that fixes how every cast group lists its
// operators: a group tries, and lists first, the operator that joined it last.
#pragma once

namespace kel {

/// T(unit) for every number and packed-bit type.
void RegisterUnitCasts();
/// The number block from String: convert, lookup and cast to every number and packed-bit type.
void RegisterConversionsFromText();
/// The number block from Float64, Float32, UInt4, UInt2 and Bool, in that order.
void RegisterConversionsFromFloatsAndBits();
/// The number block from Int64, Int32, Int16, Int8, UInt64, UInt32, UInt16 and UInt8, in that order.
void RegisterConversionsFromIntegers();
/// convert, lookup and cast of String from String.
void RegisterTextToText();
/// Between every two point types, and between every two point-sequence types.
void RegisterPointConversions();
void RegisterPointSequenceConversions();
/// T(): the default unit of each value type with units, which answers after every cast of its group.
void RegisterDefaultUnitOperators();

} // namespace kel
