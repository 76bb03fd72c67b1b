// DataArray<T> for the packed types, strings and point sequences; and the class records of all 22 types.
#include "tree/data/arrays/DataArrayImpl.h"

#include <atomic>

namespace kel {

template class DataArray<Bool>;
template class DataArray<UInt2>;
template class DataArray<UInt4>;
template class DataArray<SharedStr>;
template class DataArray<FPolygon>;
template class DataArray<DPolygon>;

void RegisterDataArrayClasses() {
    // Asked for before every lookup of a data item class: once all records exist, there is nothing to do.
    static std::atomic<bool> s_AllRegistered = false;
    if (s_AllRegistered.load(std::memory_order_acquire))
        return;
    // The order in which the records become subclasses of the data-object class.
    DataArray<UInt8>::GetStaticClass();
    DataArray<UInt16>::GetStaticClass();
    DataArray<UInt32>::GetStaticClass();
    DataArray<UInt64>::GetStaticClass();
    DataArray<Int8>::GetStaticClass();
    DataArray<Int16>::GetStaticClass();
    DataArray<Int32>::GetStaticClass();
    DataArray<Int64>::GetStaticClass();
    DataArray<Bool>::GetStaticClass();
    DataArray<UInt2>::GetStaticClass();
    DataArray<UInt4>::GetStaticClass();
    DataArray<Float32>::GetStaticClass();
    DataArray<Float64>::GetStaticClass();
    DataArray<SharedStr>::GetStaticClass();
    DataArray<SPoint>::GetStaticClass();
    DataArray<IPoint>::GetStaticClass();
    DataArray<WPoint>::GetStaticClass();
    DataArray<UPoint>::GetStaticClass();
    DataArray<DPoint>::GetStaticClass();
    DataArray<FPoint>::GetStaticClass();
    DataArray<FPolygon>::GetStaticClass();
    DataArray<DPolygon>::GetStaticClass();
    s_AllRegistered.store(true, std::memory_order_release);
}

namespace {
// Every record exists once the library is loaded, before a library that links this one registers its operators.
[[maybe_unused]] const bool s_Registered = (RegisterDataArrayClasses(), true);
} // namespace

} // namespace kel
