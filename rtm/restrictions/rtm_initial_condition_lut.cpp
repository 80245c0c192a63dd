// LUT-cell output values from the cell's LUT masks.
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/restrictions/rtm_initial_condition.h"

#include "host/cut/cut_lutcell_util.h"
#include "host/msg/msg.h"

namespace {

constexpr int EXTENDED_MODE_BIT = 44;
constexpr int SHARED_MODE_BIT = 43;

// k has to lie in 0 to 63, since a shift outside the width of the mask is undefined. The callers
// keep to this by passing inputs that are 0 or 1.
int l_bit(unsigned long long mask, int k) { return static_cast<int>(mask >> k & 1u); }
// The first argument has the lowest weight: a=1, b=0, c=1, d=0 gives index 5. Values other than 0
// and 1 would run into the neighbouring weights.
int l_idx4(int a, int b, int c, int d) { return a + 2 * b + 4 * c + 8 * d; }
int l_idx5(int a, int b, int c, int d, int e) { return l_idx4(a, b, c, d) + 16 * e; }

// The models index the inputs directly up to in[8], so a shorter vector has to be stopped here.
// Callers that only test a mode pass null.
void l_check_cell(const CDB_ATOM_NODE* node, const std::vector<int>* in)
{
    RTM_ASSERT(node);
    RTM_ASSERT(node->is_lutcell_comb());
    if (in != nullptr) RTM_ASSERT(in->size() >= 9);
}

bool l_connected(const CDB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE type) { return rtm_is_connected(node, type); }

// S1 and S2 of the cell's adder mask.
void l_sub_masks(const CDB_ATOM_NODE* node, unsigned long long& s1, unsigned long long& s2)
{
    RTM_INIT_COND_UTIL_RZ::get_arithmetic_mode_sub_lutmask(CUT_LUTCELL_UTIL::get_adder_lutmask(node, true), s1, s2);
}

}  // namespace

// --- HT ------------------------------------------------------------------------

bool RTM_INIT_COND_UTIL_HT::is_in_arithmetic_mode(const CDB_ATOM_NODE* node)
{
    l_check_cell(node, nullptr);
    // Only the sum and carry outputs count here, whereas the RZ test also accepts a connected
    // share output.
    return l_connected(node, DB_OPORT_SUMOUT) || l_connected(node, DB_OPORT_CARRY_OUT);
}

bool RTM_INIT_COND_UTIL_HT::is_in_extended_mode(const CDB_ATOM_NODE* node)
{
    l_check_cell(node, nullptr);
    return node->test_bit(EXTENDED_MODE_BIT);
}

// Returns 0 or 1, or -1 when the output is not connected, so the result can't be taken as a plain
// truth value. Outside extended mode it borrows the RZ six-input model.
int RTM_INIT_COND_UTIL_HT::compute_combout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_COMBOUT)) return -1;
    return is_in_extended_mode(node) ? compute_combout_of_lut_extended_mode(node, in)
                                     : RTM_INIT_COND_UTIL_RZ::compute_combout_of_lut_normal_mode(node, in);
}

// in[7] picks half of the mask: 1 reads bits 31 to 0 with in[2] and in[3], and 0 reads bits 63 to
// 32 with in[5] and in[6] in their place. With in[0]=1 and the other index inputs 0, the index is
// 1, so the bit read is 30 or 62.
int RTM_INIT_COND_UTIL_HT::compute_combout_of_lut_extended_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(is_in_extended_mode(node));
    const unsigned long long m = CUT_LUTCELL_UTIL::get_lutmask(node);
    if (in[7] == 1) return l_bit(m, 31 - l_idx5(in[0], in[1], in[2], in[3], in[4]));
    return l_bit(m, 63 - l_idx5(in[0], in[1], in[5], in[6], in[4]));
}

int RTM_INIT_COND_UTIL_HT::compute_sumout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_SUMOUT)) return -1;
    const unsigned long long m = CUT_LUTCELL_UTIL::get_lutmask(node);
    // The low 16 mask bits hold the function of the first four inputs, stored from the top down,
    // and in[8] is then XORed in. Inputs 1, 1, 0, 0 give index 3 and so mask bit 12.
    return l_bit(m, 15 - l_idx4(in[0], in[1], in[2], in[3])) ^ in[8];
}

