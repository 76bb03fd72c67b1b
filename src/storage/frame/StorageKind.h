// The class of a storage kind and the making of its managers, written once for all kinds: a manager derives from
// StorageKind<itself, its base> and names its storage type in `c_Kind`.
#pragma once

#include "core/text/TokenID.h"
#include "tree/storage/StorageClass.h"

namespace kel {

class PersistentObject;

template <typename Manager, typename Base>
class StorageKind : public Base {
public:
    using Base::Base;

    const Class* GetDynamicClass() const override { return GetStaticClass(); }

    /// The kind, registered under `Manager::c_Kind` when first asked for.
    static const StorageClass* GetStaticClass() {
        static StorageClass s_Class(&Create, TokenID(Manager::c_Kind));
        return &s_Class;
    }
    /// A new manager of the kind; also what an old name of the kind registers.
    static PersistentObject* Create() { return new Manager; }
};

} // namespace kel
