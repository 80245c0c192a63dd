// LUT-cell output values read from the cell's masks, per architecture and
// mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "rtm/restrictions/rtm_initial_condition.h"
#include "tests/support/rtm_test_support.h"

namespace {

using HT = RTM_INIT_COND_UTIL_HT;
using RZ = RTM_INIT_COND_UTIL_RZ;

// A LUT cell whose 6-input mask is `mask` (a cover with one row per set
// bit) and whose listed outputs have a load.
class RtmInitCondLut : public ::testing::Test
{
protected:
    CDB_ATOM_NODE* cell(unsigned long long mask, std::vector<int> loaded_outputs, bool extended = false,
                        bool shared = false)
    {
        CDB_ATOM_NODE* c = m_nl.create_atom(CDB_ATOM_KIND_LUT, "c" + std::to_string(m_nl.num_atoms()));
        std::vector<std::string> rows;
        for (int p = 0; p < 64; ++p) {
            if ((mask >> (63 - p) & 1) == 0) continue;
            std::string row;
            for (int i = 0; i < 6; ++i) row.push_back((p >> i & 1) ? '1' : '0');
            rows.push_back(row + " 1");
        }
        c->set_cover(rows);
        c->set_bit(44, extended);
        c->set_bit(43, shared);
        for (int type : loaded_outputs) {
            CDB_ATOM_OTERM* o = m_nl.add_oterm(c, type, 0, "o" + std::to_string(type));
            CDB_ATOM_NODE* pad = m_nl.create_atom(CDB_ATOM_KIND_OUTPUT, c->get_string_hpath() + "_pad");
            m_nl.connect(o, m_nl.add_iterm(pad, DB_IPORT_PADIN, 0, "i"));
        }
        return c;
    }
    // Inputs in0..in8 from a text of nine digits.
    static std::vector<int> in(const char* bits)
    {
        std::vector<int> v;
        for (const char* b = bits; *b != '\0'; ++b) v.push_back(*b - '0');
        return v;
    }

    CDB_ATOM_NETLIST m_nl;
};

}  // namespace

TEST_F(RtmInitCondLut, HtSumAndCarryArePropagateAndGenerate)
{
    // Propagate (bits 0..15) is 1 for in0..in3 = 1000 only; generate (bits
    // 16..31) is 1 for 0100 only.
    const unsigned long long m = 1ull << (15 - 1) | 1ull << (31 - 2);
    CDB_ATOM_NODE* c = cell(m, {DB_OPORT_SUMOUT, DB_OPORT_CARRY_OUT});
    struct CASE
    {
        const char* in;
        int sum, carry;
    };
    const CASE cases[] = {
        {"100000001", 0, 1},                       // p = 1, carry in 1
        {"100000000", 1, 0},                       // p = 1, carry in 0
        {"010000000", 0, 1},                       // p = 0: carry = g = 1
        {"010000001", 1, 1}, {"000000000", 0, 0},  // p = 0, g = 0
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(HT::compute_sumout_of_lut(c, in(k.in)), k.sum);
        EXPECT_EQ(HT::compute_carryout_of_lut(c, in(k.in)), k.carry);
    }
    EXPECT_TRUE(HT::is_in_arithmetic_mode(c));
}

TEST_F(RtmInitCondLut, ExtendedAndNormalModeCombinationalOutputs)
{
    struct CASE
    {
        int bit;  // the one set mask bit
        bool rz, extended;
        const char* in;
        int value;
    };
    const CASE cases[] = {
        // HT extended: in7 = 1 reads M[31 - idx5(in0..in4)].
        {31 - 17, false, true, "100010010", 1},
        {31 - 17, false, true, "100010000", 0},
        // in7 = 0 reads M[63 - idx5(in0, in1, in5, in6, in4)].
        {63 - (1 + 4), false, true, "100001000", 1},
        {63 - (1 + 4), false, true, "101000000", 0},
        // RZ normal: all inputs 1 read M[0], all 0 read M[63].
        {0, true, false, "111111000", 1},
        {63, true, false, "000000000", 1},
        {0, true, false, "000000000", 0},
        // RZ extended: in4 = 1, in5 = 0 reads M[47 - idx4(in0..in3)].
        {47 - 3, true, true, "110010000", 1},
        {47, true, true, "000010000", 1},
        {32, true, true, "111110000", 1},
        // in4 = 1, in5 = 1 reads M[15 - idx4].
        {15 - 3, true, true, "110011000", 1},
        // in4 = 0: i = idx4(in0, in1, in6, in3); M[31 - i] when in5 = 1.
        {31 - 4, true, true, "000001100", 1},
        {63 - 4, true, true, "000000100", 1},
        {63 - 4, true, true, "001000000", 0},
    };
    for (const CASE& k : cases) {
        CDB_ATOM_NODE* c = cell(1ull << k.bit, {DB_OPORT_COMBOUT}, k.extended);
        SCOPED_TRACE(std::string(k.in) + " bit " + std::to_string(k.bit));
        EXPECT_EQ(k.rz ? RZ::compute_combout_of_lut(c, in(k.in)) : HT::compute_combout_of_lut(c, in(k.in)), k.value);
    }
    // HT outside extended mode uses the RZ normal rule.
    CDB_ATOM_NODE* normal = cell(1ull, {DB_OPORT_COMBOUT});
    EXPECT_EQ(HT::compute_combout_of_lut(normal, in("111111000")), 1);
}

