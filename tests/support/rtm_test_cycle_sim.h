// A cycle simulator over a host atom netlist, for tests that compare a design
// before and after its atom netlist is edited.
//
// One clock: every flip-flop (a bypassed one is a wire) takes its data input
// at each cycle's end. A flip-flop starts from its power-up value; don't-care
// and unknown power-ups start at 0, so designs compared from the first cycle
// must have none. LUTs evaluate their cover; ports, constants and inverted
// inputs are followed. The clock enable and the synchronous clear are
// simulated; any other control input must be unconnected or tied low.
// RAMs, latches and DSP blocks are not simulated: a netlist holding one is
// refused (`error()` says why and `run` returns no cycles).
#pragma once

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"

class RTM_TEST_CYCLE_SIM
{
public:
    explicit RTM_TEST_CYCLE_SIM(const CDB_ATOM_NETLIST& netlist)
    {
        for (CDB_ATOM_NODE* a : netlist.nodes()) {
            if (a->is_ram() || a->is_lutram() || a->is_latch() || a->is_mac() || a->is_fp_mac() || a->is_box()) {
                refuse(a, "is not simulated");
                continue;
            }
            if (a->is_io_ibuf() && a->iterms().empty()) m_inputs.emplace(a->get_string_hpath(), a);
            if (a->is_io_obuf()) m_outputs.emplace(a->get_string_hpath(), a);
            if (a->is_ff() && !CUT_DRIX_UTIL::is_ff_bypassed(a)) {
                m_ffs.push_back(a);
                for (const auto& t : a->iterms()) {
                    const int type = t->get_port_type();
                    if (type == DB_IPORT_D || type == DB_IPORT_CLK || type == DB_IPORT_ENA ||
                        t->is_used_as(DB_IPORT_SCLR))
                        continue;
                    if (t->is_connected() && !t->is_logical_gnd())
                        refuse(a, "has a control input " + t->get_port_name());
                }
            }
        }
    }

    // Empty unless the netlist cannot be simulated.
    const std::string& error() const { return m_error; }
    // Names of the output ports, in the order of a cycle's outputs.
    std::vector<std::string> output_names() const
    {
        std::vector<std::string> names;
        for (const auto& o : m_outputs) names.push_back(o.first);
        return names;
    }

    // Runs `cycles` cycles from power-up with inputs drawn from `seed` (one
    // bit per input port per cycle, ports in name order): each cycle's output
    // bits, in output_names() order, seen before the clock edge.
    std::vector<std::vector<int>> run(int cycles, unsigned seed)
    {
        std::vector<std::vector<int>> out;
        if (!m_error.empty()) return out;
        std::map<const CDB_ATOM_NODE*, int> state;
        for (const CDB_ATOM_NODE* ff : m_ffs) state[ff] = ff->powers_up() == CDB_POWER_UP_HIGH ? 1 : 0;
        std::mt19937 rng(seed);
        for (int c = 0; c < cycles && m_error.empty(); ++c) {
            m_values.clear();
            m_state = &state;
            for (const auto& in : m_inputs) {
                const int bit = static_cast<int>(rng() & 1u);
                for (const auto& o : in.second->oterms()) m_values[o.get()] = bit;
            }
            std::vector<int> row;
            for (const auto& o : m_outputs)
                row.push_back(iterm_value(o.second->iterms().empty() ? nullptr : o.second->iterms()[0].get()));
            std::map<const CDB_ATOM_NODE*, int> next;
            for (const CDB_ATOM_NODE* ff : m_ffs) {
                int v = state[ff];
                const CDB_ATOM_ITERM* ena = ff->get_input_term_by_type(DB_IPORT_ENA);
                if (ena == nullptr || !ena->is_connected() || iterm_value(ena) != 0)
                    v = iterm_value(ff->get_input_term_by_type(DB_IPORT_D));
                for (const auto& t : ff->iterms())
                    if (t->is_used_as(DB_IPORT_SCLR) && t->is_connected() && iterm_value(t.get()) != 0) v = 0;
                next[ff] = v;
            }
            state.swap(next);
            out.push_back(std::move(row));
        }
        m_state = nullptr;
        if (!m_error.empty()) out.clear();
        return out;
    }

private:
    void refuse(const CDB_ATOM_NODE* a, const std::string& why)
    {
        if (m_error.empty()) m_error = "atom " + a->get_string_hpath() + " " + why;
    }

