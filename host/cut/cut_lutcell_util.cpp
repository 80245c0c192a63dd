#include "host/cut/cut_lutcell_util.h"

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"

#include <string>
#include <vector>

bool CUT_LUTCELL_UTIL::atom_is_lutcell_in_carry_chain(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return false;
    const CDB_ATOM_ITERM* cin = atom->get_input_term_by_type(DB_IPORT_CARRY_IN, 0);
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
    unsigned long long mask = 0;
    for (int p = 0; p < 64; ++p) {
        // Rows list either the on-set (output 1) or the off-set (output 0).
        bool matched = false, on_set = true;
        for (const std::string& row : rows) {
            const size_t space = row.find(' ');
            const std::string in = space == std::string::npos ? std::string() : row.substr(0, space);
            on_set = row.back() == '1';
            bool match = true;
            for (size_t i = 0; i < in.size() && match; ++i) {
                const int bit = i < 6 ? (p >> i & 1) : 0;
                match = in[i] == '-' || (in[i] == '1') == (bit != 0);
            }
            matched = matched || match;
        }
        const bool value = rows.empty() ? false : (on_set ? matched : !matched);
        if (value) mask |= 1ull << (63 - p);
    }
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
        out |= (m_value >> (16 * k) & 0xFFFFull) << (16 * at);
        ++at;
    }
    CDB_LUTMASK sub;
    sub.set_value(5, out);
    return sub;
}
