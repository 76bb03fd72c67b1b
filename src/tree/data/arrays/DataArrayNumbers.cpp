// DataArray<T> for the integer and float types.
#include "tree/data/arrays/DataArrayImpl.h"

namespace kel {

template class DataArray<UInt8>;
template class DataArray<UInt16>;
template class DataArray<UInt32>;
template class DataArray<UInt64>;
template class DataArray<Int8>;
template class DataArray<Int16>;
template class DataArray<Int32>;
template class DataArray<Int64>;
template class DataArray<Float32>;
template class DataArray<Float64>;

} // namespace kel
