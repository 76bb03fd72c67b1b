// Writing the values of a data block into the elements of its item.
#pragma once

#include "syntax/AbstrDataBlockProd.h"

#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"

#include <cstdint>
#include <vector>

namespace kel {

/// The elements that a data block fills: the data object of the block's item under its write lock. Conversions
/// to the item's value type, and their failures, are the target's.
class DataBlockTarget {
public:
    virtual ~DataBlockTarget() = default;

    /// The number of elements of the item's domain, over all tiles.
    virtual std::uint32_t ElementCount() const = 0;
    /// The name of the domain unit, for messages.
    virtual SharedStr DomainName() const = 0;
    /// Why the domain numbers no elements, when it is a unit of a type that cannot be a domain; empty otherwise.
    virtual SharedStr WhyNoElements() const { return SharedStr(); }
    /// The tile that holds the element, or -1 when no tile of a tiled domain holds it.
    virtual std::int32_t TileOf(std::uint32_t index) const = 0;
    /// Moves the write lock's tile lock to the tile.
    virtual void LockTile(std::int32_t tile) = 0;

    /// Whether the item's type holds numbers beyond 32 bits, which its whole numbers then give whole.
    virtual bool TakesWideIntegers() const = 0;
    virtual void SetFloat64(std::uint32_t index, double value) = 0;
    /// A number read whole, given as its sign and digits: stored as it is, or as the undefined value where the
    /// item's value type cannot hold it.
    virtual void SetWideInteger(std::uint32_t index, bool positive, std::uint64_t digits) = 0;
    /// A packed one-bit item stores the bit; any other stores 1 or 0.
    virtual void SetBool(std::uint32_t index, bool value) = 0;
    virtual void SetPoint(std::uint32_t index, DPoint value) = 0;
    /// A sequence of points: stored in an item of point sequences, an error of the item in any other.
    virtual void SetSequence(std::uint32_t index, const std::vector<DPoint>& points);
    /// The text converted by the item's value type.
    virtual void SetString(std::uint32_t index, WeakStr value) = 0;
    virtual void SetNull(std::uint32_t index) = 0;
    /// Whether the elements after the last value of a block are made undefined: true for types that have an
    /// undefined value (numbers, points). Other types keep the fresh value, which is false or the empty text.
    virtual bool UndefinesUnwritten() const { return true; }

    /// Raises the message as an error of the item; never returns.
    [[noreturn]] void ThrowItemError(WeakStr message);

protected:
    /// Raises the message as an error of the item. Should it return, the message is raised as it stands.
    virtual void RaiseItemError(WeakStr message) = 0;
};

/// Stores each value of a block in the next element of its target.
class DataBlockProd final : public AbstrDataBlockProd {
public:
    explicit DataBlockProd(DataBlockTarget& target) : m_Target(target), m_ElementCount(target.ElementCount()) {
        m_WideIntegers = target.TakesWideIntegers();
    }

    /// DoArrayAssignment: the value goes to the element of the value count, in the tile that holds it.
    void DoValue() override;
    /// "DataBlockAssignment error %s" on the target's item.
    [[noreturn]] void ThrowError(WeakStr message) override;
    /// After the last value: the elements that the block gave no value are made undefined where the target asks
    /// for it, so that a block shorter than its domain shows no values it never had.
    void UndefineTheRest();

private:
    void MoveTileLock(std::int32_t tile);

    DataBlockTarget& m_Target;
    std::uint32_t m_ElementCount;
    std::int32_t m_LockedTile = -1;
    bool m_HasLockedTile = false;
};

/// Parses a block text from "[" to "]" into the target, value by value. A syntax error or an error of a value
/// becomes the target's item error "%s at\n%s%s": the error's body, the offending line with a caret, and the
/// error's context. Elements after the last value are undefined (see UndefineTheRest).
void FillDataBlock(DataBlockTarget& target, CharPtrRange blockText);

} // namespace kel
