#include "storage/asc/AsciiStorageManager.h"

#include "core/actors/SuspendTrigger.h"
#include "core/values/ValueTraits.h"
#include "formats/asc/AsciiImp.h"
#include "storage/frame/GridStorage.h"
#include "storage/frame/ItemValues.h"
#include "storage/frame/StorageWriters.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/UnitProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kel {

namespace {

[[maybe_unused]] const StorageClass* s_Registered = AsciiStorageManager::GetStaticClass();

void OpenOrFail(const AbstrStorageManager* manager, AsciiImp& imp) {
    if (!imp.OpenForRead(manager->GetNameStr(), StorageWriters()))
        manager->throwItemError("cannot open file for reading");
}

/// Calls f(type_tag<T>{}) for a grid of single numbers. The cells of any other values unit (texts, points, or the
/// points of polygons) cannot be read or written here: that unit refuses to be visited, as for any operation
/// that has no form for its value type.
template <typename F>
void ForNumberCells(const AbstrDataItem* item, F&& f) {
    const AbstrUnit* values = item->GetAbstrValuesUnit();
    if (item->GetValueComposition() != VC_Single ||
        !VisitValueType(Numbers{}, values->GetValueType()->GetValueClassID(), f))
        throwIllegalAbstract(__FILE__, __LINE__, values, "Visit");
}

/// A grid without a projection is its own coordinates to the model, but other programs place the file by its
/// header: values that are not calculated (read from the file, changed and written back) keep the place and the
/// cell size that the header gave. A file that is missing, damaged or of another size keeps nothing.
void KeepPlaceOfFile(const AbstrStorageManager& manager, AsciiImp& imp) {
    AsciiImp file;
    try {
        if (!file.OpenForRead(manager.GetNameStr(), StorageWriters()))
            return;
    } catch (const KelException&) {
        return; // a damaged header gives no place: the new file replaces it
    }
    if (file.m_NrRows != imp.m_NrRows || file.m_NrCols != imp.m_NrCols)
        return;
    imp.m_XLLCorner = file.m_XLLCorner;
    imp.m_YLLCorner = file.m_YLLCorner;
    imp.SetCellSize(file.GetCellSize());
}

/// Puts the cells of a grid, row by row from its row 0, in the order of the file: the northern row first, each row
/// from west to east. A positive row factor makes row 0 the southern row, a negative column factor makes column 0 the
/// eastern column; the reader maps the file back through the grid's projection, so each value keeps its place.
template <typename T>
void OrderNorthFirst(std::vector<T>& cells, DPoint direction, Int32 rows, Int32 cols) {
    const std::size_t nrCols = std::size_t(cols), nrRows = std::size_t(rows);
    if (nrCols == 0 || cells.size() < nrRows * nrCols)
        return;
    if (direction.first > 0)
        for (std::size_t top = 0, bottom = nrRows - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(cells.begin() + top * nrCols, cells.begin() + (top + 1) * nrCols,
                             cells.begin() + bottom * nrCols);
    if (direction.second < 0)
        for (std::size_t r = 0; r != nrRows; ++r)
            std::reverse(cells.begin() + r * nrCols, cells.begin() + (r + 1) * nrCols);
}

} // namespace

bool AsciiStorageManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    ViewPortInfoEx viewPort(storageHolder, item, tile, true);
    MarkReadOnlyUnlessIdentity(storageHolder, item, viewPort, tile);
    if (viewPort.IsCounting()) {
        // Counts are kept in cells of 8, 16 or 32 bits; the ASCII reader counts none of them yet.
        const UInt32 bits = item->GetAbstrValuesUnit()->GetValueType()->GetBitSize();
        if (bits != 8 && bits != 16 && bits != 32)
            item->throwItemError("Cannot count ASciiGrid cells as this type of elements");
        throwErrorD("NYI", "AsciiImp::CountData");
    }
    if (viewPort.IsResizing())
        throwItemError("Reading asciigrid for a scaled grid not implemented");
    AsciiImp imp;
    OpenOrFail(this, imp);
    if (std::uint32_t bits = PackedBits(item)) {
        // Packed values have no undefined value: missing cells and cells outside the file become 0. A truth value
        // is whether the number is not 0, as in a mask of 0 and 255; two and four bits take the number's lowest.
        // The numbers are read as Int64, whose undefined value -9999 is a number like any other in such a file:
        // missing cells are marked by one that no number of a mask comes near.
        constexpr Int64 missing = std::numeric_limits<Int64>::min();
        const SizeT n = item->GetAbstrDomainUnit()->GetTileCount(tile);
        std::vector<Int64> numbers(std::size_t(n), 0);
        imp.ReadCells(numbers.data(), viewPort, missing);
        const Int64 lowBits = Int64((1u << bits) - 1);
        // The cells go back into the numbers' own buffer, a byte each.
        UInt8* cells = reinterpret_cast<UInt8*>(numbers.data());
        for (std::size_t i = 0; i != numbers.size(); ++i) {
            const Int64 number = numbers[i];
            cells[i] = number == missing ? 0 : bits == 1 ? UInt8(number != 0) : UInt8(number & lowBits);
        }
        item->GetDataObj()->SetValuesAsUInt8Array(0, n, cells, tile);
        return true;
    }
    ForNumberCells(item, [&]<typename T>(type_tag<T>) { imp.ReadCells(TileData<T>(item, tile), viewPort); });
    return true;
}

