// Tree items in symbolic expressions: the provenance description that stands for an item which a rule names, so
// that controllers and the calculation cache share what is equal and tell apart what differs; and the size from
// which data go to mapped swap files rather than to memory.
#pragma once

#include "symbols/LispRef.h"

#include <cstdint>
#include <optional>

namespace kel {

class AbstrDataItem;
class TreeItem;
class ValueClass;

/// (SourceDescr <full name> <description>), the description being (<signature> <source> <sub-items>...): with
/// `withSubItems` the descriptions of all sub-items, recursively, the last sub-item first.
LispRef ItemSourceDescr(const TreeItem* item, bool withSubItems);
/// (param <name> <values unit> <composition>), (attr <name> <domain unit> <values unit> <composition>),
/// (unit <name> <value type> <range>) or (item <name>).
LispRef ItemSignature(const TreeItem* item);
/// The calculator's expression; else the read form of an item with a storage parent; else ().
LispRef ItemSource(const TreeItem* item);
/// (read <storage> <type> <name in storage>) or (readSql <storage> <type> <name in storage> <sql> <name in sql>);
/// null without a storage parent. The storage name is the evaluated, expanded full name with any password masked,
/// and the SQL the evaluated text, both as strings, so that sources that differ are told apart. A read from a grid
/// ends with ("placed" <DialogData> [<unit>]...) when the item, an ancestor up to the holder or a domain read from
/// the same grid names the unit of points that places the file's cells, each text followed by the full name of the
/// unit that it names, and the texts by "SyncMode None" when that mode holds for the holder.
LispRef ItemReadForm(const TreeItem* item);

/// The bytes of one element of the value type; 32 for types whose size is not fixed.
std::uint32_t ElemSize(const ValueClass* valueClass);

/// The byte size from which data are made in a mapped swap file; 4000 at start.
std::uint32_t GetSwapFileMinSize();
/// The program's threshold, which holds from now on and for every configuration that sets none of its own.
void SetSwapFileMinSize(std::uint32_t bytes);
/// The threshold of a configuration that is loaded: its own, or the program's when it sets none.
void SetConfigSwapFileMinSize(std::optional<std::uint32_t> bytes);
/// What the program set, which a configuration without a threshold of its own takes.
std::uint32_t GetProgramSwapFileMinSize();
/// The threshold of the configuration that becomes current, which the program's does not change.
void UseSwapFileMinSize(std::uint32_t bytes);
/// Whether the data array of the item is made by the data store manager (in a mapped swap file) rather than in
/// memory: for data that is to be stored, reaches the threshold or is tiled; never for none.
bool MustUseSwapFile(const AbstrDataItem* item);
/// The same for `count` elements on a domain that is `tiled` or not, as the writer of the item found them.
bool MustUseSwapFile(const AbstrDataItem* item, std::uint32_t count, bool tiled);
/// The same again, for a writer that knows the size of the values' type (ValueClass::GetSize) without asking the
/// values unit.
bool MustUseSwapFile(const AbstrDataItem* item, std::uint32_t count, std::uint32_t byteSize, bool tiled);

} // namespace kel