int RTM_INIT_COND_UTIL_HT::compute_carryout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_CARRY_OUT)) return -1;
    const unsigned long long m = CUT_LUTCELL_UTIL::get_lutmask(node);
    const int i = l_idx4(in[0], in[1], in[2], in[3]);
    // Bits 15 to 0 say whether in[8] is passed on, and bits 31 to 16 say whether a carry arises
    // regardless of it. For index 3 these are bits 12 and 28, so with bit 12 set and bit 28 clear
    // the carry out equals in[8].
    return (l_bit(m, 15 - i) & in[8]) | l_bit(m, 31 - i);
}

// --- RZ ------------------------------------------------------------------------

bool RTM_INIT_COND_UTIL_RZ::is_in_arithmetic_mode(const CDB_ATOM_NODE* node)
{
    RTM_ASSERT(node);
    if (!node->is_lutcell_comb())
        MSG_INTERNAL_ERROR::report("node->is_lutcell_comb() || node->is_lutcell_hsadder()", "RTM", __FILE__, __LINE__);
    // One connected output of these types is enough. A port that the cell lacks yields a null
    // oterm and is passed over.
    for (int type : {static_cast<int>(DB_OPORT_SUMOUT), static_cast<int>(DB_OPORT_CARRY_OUT),
                     static_cast<int>(DB_OPORT_SHAREOUT)}) {
        const CDB_ATOM_OTERM* oterm = node->get_output_term_by_type(type, 0);
        if (oterm != nullptr && cdb_is_connected(oterm, CDB_TRAVERSE::FLATTEN)) return true;
    }
    return false;
}

bool RTM_INIT_COND_UTIL_RZ::is_in_extended_mode(const CDB_ATOM_NODE* node)
{
    l_check_cell(node, nullptr);
    return node->test_bit(EXTENDED_MODE_BIT);
}

bool RTM_INIT_COND_UTIL_RZ::is_in_shared_mode(const CDB_ATOM_NODE* node)
{
    l_check_cell(node, nullptr);
    return node->test_bit(SHARED_MODE_BIT);
}

// Follows the HT convention of -1 for an unconnected output. The mode has to be settled here,
// because each of the two models asserts its own mode.
int RTM_INIT_COND_UTIL_RZ::compute_combout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_COMBOUT)) return -1;
    return is_in_extended_mode(node) ? compute_combout_of_lut_extended_mode(node, in)
                                     : compute_combout_of_lut_normal_mode(node, in);
}

int RTM_INIT_COND_UTIL_RZ::compute_combout_of_lut_normal_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(!is_in_extended_mode(node));
    const unsigned long long m = CUT_LUTCELL_UTIL::get_lutmask(node);
    // in[0] has the lowest weight and in[6] to in[8] play no part. The mask is read from its top
    // bit down, so all zeros read bit 63, while in[0]=1 and in[5]=1 give index 33 and bit 30.
    const int idx6 = in[0] + 2 * in[1] + 4 * in[2] + 8 * in[3] + 16 * in[4] + 32 * in[5];
    return l_bit(m, 63 - idx6);
}

int RTM_INIT_COND_UTIL_RZ::compute_combout_of_lut_extended_mode(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(is_in_extended_mode(node));
    const unsigned long long m = CUT_LUTCELL_UTIL::get_lutmask(node);
    // in[4] decides whether in[2] or in[6] is the third index input, and in[5] then picks one of
    // two 16-bit blocks. With in[4]=1 and in[5]=0, index 5 reads bit 47 - 5 = 42.
    if (in[4] == 1) {
        const int i = l_idx4(in[0], in[1], in[2], in[3]);
        return l_bit(m, in[5] == 1 ? 15 - i : 47 - i);
    }
    // These are the two blocks left over, bits 31 to 16 and 63 to 48. The four cases together
    // cover the 64 mask bits without overlap.
    const int i = l_idx4(in[0], in[1], in[6], in[3]);
    return l_bit(m, in[5] == 1 ? 31 - i : 63 - i);
}

// Loads the mask once and extracts two four-input tables, chosen by which flag is set. The sum,
// carry and share models read each result through bits 15 to 0.
void RTM_INIT_COND_UTIL_RZ::get_arithmetic_mode_sub_lutmask(unsigned long long mask, unsigned long long& s1,
                                                            unsigned long long& s2)
{
    CDB_LUTMASK lutmask;
    lutmask.set_value(5, mask);
    s1 = lutmask.get_sub_lutmask_from_4luts(true, false, false, false).get_value();
    s2 = lutmask.get_sub_lutmask_from_4luts(false, true, false, false).get_value();
}

