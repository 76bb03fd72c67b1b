// Unsigned integers of unlimited size, and the full products of two 32-bit integers.
#pragma once

#include <cstdint>
#include <vector>

namespace kel::Big {

/// An unsigned integer as 32-bit limbs, least significant first. A value may hold leading zero limbs, or no limb
/// at all, which counts as 0.
class UInt {
public:
    UInt() = default;
    /// One limb holding the value, also for 0.
    UInt(std::uint32_t value) : m_Limbs{value} {}

    UInt& operator+=(const UInt& rhs) {
        add(rhs, 0);
        return *this;
    }
    UInt& operator*=(const UInt& rhs);
    UInt& operator*=(std::uint32_t factor);
    /// this = floor(this / 2^bits); drops the top limb when it becomes 0.
    UInt& operator>>=(std::uint32_t bits);
    UInt& operator++();
    /// this = floor(this / rhs); a precondition failure when rhs is 0. The quotient holds no leading zero limb
    /// beyond the first one.
    UInt& operator/=(const UInt& rhs);

    /// Shifts out the trailing zero bits and answers their number; a value without a set bit answers
    /// 4294967295 and ends without limbs.
    std::uint32_t ShiftToOdd();
    /// this = this modulo 2^bits.
    void StripLSB(std::uint32_t bits);

    const std::vector<std::uint32_t>& Limbs() const { return m_Limbs; }
    bool IsZero() const;
    /// Compares values, not limb counts: leading zero limbs do not count.
    friend bool operator==(const UInt& a, const UInt& b) { return Compare(a, b) == 0; }
    friend bool operator<(const UInt& a, const UInt& b) { return Compare(a, b) < 0; }

private:
    /// this += rhs x 2^(32 x shift).
    void add(const UInt& rhs, std::uint32_t shift);
    static int Compare(const UInt& a, const UInt& b);

    std::vector<std::uint32_t> m_Limbs;
};

inline UInt operator+(const UInt& a, const UInt& b) {
    UInt result = a;
    return result += b;
}
inline UInt operator*(const UInt& a, const UInt& b) {
    UInt result = a;
    return result *= b;
}
inline UInt operator>>(const UInt& a, std::uint32_t bits) {
    UInt result = a;
    return result >>= bits;
}
inline UInt operator/(const UInt& a, const UInt& b) {
    UInt result = a;
    return result /= b;
}

} // namespace kel::Big
