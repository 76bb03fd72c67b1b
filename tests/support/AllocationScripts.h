// Script pieces that the tests of the land-use allocation share.
#pragma once

namespace kel::test {

/// Two land-use types with one partitioning and one atomic region, for a domain "Land".
inline constexpr const char* c_TwoTypesInOneRegion =
    "unit<UInt8> Types: nrofrows = 2;\n"
    "unit<UInt8> Partitionings: nrofrows = 1;\n"
    "attribute<String> TypeName (Types): ['A', 'B'];\n"
    "attribute<String> PartitioningName (Partitionings): ['P0'];\n"
    "attribute<Partitionings> TypePartitioning (Types): [0, 0];\n"
    "unit<UInt32> Regions0: nrofrows = 1;\n"
    "unit<UInt16> Atoms: nrofrows = 1 { attribute<Regions0> P0: [0]; }\n";

} // namespace kel::test
