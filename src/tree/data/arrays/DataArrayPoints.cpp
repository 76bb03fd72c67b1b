// DataArray<T> for the point types.
#include "tree/data/arrays/DataArrayImpl.h"

namespace kel {

template class DataArray<SPoint>;
template class DataArray<WPoint>;
template class DataArray<IPoint>;
template class DataArray<UPoint>;
template class DataArray<FPoint>;
template class DataArray<DPoint>;

} // namespace kel
