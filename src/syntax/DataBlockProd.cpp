/*
 * Stores the values of a data block in consecutive elements of a DataBlockTarget while the grammar
 * is still reading. FillDataBlock runs the parse, which calls DoValue for each value; m_ValueCount
 * gives the next element, and UndefineTheRest carries on from it after the parse. Both go through
 * MoveTileLock, so that an element's tile is locked before the element is set.
 */
#include "syntax/DataBlockProd.h"

#include "syntax/DataBlockGrammar.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

namespace kel {

void DataBlockTarget::ThrowItemError(WeakStr message) {
    RaiseItemError(message);
    KelException::throwMsg(message);
}

void DataBlockTarget::SetSequence(std::uint32_t index, const std::vector<DPoint>&) {
    ThrowItemError(
        mySSPrintF("DoArrayAssignment: element %d holds a sequence of points, which this item cannot hold", index));
}

void DataBlockProd::DoValue() {
    // The count advances before any check, so a null for an element outside every tile still uses
    // up its place. With 3 elements, a fourth value has index 3 and is refused.
    std::uint32_t index = std::uint32_t(m_ValueCount++);
    if (index >= m_ElementCount) {
        if (const SharedStr why = m_Target.WhyNoElements(); !why.empty())
            m_Target.ThrowItemError(mySSPrintF("DoArrayAssignment: %s", why));
        m_Target.ThrowItemError(
            mySSPrintF("DoArrayAssignment: Index %d out of range of domain %s", index, m_Target.DomainName()));
    }
    std::int32_t tile = m_Target.TileOf(index);
    if (tile < 0) {
        if (m_ValueKind == c_NullValueKind)
            return;
        m_Target.ThrowItemError(mySSPrintF("DoArrayAssignment: Index %d is not part of any tile. Untiled area's "
                                           "cannot be assigned, this index should have a null value",
                                           index));
    }
    MoveTileLock(tile);
    switch (m_ValueKind) {
    case ValueClassID::VT_UInt32:
    case ValueClassID::VT_Int32:
    case ValueClassID::VT_Float64: m_Target.SetFloat64(index, m_Number); break;
    // A double holds every 32-bit whole number exactly, but not every one beyond 2^53, so wide
    // integers travel as sign and digits.
    case ValueClassID::VT_UInt64:
    case ValueClassID::VT_Int64: m_Target.SetWideInteger(index, m_Positive, m_Integer); break;
    case ValueClassID::VT_Bool: m_Target.SetBool(index, m_BoolValue); break;
    case ValueClassID::VT_DPoint: m_Target.SetPoint(index, m_PointValue); break;
    case ValueClassID::VT_DPolygon: m_Target.SetSequence(index, m_Sequence); break;
    case ValueClassID::VT_String: m_Target.SetString(index, StringValue()); break;
    default: m_Target.SetNull(index);
    }
}

void DataBlockProd::MoveTileLock(std::int32_t tile) {
    // Neighbouring elements often share a tile, which is then locked once for the run.
    if (m_HasLockedTile && tile == m_LockedTile)
        return;
    m_Target.LockTile(tile);
    m_LockedTile = tile;
    m_HasLockedTile = true;
}

void DataBlockProd::UndefineTheRest() {
    if (!m_Target.UndefinesUnwritten())
        return;
    // With 5 elements and 3 values this covers elements 3 and 4; after "[]" it covers them all.
    for (std::uint32_t index = std::uint32_t(m_ValueCount); index < m_ElementCount; ++index) {
        const std::int32_t tile = m_Target.TileOf(index);
        if (tile < 0)
            continue;
        MoveTileLock(tile);
        m_Target.SetNull(index);
    }
}

void DataBlockProd::ThrowError(WeakStr message) {
    m_Target.ThrowItemError(mySSPrintF("DataBlockAssignment error %s", message));
}

void FillDataBlock(DataBlockTarget& target, CharPtrRange blockText) {
    DataBlockProd prod(target);
    try {
        datablock_grammar::Parse(prod, blockText);
    } catch (const ParserError& error) {
        target.ThrowItemError(datablock_grammar::ErrorText(error, blockText));
    }
    prod.UndefineTheRest();
}

} // namespace kel
