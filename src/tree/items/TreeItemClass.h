// The class record of the tree-item classes, and the meta class that makes items from XML elements.
#pragma once

#include "core/objects/Class.h"

namespace kel {

/// A class of tree items; its own class is the meta class "TREEITEM".
class TreeItemClass : public Class {
public:
    TreeItemClass(CreateFunc creator, const Class* base, TokenID name) : Class(creator, base, name) {}

    const Class* GetDynamicClass() const override;
    /// The meta class "TREEITEM": an XML element of that tag makes a plain item named by its "name" attribute,
    /// along that path below the context item, or as a new configuration root without one.
    static const MetaClass* GetStaticClass();
};

} // namespace kel
