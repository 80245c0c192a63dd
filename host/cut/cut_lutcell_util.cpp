/*
 * Reads logic-cell atoms: carry-chain membership, arithmetic mode, connected inputs and LUT masks.
 * The atom queries take a null atom as no cell and answer false or 0. The LUT mask counts input
 * patterns from the top bit down, while CDB_LUTMASK counts its 16-bit fields from bit 0 up.
 */
#include "host/cut/cut_lutcell_util.h"

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"

#include <string>
#include <vector>

bool CUT_LUTCELL_UTIL::atom_is_lutcell_in_carry_chain(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return false;
    const CDB_ATOM_ITERM* cin = atom->get_input_term_by_type(DB_IPORT_CARRY_IN, 0);
    // Either side is enough: the first cell of a chain may have no carry source, the last no carry
    // sink.
    if (cin != nullptr && cin->get_source(CDB_TRAVERSE::FLATTEN) != nullptr) return true;
    const CDB_ATOM_OTERM* cout = atom->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0);
    return cout != nullptr && cout->has_fanout(CDB_TRAVERSE::FLATTEN);
}

bool CUT_LUTCELL_UTIL::atom_is_arithmetic_mode_lutcell(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return false;
    const std::string* v = atom->find_param("operation_mode");
    return v != nullptr && *v == "arithmetic";
}

int CUT_LUTCELL_UTIL::get_num_lut_inputs(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr) return 0;
    int n = 0;
    for (const auto& t : atom->iterms())
        if (t != nullptr && t->get_port_type() >= 12 && t->get_port_type() <= 19 && t->is_connected()) ++n;
    return n;
}

unsigned long long CUT_LUTCELL_UTIL::get_lutmask(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return 0;
    const std::vector<std::string>& rows = atom->get_cover();
    if (rows.empty()) return 0;
    // The patterns p (in0 + 2 in1 + ...) with input i High, as 64-bit sets.
    static const unsigned long long s_input_high[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull,
                                                       0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull,
                                                       0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    // Rows list either the on-set (output 1) or the off-set (output 0).
    unsigned long long matched = 0;
    for (const std::string& row : rows) {
        const size_t space = row.find(' ');
        // A row without a space, such as the lone "1" of a constant, has no input columns, so m
        // stays all ones and matches every pattern.
        const size_t width = space == std::string::npos ? 0 : space;
        unsigned long long m = ~0ull;
        for (size_t i = 0; i < width; ++i) {
            const char c = row[i];
            if (c == '-') continue;
            // Inputs past the sixth read 0 in every pattern.
            const unsigned long long high = i < 6 ? s_input_high[i] : 0ull;
            // Row "11 1" ANDs 0xAAAA... with 0xCCCC... to 0x8888..., the patterns whose low two
            // bits are both 1.
            m &= c == '1' ? high : ~high;
        }
        matched |= m;
    }
    // The last row's output character sets the polarity for the whole cover, so this relies on all
    // rows sharing one output value.
    const unsigned long long by_pattern = rows.back().back() == '1' ? matched : ~matched;
    // Bit p of the pattern set is bit 63 - p of the mask.
    unsigned long long mask = 0;
    // For row "11 1", pattern 3 goes to bit 60, and 0x8888888888888888 becomes 0x1111111111111111.
    for (int p = 0; p < 64; ++p)
        if ((by_pattern >> p & 1u) != 0) mask |= 1ull << (63 - p);
    return mask;
}

unsigned long long CUT_LUTCELL_UTIL::get_adder_lutmask(const CDB_ATOM_NODE* atom, bool /*physical*/)
{
    return atom == nullptr ? 0 : atom->get_adder_lutmask_value();
}

void CDB_LUTMASK::set_value(int format, unsigned long long value)
{
    m_format = format;
    m_value = value;
}

CDB_LUTMASK CDB_LUTMASK::get_sub_lutmask_from_4luts(bool lut0, bool lut1, bool lut2, bool lut3) const
{
    MSG_CHECK_IN(m_format == 5, "CDB", __FILE__);
    const bool chosen[4] = {lut0, lut1, lut2, lut3};
    unsigned long long out = 0;
    int at = 0;
    for (int k = 0; k < 4; ++k) {
        if (!chosen[k]) continue;
        // Choosing fields 1 and 3 of 0x4444333322221111 gives 0x44442222; the unfilled upper
        // fields stay 0.
        out |= (m_value >> (16 * k) & 0xFFFFull) << (16 * at);
        ++at;
    }
    CDB_LUTMASK sub;
    sub.set_value(5, out);
    return sub;
}