// Chooses the model by the shared-mode bit, as the carry function does, so that sum and carry of a
// cell come from the same addition.
int RTM_INIT_COND_UTIL_RZ::compute_sumout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_SUMOUT)) return -1;
    return is_in_shared_mode(node) ? compute_sumout_of_lut_in_shared_arithmetic_mode(node, in)
                                   : compute_sumout_of_lut_in_normal_arithmetic_mode(node, in);
}

int RTM_INIT_COND_UTIL_RZ::compute_sumout_of_lut_in_shared_arithmetic_mode(const CDB_ATOM_NODE* node,
                                                                           const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(is_in_shared_mode(node));
    unsigned long long s1 = 0, s2 = 0;
    l_sub_masks(node, s1, s2);
    // Adds three bits and keeps the low one. If the s1 bit, in[7] and in[8] are all 1, the total
    // is 3: the sum is 1, and the shared carry model gets 3 / 2 = 1 from the same terms.
    return (l_bit(s1, 15 - l_idx4(in[0], in[1], in[2], in[3])) + in[7] + in[8]) % 2;
}

int RTM_INIT_COND_UTIL_RZ::compute_sumout_of_lut_in_normal_arithmetic_mode(const CDB_ATOM_NODE* node,
                                                                           const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(!is_in_shared_mode(node));
    unsigned long long s1 = 0, s2 = 0;
    l_sub_masks(node, s1, s2);
    // The s2 bit is inverted before it is added, and its fourth index input is in[5], not in[3].
    // With an s1 bit of 1, an s2 bit of 0 and in[7]=0, the total is 1 + 1 + 0 = 2, so the sum is 0
    // and the carry is 1.
    return (l_bit(s1, 15 - l_idx4(in[0], in[1], in[2], in[3])) +
            (1 - l_bit(s2, 15 - l_idx4(in[0], in[1], in[2], in[5]))) + in[7]) %
           2;
}

int RTM_INIT_COND_UTIL_RZ::compute_shareout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_SHAREOUT)) return -1;
    unsigned long long s1 = 0, s2 = 0;
    l_sub_masks(node, s1, s2);
    // Here the s2 bit is used without inversion and with in[3] as the fourth index input. Neither
    // in[7] nor in[8] enters the result.
    return l_bit(s2, 15 - l_idx4(in[0], in[1], in[2], in[3]));
}

int RTM_INIT_COND_UTIL_RZ::compute_carryout_of_lut(const CDB_ATOM_NODE* node, const std::vector<int>& in)
{
    l_check_cell(node, &in);
    if (!l_connected(node, DB_OPORT_CARRY_OUT)) return -1;
    return is_in_shared_mode(node) ? compute_carryout_of_lut_in_shared_arithmetic_mode(node, in)
                                   : compute_carryout_of_lut_in_normal_arithmetic_mode(node, in);
}

int RTM_INIT_COND_UTIL_RZ::compute_carryout_of_lut_in_shared_arithmetic_mode(const CDB_ATOM_NODE* node,
                                                                             const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(is_in_shared_mode(node));
    unsigned long long s1 = 0, s2 = 0;
    l_sub_masks(node, s1, s2);
    // The high bit of the total whose low bit is the shared-mode sum. The two expressions must
    // change together, or sum and carry would describe different additions.
    return (l_bit(s1, 15 - l_idx4(in[0], in[1], in[2], in[3])) + in[7] + in[8]) / 2;
}

int RTM_INIT_COND_UTIL_RZ::compute_carryout_of_lut_in_normal_arithmetic_mode(const CDB_ATOM_NODE* node,
                                                                             const std::vector<int>& in)
{
    l_check_cell(node, &in);
    RTM_ASSERT(!is_in_shared_mode(node));
    unsigned long long s1 = 0, s2 = 0;
    l_sub_masks(node, s1, s2);
    // The same three terms as in the normal-mode sum, divided by 2 instead of reduced modulo 2.
    // The terms are 0 or 1, so the total is at most 3 and the result stays 0 or 1.
    return (l_bit(s1, 15 - l_idx4(in[0], in[1], in[2], in[3])) +
            (1 - l_bit(s2, 15 - l_idx4(in[0], in[1], in[2], in[5]))) + in[7]) /
           2;
}
