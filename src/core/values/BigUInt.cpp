/*
 * Does arithmetic on numbers held as 32-bit limbs, using 64-bit intermediates to catch carries and
 * borrows. Multiplication sums one-limb products through add, each shifted by whole limbs, while
 * division works bit by bit with the helpers for shifting, comparing and subtracting. Operations
 * may leave leading zero limbs, so comparison, the zero test and division first determine the
 * significant limbs.
 */
#include "core/values/BigUInt.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <bit>

namespace kel::Big {

namespace {

constexpr std::uint32_t c_LimbBits = 32;

// Gives 0 both for no limbs and for limbs that are all zero, so the two forms of zero compare
// equal.
std::size_t SignificantLimbs(const std::vector<std::uint32_t>& limbs) {
    std::size_t n = limbs.size();
    while (n != 0 && limbs[n - 1] == 0)
        --n;
    return n;
}

/// a -= b, for a >= b, both given by their significant limbs.
void SubtractInPlace(std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i != a.size(); ++i) {
        // Limbs of b past its end count as 0. The sum needs 64 bits, since 0xFFFFFFFF plus a
        // borrow is 2^32. For a = {0, 1} and b = {1}, the first limb borrows and becomes
        // 0xFFFFFFFF, the second becomes 0.
        std::uint64_t sub = (i < b.size() ? b[i] : 0) + borrow;
        borrow = a[i] < sub ? 1 : 0;
        a[i] = static_cast<std::uint32_t>((std::uint64_t(1) << 32) * borrow + a[i] - sub);
    }
}

/// a = 2a + bit.
void ShiftInBit(std::vector<std::uint32_t>& a, std::uint32_t bit) {
    std::uint32_t carry = bit;
    for (auto& limb : a) {
        std::uint32_t out = limb >> 31;
        limb = (limb << 1) | carry;
        carry = out;
    }
    // A limb is added only for a set bit, so an empty number stays empty while zeros are shifted
    // in.
    if (carry)
        a.push_back(carry);
}

int CompareLimbs(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::size_t na = SignificantLimbs(a);
    std::size_t nb = SignificantLimbs(b);
    if (na != nb)
        return na < nb ? -1 : 1;
    // With equal significant lengths, the highest differing limb decides.
    for (std::size_t i = na; i != 0; --i)
        if (a[i - 1] != b[i - 1])
            return a[i - 1] < b[i - 1] ? -1 : 1;
    return 0;
}

} // namespace

void UInt::add(const UInt& rhs, std::uint32_t shift) {
    auto rhsSize = static_cast<std::uint32_t>(rhs.m_Limbs.size());
    // The sum is taken in 32 bits, so a wrapped result is smaller than shift: 1 limb at shift
    // 4294967295 gives 0.
    if (rhsSize + shift < shift)
        throwPreconditionFailed(__FILE__, __LINE__, "rhs.size() + shift >= shift");
    if (m_Limbs.size() < shift)
        m_Limbs.resize(shift, 0);
    std::uint64_t carry = 0;
    std::size_t i = 0;
    for (; i != rhsSize && shift + i < m_Limbs.size(); ++i) {
        std::uint64_t sum = std::uint64_t(m_Limbs[shift + i]) + rhs.m_Limbs[i] + carry;
        m_Limbs[shift + i] = static_cast<std::uint32_t>(sum);
        carry = sum >> c_LimbBits;
    }
    // If rhs ran out first, the carry ripples up through the limbs already here. Otherwise the
    // remaining limbs of rhs are appended, with the carry added in.
    if (i == rhsSize) {
        for (std::size_t j = shift + i; carry != 0 && j != m_Limbs.size(); ++j) {
            std::uint64_t sum = std::uint64_t(m_Limbs[j]) + carry;
            m_Limbs[j] = static_cast<std::uint32_t>(sum);
            carry = sum >> c_LimbBits;
        }
    } else {
        for (; i != rhsSize; ++i) {
            std::uint64_t sum = std::uint64_t(rhs.m_Limbs[i]) + carry;
            m_Limbs.push_back(static_cast<std::uint32_t>(sum));
            carry = sum >> c_LimbBits;
        }
    }
    if (carry != 0)
        m_Limbs.push_back(static_cast<std::uint32_t>(carry));
}

UInt& UInt::operator*=(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : m_Limbs) {
        // Cannot overflow: (2^32 - 1)^2 + (2^32 - 1) is below 2^64.
        std::uint64_t product = std::uint64_t(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> c_LimbBits;
    }
    if (carry != 0)
        m_Limbs.push_back(static_cast<std::uint32_t>(carry));
    return *this;
}

