// Which views suit an item, and the data items of a container that line up on one domain.
#pragma once

#include "core/values/Shapes.h"

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class TreeItem;

/// Bit n stands for view style n; the schema views 9 to 13 are always possible.
enum class ViewStyleFlag : UInt32 {
    Map = 0x1,
    Table = 0x2,
    Calculated = 0x4,
    Classification = 0x8,
    Palette = 0x10,
    Container = 0x40,
    ContainerTable = 0x80,
    Histogram = 0x100,
    Schemas = 0x3E00,
};

/// Computed afresh on every call: items change and addresses get reused.
UInt32 GetViewStyleFlags(const TreeItem* item, bool adminMode);
/// The preferred style of items with these flags.
UInt32 DefaultViewStyle(UInt32 flags);
/// Refuses an item inside a template with the reason: only the template's instances are calculated, and its own
/// items, once asked for their data, would fail for good. Schemas, which calculate nothing, show them.
void RefuseTemplateItem(const TreeItem* item);
/// Raises for an item inside a template as the place of a view's settings: the settings would change the
/// template, whose instances are then made anew and lose what was written into them.
void RefuseSettingsInTemplate(const TreeItem* item);

const AbstrUnit* ContainerDomain(const TreeItem* item, Int32 depth, bool includeHidden);
UInt32 ContainerItemCount(const TreeItem* item, const AbstrUnit* unit, Int32 depth, bool includeHidden);
const AbstrDataItem* ContainerItem(const TreeItem* item, const AbstrUnit* unit, UInt32 n, Int32 depth,
                                   bool includeHidden);

} // namespace kel
