// What storage names, storage handles and the meta-information export need of the configuration session and of
// the data items, which are built on the storage layer. The session installs an implementation when it opens a
// configuration and removes it when it closes; without one, the defaults below apply.
#pragma once

#include "core/platform/FileSystem.h"
#include "core/text/SharedStr.h"

#include <cstdint>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class BinaryInpStream;
class BinaryOutStream;
class TreeItem;

class StorageSession {
public:
    virtual ~StorageSession() = default;

    /// The absolute folder of the configuration file; for a configuration read from text, the current folder.
    virtual SharedStr GetConfigFileFolder() const = 0;
    /// The folder that accompanies the configuration file: that folder joined with the file's name without its
    /// extension. It holds config.ini.
    virtual SharedStr GetConfigDir() const = 0;

    /// The text of the first value of a data item, read after its data were prepared, under a read lock and
    /// without suspension; any failure is raised.
    virtual SharedStr GetFirstValueText(const TreeItem* dataItem) const = 0;
    /// The text itself, or for a text that begins with '=' the rest evaluated as an expression in the item's
    /// context.
    virtual SharedStr EvaluatePossibleStringExpr(const TreeItem* context, WeakStr text) const = 0;

    /// The time stamp under which the calculation cache knows the file time of a storage (by its change key),
    /// entered with the active time stamp when new, or when the storage had another time when it was asked last.
    virtual std::uint32_t DetermineExternalChange(const char* storage, FileDateTime fileTime) = 0;
    /// Tells the calculation cache that a storage's file time belongs to a time stamp.
    virtual void RegisterExternalTS(const char* storage, FileDateTime fileTime, std::uint32_t timeStamp) = 0;

    // The values of data items and the ranges of units, as stream-based storage kinds read and write them.
    /// The number of tiles of the item's domain unit.
    virtual std::uint32_t GetNrTiles(const AbstrDataItem* item) const = 0;
    /// Takes (lock) or gives back a tile lock on the data object of the item's ultimate item.
    virtual void LockTile(const AbstrDataItem* item, std::uint32_t tile, bool lock) const = 0;
    /// The item's data object reads one tile (or, for tile 0xFFFFFFFF, all) from the stream.
    virtual void ReadTile(AbstrDataItem* item, std::uint32_t tile, BinaryInpStream& in) const = 0;
    /// The data object of the item's ultimate item writes one tile to the stream.
    virtual void WriteTile(const AbstrDataItem* item, std::uint32_t tile, BinaryOutStream& out) const = 0;
    /// The ultimate unit reads its range from the stream.
    virtual void LoadRange(const AbstrUnit* unit, BinaryInpStream& in) const = 0;
    /// The ultimate unit writes its range to the stream.
    virtual void StoreRange(const AbstrUnit* unit, BinaryOutStream& out) const = 0;
    /// A new unit without parent of value type IPoint, for the domain of a grid storage.
    virtual AbstrUnit* CreateGridDomainUnit() const = 0;
    /// Data items and units as the tree items they are.
    virtual const TreeItem* AsTreeItem(const AbstrDataItem* item) const = 0;
    virtual const TreeItem* AsTreeItem(const AbstrUnit* unit) const = 0;

    // Calculators.
    /// Whether the item's calculator exists and holds a data block written in the configuration.
    virtual bool HasDataBlockCalculator(const TreeItem* item) const = 0;
    /// Takes the data-block calculator off the item, lets it calculate and copies the result's data into the item.
    virtual void TakeOverDataBlock(TreeItem* item) const = 0;
};

/// Installs the session's link; null removes it. Answers the previous one.
StorageSession* SetStorageSession(StorageSession* session);
/// The installed link, or null.
StorageSession* GetStorageSession();
/// The installed link; without one the error "no configuration session is open".
StorageSession& CurrStorageSession();

/// The configuration file's folder of the installed session, else the current folder.
SharedStr GetConfigFileFolder();
/// The configuration folder of the installed session, else the current folder.
SharedStr GetConfigDir();

} // namespace kel