UInt& UInt::operator*=(const UInt& rhs) {
    // The product is built apart because *this is needed unchanged for each partial product; this
    // also lets rhs be *this.
    UInt result;
    for (std::size_t i = rhs.m_Limbs.size(); i != 0; --i) {
        UInt partial = *this;
        partial *= rhs.m_Limbs[i - 1];
        result.add(partial, static_cast<std::uint32_t>(i - 1));
    }
    m_Limbs = std::move(result.m_Limbs);
    return *this;
}

UInt& UInt::operator>>=(std::uint32_t bits) {
    if (m_Limbs.empty())
        return *this;
    // Capped at the limb count, so a shift past the top leaves no limbs, which is 0.
    std::size_t dropped = std::min<std::size_t>(bits / c_LimbBits, m_Limbs.size());
    m_Limbs.erase(m_Limbs.begin(), m_Limbs.begin() + std::ptrdiff_t(dropped));
    std::uint32_t rest = bits % c_LimbBits;
    // With rest 0 the loop must be skipped, as shifting a 32-bit limb by 32 is undefined. Going
    // upwards, limb i + 1 is still unshifted when its low bits are taken.
    if (!m_Limbs.empty() && rest != 0) {
        for (std::size_t i = 0; i != m_Limbs.size(); ++i) {
            std::uint32_t high = i + 1 < m_Limbs.size() ? m_Limbs[i + 1] << (c_LimbBits - rest) : 0;
            m_Limbs[i] = (m_Limbs[i] >> rest) | high;
        }
    }
    if (!m_Limbs.empty() && m_Limbs.back() == 0)
        m_Limbs.pop_back();
    return *this;
}

UInt& UInt::operator++() {
    // A limb that wraps to 0 passes the carry on: {0xFFFFFFFF} becomes {0, 1}, and no limbs become
    // {1}.
    for (auto& limb : m_Limbs)
        if (++limb != 0)
            return *this;
    m_Limbs.push_back(1);
    return *this;
}

UInt& UInt::operator/=(const UInt& rhs) {
    if (rhs.IsZero())
        throwPreconditionFailed(__FILE__, __LINE__, "divisor != 0");
    std::vector<std::uint32_t> quotient(std::max<std::size_t>(SignificantLimbs(m_Limbs), 1), 0);
    std::vector<std::uint32_t> remainder;
    // Binary long division from the highest bit down. The remainder is below rhs before each step,
    // so after doubling it is below 2 x rhs and one subtraction suffices. For 7 / 2 the remainders
    // after each step are 1, 1, 1 and the quotient bits 0, 1, 1, giving 3.
    for (std::size_t bit = SignificantLimbs(m_Limbs) * c_LimbBits; bit != 0; --bit) {
        std::size_t i = bit - 1;
        ShiftInBit(remainder, (m_Limbs[i / c_LimbBits] >> (i % c_LimbBits)) & 1);
        if (CompareLimbs(remainder, rhs.m_Limbs) >= 0) {
            SubtractInPlace(remainder, rhs.m_Limbs);
            quotient[i / c_LimbBits] |= std::uint32_t(1) << (i % c_LimbBits);
        }
    }
    quotient.resize(std::max<std::size_t>(SignificantLimbs(quotient), 1));
    m_Limbs = std::move(quotient);
    return *this;
}

std::uint32_t UInt::ShiftToOdd() {
    std::uint32_t zeros = 0;
    for (auto limb : m_Limbs) {
        if (limb != 0) {
            // For {0, 8} this is 32 + 3 = 35, and the shift leaves {1}. The shift alters the limbs
            // being iterated, so the return must follow at once.
            zeros += static_cast<std::uint32_t>(std::countr_zero(limb));
            *this >>= zeros;
            return zeros;
        }
        zeros += c_LimbBits;
    }
    m_Limbs.clear();
    return 0xFFFFFFFF;
}

void UInt::StripLSB(std::uint32_t bits) {
    // Rounded up to whole limbs: 40 bits keep 2 limbs, the upper one masked with 0xFF. With fewer
    // limbs than that, the value is already below 2^bits.
    std::size_t kept = (std::size_t(bits) + c_LimbBits - 1) / c_LimbBits;
    if (m_Limbs.size() < kept)
        return;
    m_Limbs.resize(kept);
    std::uint32_t topBits = bits % c_LimbBits;
    if (topBits != 0)
        m_Limbs.back() &= (std::uint32_t(1) << topBits) - 1;
}

bool UInt::IsZero() const {
    return SignificantLimbs(m_Limbs) == 0;
}

int UInt::Compare(const UInt& a, const UInt& b) {
    return CompareLimbs(a.m_Limbs, b.m_Limbs);
}

} // namespace kel::Big