std::optional<SharedStr> AsciiStorageManager::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    return GetGridWritePart(storageHolder, item);
}

bool AsciiStorageManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    // The file holds one grid: another item below the holder is refused rather than reported as stored.
    CheckWritesTheGrid(*this, storageHolder, item);
    const AbstrUnit* domain = GetCheckedGridDomain(item);
    CheckGridHasCells(*this, item, domain);
    AsciiImp imp;
    imp.m_NrCols = Int32(domain->GetDimSize(1));
    imp.m_NrRows = Int32(domain->GetDimSize(0));
    DPoint factor{1, 1}, offset{0, 0};
    // The way the rows and columns run; the rows of a grid without a projection run south, as the reader takes them.
    DPoint direction{-1, 1};
    if (const UnitProjection* projection = domain->GetProjection()) {
        factor = projection->m_Factor;
        direction = factor;
        offset = projection->m_Offset;
        if (std::fabs(factor.first) != std::fabs(factor.second))
            domain->throwItemErrorF("AsciiStorageManager %s cannot save non-square grids, but grid-domain '%s' has "
                                    "rowSize %lf and colSize %lf",
                                    GetName(), domain->GetName(), factor.first, factor.second);
    }
    IRect range = domain->GetRangeAsIRect();
    imp.m_YLLCorner = std::min(factor.first * range.second.first, factor.first * range.first.first) + offset.first;
    imp.m_XLLCorner = std::min(factor.second * range.second.second, factor.second * range.first.second) + offset.second;
    imp.SetCellSize(std::fabs(factor.first));
    if (!domain->GetProjection() && !item->HasCalculator())
        KeepPlaceOfFile(*this, imp);
    std::uint32_t count = std::uint32_t(domain->GetCount());
    if (PackedBits(item)) {
        std::vector<UInt8> cells = GatherGridBytes(item);
        OrderNorthFirst(cells, direction, imp.m_NrRows, imp.m_NrCols);
        imp.WriteCells(GetNameStr(), StorageWriters(), cells.data(), count);
        return true;
    }
    ForNumberCells(item, [&]<typename T>(type_tag<T>) {
        std::vector<T> cells = GatherGrid<T>(item);
        OrderNorthFirst(cells, direction, imp.m_NrRows, imp.m_NrCols);
        imp.WriteCells(GetNameStr(), StorageWriters(), cells.data(), count);
    });
    return true;
}

bool AsciiStorageManager::ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const {
    if (unit->GetNrDims() != 2)
        return false;
    AsciiImp imp;
    if (!imp.OpenForRead(GetNameStr(), StorageWriters()))
        return false;
    const_cast<AbstrUnit*>(unit)->SetRangeAsIPoint(0, 0, imp.m_NrRows, imp.m_NrCols);
    return true;
}

void AsciiStorageManager::DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode) const {
    if (curr != storageHolder || IsGridResultToWrite(storageHolder))
        return;
    if (!DoesExist(storageHolder))
        return;
    AbstrUnit* gridDomain = GetGridDomain(storageHolder);
    const AbstrUnit* base = FindProjectionBaseUnit(gridDomain, storageHolder);
    if (!base) {
        ForgetGridPlacement(storageHolder, gridDomain);
        return;
    }
    AsciiImp imp;
    if (!imp.OpenForRead(GetNameStr(), StorageWriters()))
        return;
    double cellSize = imp.GetCellSize();
    PlaceGridAsItsFile(base, gridDomain,
                       DPoint(imp.m_YLLCorner + double(std::uint32_t(imp.m_NrRows)) * cellSize, imp.m_XLLCorner),
                       DPoint(-cellSize, cellSize));
}

} // namespace kel
