// Host fixed-width bit set over one unsigned word: bit n is element n.
// A plain value; no locking.
#pragma once

#include <climits>

// A number of NUM_BITS or more is never an element: test gives false for it, and set and reset
// leave the word as it is.
template <class WORD>
class GEN_BITSET
{
public:
    static constexpr unsigned int NUM_BITS = sizeof(WORD) * CHAR_BIT;

    GEN_BITSET() = default;
    explicit GEN_BITSET(WORD bits) : m_bits(bits) {}

    // The range test must come first, because a shift by the word's width or more is undefined.
    bool test(unsigned int n) const { return n < NUM_BITS && ((m_bits >> n) & WORD{1}) != 0; }
    void set(unsigned int n)
    {
        // WORD{1} rather than 1 gives the shift the word's width: set(40) on a 64-bit WORD would
        // overflow a 32-bit int.
        if (n < NUM_BITS) m_bits |= WORD{1} << n;
    }
    void reset(unsigned int n)
    {
        if (n < NUM_BITS) m_bits &= ~(WORD{1} << n);
    }
    void reset() { m_bits = 0; }
    bool none() const { return m_bits == 0; }
    bool any() const { return m_bits != 0; }
    WORD to_ullong() const { return m_bits; }
    void assign(WORD bits) { m_bits = bits; }

    GEN_BITSET& operator|=(const GEN_BITSET& o)
    {
        m_bits |= o.m_bits;
        return *this;
    }
    GEN_BITSET& operator&=(const GEN_BITSET& o)
    {
        m_bits &= o.m_bits;
        return *this;
    }
    // A WORD narrower than int is promoted before ~, and the cast drops the extra high bits: an
    // 8-bit 0x0F gives 0xF0.
    GEN_BITSET operator~() const { return GEN_BITSET(static_cast<WORD>(~m_bits)); }
    bool operator==(const GEN_BITSET& o) const { return m_bits == o.m_bits; }
    bool operator!=(const GEN_BITSET& o) const { return m_bits != o.m_bits; }

private:
    WORD m_bits = 0;
};
