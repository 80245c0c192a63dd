// LUT masks: the 6-input mask read from a cell's cover, and the 4-LUT
// fields of a format-5 mask.
#include <gtest/gtest.h>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_lutcell_util.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Identity: input pattern p is looked up p places below the mask's top bit.
int l_idx6(int p) { return p; }
}  // namespace

TEST(HostLutmask, MaskFromCoverCountsPatternsFromTheTop)
{
    CDB_ATOM_NETLIST nl;
    struct CASE
    {
        std::vector<std::string> cover;
        bool (*f)(int p);  // the function of the pattern in0 + 2 in1 + ...
    };
    // The leftmost character of a cover row is in0, so "011 1" means in0=0, in1=1, in2=1, which is
    // p & 7 == 6. A row ending in 0 lists patterns that give Low, and the patterns it leaves out
    // give High.
    const CASE cases[] = {
        {{"11 1"}, [](int p) { return (p & 3) == 3; }},  // AND of in0, in1; in2..in5 repeat
        {{"00 0"}, [](int p) { return (p & 3) != 0; }},  // an off-set cover
        {{"1-0 1", "011 1"}, [](int p) { return ((p & 1) && !(p & 4)) || (p & 7) == 6; }},
        {{"1"}, [](int) { return true; }},  // constant High
        {{}, [](int) { return false; }},    // constant Low
        {{"111111 1"}, [](int p) { return p == 63; }},
    };
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "l" + std::to_string(nl.num_atoms()));
        lut->set_cover(c.cover);
        const unsigned long long m = CUT_LUTCELL_UTIL::get_lutmask(lut);
        // Pattern 0 is bit 63 and pattern 63 is bit 0. For "11 1", p=3 is the first High pattern,
        // read at bit 60.
        for (int p = 0; p < 64; ++p)
            EXPECT_EQ((m >> (63 - l_idx6(p)) & 1) != 0, c.f(p)) << lut->get_string_hpath() << " p=" << p;
    }
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    // An atom that is not a LUT yields an empty mask.
    EXPECT_EQ(CUT_LUTCELL_UTIL::get_lutmask(ff), 0u);
}

TEST(HostLutmask, EveryFourLutFieldReadsBack)
{
    CDB_LUTMASK m;
    // Field k fills bits 16k to 16k+15, so 0x1111 is the lowest.
    m.set_value(5, 0x4444333322221111ull);
    const unsigned long long fields[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (int k = 0; k < 4; ++k) {
        const CDB_LUTMASK sub = m.get_sub_lutmask_from_4luts(k == 0, k == 1, k == 2, k == 3);
        EXPECT_EQ(sub.get_value(), fields[k]) << k;
        EXPECT_EQ(sub.get_format(), 5);
    }
    // Chosen fields are packed from bit 0 without gaps: the second lands in bits 0-15, the fourth
    // in bits 16-31.
    EXPECT_EQ(m.get_sub_lutmask_from_4luts(false, true, false, true).get_value(), 0x44442222ull);
    CDB_LUTMASK other;
    // Any format but 5 has to be refused, and the error text is the failed condition.
    other.set_value(3, 1);
    EXPECT_EQ(internal_error_text([&] { (void)other.get_sub_lutmask_from_4luts(true, false, false, false); }),
              "m_format == 5");

    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "adder");
    EXPECT_EQ(CUT_LUTCELL_UTIL::get_adder_lutmask(lut, true), 0u);
    lut->set_adder_lutmask_value(0xABCDull);
    EXPECT_EQ(CUT_LUTCELL_UTIL::get_adder_lutmask(lut, true), 0xABCDull);
}
