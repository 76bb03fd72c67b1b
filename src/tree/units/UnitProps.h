// The properties that every unit carries: "Format", and the read-only "Metric", "Projection" and "ValueType".
#pragma once

namespace kel {

/// Makes the four definitions once, with the class of AbstrUnit; AbstrUnit::GetStaticClass calls it.
void MakeAbstrUnitProps();

} // namespace kel