TEST_F(RtmInitCondLut, RzArithmeticOutputs)
{
    // S1 (adder bits 0..15) is 1 for in0..in3 = 0000 only; S2 (bits 16..31)
    // is 1 for idx4 = 15 only.
    const unsigned long long adder = 1ull << 15 | 1ull << (16 + 0);
    CDB_ATOM_NODE* shared = cell(0, {DB_OPORT_SUMOUT, DB_OPORT_CARRY_OUT, DB_OPORT_SHAREOUT}, false, true);
    shared->set_adder_lutmask_value(adder);
    // Shared: carry is the majority of S1 bit, in7, in8; sum their parity.
    struct CASE
    {
        const char* in;
        int sum, carry;
    };
    const CASE shared_cases[] = {
        {"000000000", 1, 0}, {"000000010", 0, 1}, {"000000011", 1, 1},
        {"100000011", 0, 1}, {"100000010", 1, 0}, {"100000000", 0, 0},
    };
    for (const CASE& k : shared_cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(RZ::compute_sumout_of_lut(shared, in(k.in)), k.sum);
        EXPECT_EQ(RZ::compute_carryout_of_lut(shared, in(k.in)), k.carry);
    }
    EXPECT_EQ(RZ::compute_shareout_of_lut(shared, in("111100000")), 1);
    EXPECT_EQ(RZ::compute_shareout_of_lut(shared, in("011100000")), 0);

    // Normal: the second operand is 1 - S2[15 - idx4(in0, in1, in2, in5)].
    CDB_ATOM_NODE* normal = cell(0, {DB_OPORT_SUMOUT, DB_OPORT_CARRY_OUT});
    normal->set_adder_lutmask_value(adder);
    const CASE normal_cases[] = {
        {"000000000", 0, 1},  // S1 1, operand 1, in7 0
        {"111001000", 0, 0},  // S1 0 (idx4 7), S2 bit for (1,1,1,1) is 1: operand 0
        {"111000000", 1, 0},  // S2 index (1,1,1,0): operand 1
        {"000000010", 1, 1},
    };
    for (const CASE& k : normal_cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(RZ::compute_sumout_of_lut(normal, in(k.in)), k.sum);
        EXPECT_EQ(RZ::compute_carryout_of_lut(normal, in(k.in)), k.carry);
    }
    EXPECT_TRUE(RZ::is_in_arithmetic_mode(normal));
}

TEST_F(RtmInitCondLut, OutputsWithoutLoadsGiveMinusOne)
{
    CDB_ATOM_NODE* c = cell(~0ull, {});
    m_nl.add_oterm(c, DB_OPORT_COMBOUT, 0, "unloaded");
    const std::vector<int> v = in("000000000");
    EXPECT_EQ(HT::compute_combout_of_lut(c, v), -1);
    EXPECT_EQ(HT::compute_sumout_of_lut(c, v), -1);
    EXPECT_EQ(HT::compute_carryout_of_lut(c, v), -1);
    EXPECT_EQ(RZ::compute_combout_of_lut(c, v), -1);
    EXPECT_EQ(RZ::compute_sumout_of_lut(c, v), -1);
    EXPECT_EQ(RZ::compute_shareout_of_lut(c, v), -1);
    EXPECT_EQ(RZ::compute_carryout_of_lut(c, v), -1);
    EXPECT_FALSE(HT::is_in_arithmetic_mode(c));
    EXPECT_FALSE(RZ::is_in_arithmetic_mode(c));
}

TEST_F(RtmInitCondLut, RulesOfTheOtherModeAndNonCellsAreInternalErrors)
{
    CDB_ATOM_NODE* normal = cell(0, {DB_OPORT_COMBOUT});
    CDB_ATOM_NODE* extended = cell(0, {DB_OPORT_COMBOUT}, true, true);
    CDB_ATOM_NODE* ff = m_nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    const std::vector<int> v = in("000000000");
    EXPECT_EQ(rtm_internal_error([&] { HT::compute_combout_of_lut_extended_mode(normal, v); }),
              "is_in_extended_mode(node)");
    EXPECT_EQ(rtm_internal_error([&] { RZ::compute_combout_of_lut_extended_mode(normal, v); }),
              "is_in_extended_mode(node)");
    EXPECT_EQ(rtm_internal_error([&] { RZ::compute_combout_of_lut_normal_mode(extended, v); }),
              "!is_in_extended_mode(node)");
    EXPECT_EQ(rtm_internal_error([&] { RZ::compute_sumout_of_lut_in_shared_arithmetic_mode(normal, v); }),
              "is_in_shared_mode(node)");
    EXPECT_EQ(rtm_internal_error([&] { RZ::compute_carryout_of_lut_in_normal_arithmetic_mode(extended, v); }),
              "!is_in_shared_mode(node)");
    EXPECT_EQ(rtm_internal_error([&] { HT::compute_sumout_of_lut(ff, v); }), "node->is_lutcell_comb()");
    EXPECT_EQ(rtm_internal_error([&] { RZ::is_in_arithmetic_mode(ff); }),
              "node->is_lutcell_comb() || node->is_lutcell_hsadder()");
    EXPECT_EQ(rtm_internal_error([&] { HT::compute_carryout_of_lut(nullptr, v); }), "node");
}