    // An unconnected input reads 0.
    int iterm_value(const CDB_ATOM_ITERM* t)
    {
        if (t == nullptr || !t->is_connected()) return 0;
        const CDB_ATOM_OTERM* src = t->get_source();
        if (src == nullptr) return t->is_logical_gnd() ? 0 : 1;
        return oterm_value(src) ^ (t->is_inverted() ? 1 : 0);
    }

    int oterm_value(const CDB_ATOM_OTERM* o)
    {
        const auto found = m_values.find(o);
        if (found != m_values.end()) {
            if (found->second < 0) refuse(o->get_my_node(), "is on a combinational loop");
            return std::max(found->second, 0);
        }
        m_values[o] = -1;  // being evaluated
        const CDB_ATOM_NODE* a = o->get_my_node();
        int v = 0;
        if (a->is_ff()) {
            if (CUT_DRIX_UTIL::is_ff_bypassed(a))
                v = iterm_value(a->get_input_term_by_type(DB_IPORT_D));
            else
                v = (*m_state)[a];
        } else if (a->is_lcell_comb()) {
            v = lut_value(a);
        } else if (a->is_port() && !a->iterms().empty()) {
            v = iterm_value(a->iterms()[0].get());  // a hierarchy port is a wire
        } else {
            refuse(a, "drives " + o->get_prim_port_name() + " that is not simulated");
        }
        m_values[o] = v;
        return v;
    }

    // Rows "<inputs> <bit>": an on-set cover when a row gives 1, else an
    // off-set one; no rows is constant 0. Column k is input DATAIN + k.
    int lut_value(const CDB_ATOM_NODE* a)
    {
        const std::vector<std::string>& rows = a->get_cover();
        std::vector<int> in;
        for (const auto& t : a->iterms()) {
            const int k = t->get_port_type() - DB_IPORT_DATAIN;
            if (k < 0 || k > 7 || t->get_index() != 0) {
                refuse(a, "has an input " + t->get_port_name() + " that is not simulated");
                return 0;
            }
            if (static_cast<int>(in.size()) <= k) in.resize(static_cast<size_t>(k) + 1, 0);
            in[static_cast<size_t>(k)] = iterm_value(t.get());
        }
        if (rows.empty()) return 0;
        bool on_set = false;
        bool hit = false;
        for (const std::string& row : rows) {
            const size_t blank = row.find(' ');
            const std::string cols = blank == std::string::npos ? std::string() : row.substr(0, blank);
            const char bit = row.back();
            on_set = bit == '1';
            if (cols.size() != in.size() && !(cols.empty() && in.empty())) {
                refuse(a, "has a cover row '" + row + "' that does not fit its inputs");
                return 0;
            }
            bool match = true;
            for (size_t k = 0; k < cols.size(); ++k)
                if (cols[k] != '-' && cols[k] - '0' != in[k]) match = false;
            hit = hit || match;
        }
        return hit == on_set ? 1 : 0;
    }

    std::map<std::string, const CDB_ATOM_NODE*> m_inputs;
    std::map<std::string, const CDB_ATOM_NODE*> m_outputs;
    std::vector<const CDB_ATOM_NODE*> m_ffs;
    std::map<const CDB_ATOM_OTERM*, int> m_values;
    std::map<const CDB_ATOM_NODE*, int>* m_state = nullptr;
    std::string m_error;
};
