// A cycle simulator over a host atom netlist, for tests that compare a design
// before and after its atom netlist is edited, written or read back.
//
// One clock: every flip-flop (a bypassed one is a wire) takes its data input
// at each cycle's end, on whichever edge all of them share (flip-flops on
// both edges, or on the falling edge beside a RAM, are refused). A flip-flop
// starts from its power-up value; don't-care and unknown power-ups start at
// 0, so designs compared from the first cycle must have none. LUTs evaluate their cover; ports, constants and inverted
// inputs are followed. The clock enable and the synchronous clear are
// simulated; any other control input must be unconnected or tied low.
//
// From an unknown start (FROM_UNKNOWN) every flip-flop starts X and the run is
// three-valued (0, 1, X), with the same evaluation: a LUT output is known when
// every assignment of its X inputs gives the same value; an X clock enable or
// synchronous clear keeps a known next value only where both choices agree. A
// RAM's contents and its pin registers are no flip-flops of the netlist and
// start at 0 in both modes, as in a reference run from power-up. A RAM port
// with an X write enable or X address bits may write: every word it may
// address, and every word never written, becomes unknown where it differs
// from the data; a read at an X address gives the bits that all words it may
// address (and the never-written words) agree on.
//
// RAMs (`single_port_ram`, `dual_port_ram` as the BLIF importer makes them)
// behave as the stand-in device's RAM block, whose timing netlist makes every
// pin but "clk" a register on that one clock:
//   - pins by name: "addr", "data", "we" and "out" (bit k of a bus "[k]") for
//     the single port; "addr1", "data1", "we1", "out1" and the same with 2 for
//     the two ports of the dual-port RAM. Bit 0 is the least significant;
//     an unconnected pin reads 0;
//   - registered inputs: at a cycle's end the input registers take the
//     address, data and write enable of that cycle;
//   - registered outputs: at the same edge each port's output register takes
//     the word at the address its input register held during the cycle, read
//     before that edge's writes: a read during a write to the same address
//     (on either port) gives the old word. Then each port whose registered
//     write enable is 1 writes its registered data to its registered address,
//     port 1 before port 2 (so port 2 wins a collision). Reading an address
//     therefore shows on "out" two cycles later;
//   - the contents, the input registers and the output registers start at 0.
// The engine gives these RAMs the clocking mode RTM_RAM_MODE_UNSUPPORTED: they
// have one clock pin (port type 7) and none of the two RAM clocks (35, 36)
// the dual-clock modes ask for, so no mode's edge joins two clock domains.
// Level-sensitive latches, LUT-RAMs, DSP blocks and black boxes are not
// simulated: a netlist holding one is refused (`error()` says why and `run`
// returns no cycles), and so is a RAM without a clock, with an unknown pin, a
// bit given twice, an address over 63 bits, data or outputs over 64 bits or a
// write enable of more than one bit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"

class RTM_TEST_CYCLE_SIM
{
public:
    // An unknown bit, only in runs from an unknown start.
    static constexpr int X = 2;
    // Where a run's flip-flops start.
    enum START
    {
        FROM_POWER_UP,
        FROM_UNKNOWN,
    };

    explicit RTM_TEST_CYCLE_SIM(const CDB_ATOM_NETLIST& netlist)
    {
        for (CDB_ATOM_NODE* a : netlist.nodes()) {
            if (a->is_ram() && !a->is_box()) {
                add_ram(a);
                continue;
            }
            if (a->is_lutram() || a->is_latch() || a->is_mac() || a->is_fp_mac() || a->is_box()) {
                refuse(a, "is not simulated");
                continue;
            }
            if (a->is_io_ibuf() && a->iterms().empty()) m_inputs.emplace(a->get_string_hpath(), a);
            if (a->is_io_obuf()) m_outputs.emplace(a->get_string_hpath(), a);
            if (a->is_ff() && !CUT_DRIX_UTIL::is_ff_bypassed(a)) {
                m_ffs.push_back(a);
                // One clock edge per cycle: all on the falling edge is the
                // same machine, both edges are not.
                if (m_ffs.size() > 1 && a->is_clock_inverted() != m_ffs.front()->is_clock_inverted())
                    refuse(a, "is clocked on the other edge");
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
        if (!m_ffs.empty() && !m_rams.empty() && m_ffs.front()->is_clock_inverted())
            refuse(m_ffs.front(), "is clocked on the falling edge beside a RAM");
    }

    // Empty unless the netlist cannot be simulated.
    const std::string& error() const { return m_error; }
    // Names of the input ports, in the order their bits are drawn.
    std::vector<std::string> input_names() const
    {
        std::vector<std::string> names;
        for (const auto& i : m_inputs) names.push_back(i.first);
        return names;
    }
    // Names of the output ports, in the order of a cycle's outputs.
    std::vector<std::string> output_names() const
    {
        std::vector<std::string> names;
        for (const auto& o : m_outputs) names.push_back(o.first);
        return names;
    }

    // Runs `cycles` cycles from `start` with inputs drawn from `seed` (one
    // bit per input port per cycle, ports in name order): each cycle's output
    // bits (0, 1 or X), in output_names() order, seen before the clock edge.
    std::vector<std::vector<int>> run(int cycles, unsigned seed, START start = FROM_POWER_UP)
    {
        std::mt19937 rng(seed);
        std::vector<std::vector<int>> inputs(static_cast<size_t>(std::max(cycles, 0)));
        for (std::vector<int>& row : inputs)
            for (size_t k = 0; k < m_inputs.size(); ++k) row.push_back(static_cast<int>(rng() & 1u));
        return run(inputs, start);
    }

    // Runs one cycle per row of input bits (input_names() order; a short
    // row reads 0 for the ports it leaves out).
    std::vector<std::vector<int>> run(const std::vector<std::vector<int>>& inputs, START start = FROM_POWER_UP)
    {
        std::vector<std::vector<int>> out;
        if (!m_error.empty()) return out;
        const int cycles = static_cast<int>(inputs.size());
        std::map<const CDB_ATOM_NODE*, int> state;
        for (const CDB_ATOM_NODE* ff : m_ffs)
            state[ff] = start == FROM_UNKNOWN ? X : ff->powers_up() == CDB_POWER_UP_HIGH ? 1 : 0;
        std::vector<RAM_STATE> rams(m_rams.size());
        m_ram_states = &rams;
        for (int c = 0; c < cycles && m_error.empty(); ++c) {
            m_values.clear();
            m_state = &state;
            const std::vector<int>& bits = inputs[static_cast<size_t>(c)];
            size_t k = 0;
            for (const auto& in : m_inputs) {
                const int bit = k < bits.size() && bits[k] != 0 ? 1 : 0;
                ++k;
                for (const auto& o : in.second->oterms()) m_values[o.get()] = bit;
            }
            std::vector<int> row;
            for (const auto& o : m_outputs)
                row.push_back(iterm_value(o.second->iterms().empty() ? nullptr : o.second->iterms()[0].get()));
            std::map<const CDB_ATOM_NODE*, int> next;
            for (const CDB_ATOM_NODE* ff : m_ffs) {
                int v = state[ff];
                const CDB_ATOM_ITERM* ena = ff->get_input_term_by_type(DB_IPORT_ENA);
                const int enabled = ena == nullptr || !ena->is_connected() ? 1 : iterm_value(ena);
                if (enabled != 0) v = choice(enabled, iterm_value(ff->get_input_term_by_type(DB_IPORT_D)), v);
                for (const auto& t : ff->iterms())
                    if (t->is_used_as(DB_IPORT_SCLR) && t->is_connected()) v = choice(iterm_value(t.get()), 0, v);
                next[ff] = v;
            }
            std::vector<RAM_STATE> pins;
            for (const RAM& ram : m_rams) pins.push_back(sample_ram(ram));
            for (size_t r = 0; r < m_rams.size(); ++r) clock_ram(rams[r], pins[r]);
            state.swap(next);
            out.push_back(std::move(row));
        }
        m_state = nullptr;
        m_ram_states = nullptr;
        if (!m_error.empty()) out.clear();
        return out;
    }

private:
    // A RAM's pins by port (0: "addr"/"addr1"..., 1: "addr2"...) and bit.
    struct RAM_PORT
    {
        std::vector<const CDB_ATOM_ITERM*> addr, data, we;
        std::vector<const CDB_ATOM_OTERM*> out;
    };
    struct RAM
    {
        const CDB_ATOM_NODE* atom = nullptr;
        std::array<RAM_PORT, 2> ports;
    };
    // A bus value; bits set in `x` are unknown (and clear in `v`).
    struct WORD
    {
        uint64_t v = 0, x = 0;
    };
    // The input registers, output registers and contents of one RAM; `rest`
    // is every word not in `words`.
    struct RAM_STATE
    {
        std::array<WORD, 2> addr{}, data{}, out{};
        std::array<int, 2> we{};
        std::map<uint64_t, WORD> words;
        WORD rest;
    };
    struct RAM_BIT
    {
        size_t ram;
        size_t port;
        size_t bit;
    };

    // Splits "base[k]" (k = 0 without brackets) and puts `item` at bit k of
    // the port's bus; false for a malformed name or a bit given twice.
    template <typename T>
    static bool place_pin(const std::string& name, RAM& ram, T item, size_t& port_out, size_t& bit_out,
                          std::vector<T> RAM_PORT::*bus_of_addr, std::vector<T> RAM_PORT::*bus_of_data,
                          std::vector<T> RAM_PORT::*bus_of_we, std::vector<T> RAM_PORT::*bus_of_out)
    {
        const size_t open = name.find('[');
        std::string base = name.substr(0, open);
        size_t bit = 0;
        if (open != std::string::npos) {
            const std::string digits = name.substr(open + 1, name.size() - open - 2);
            if (name.back() != ']' || digits.empty() || digits.size() > 2 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            bit = static_cast<size_t>(std::stoi(digits));
        }
        size_t port = 0;
        if (!base.empty() && (base.back() == '1' || base.back() == '2')) {
            port = static_cast<size_t>(base.back() - '1');
            base.pop_back();
        }
        std::vector<T> RAM_PORT::*bus = base == "addr"   ? bus_of_addr
                                        : base == "data" ? bus_of_data
                                        : base == "we"   ? bus_of_we
                                        : base == "out"  ? bus_of_out
                                                         : nullptr;
        if (bus == nullptr) return false;
        std::vector<T>& v = ram.ports[port].*bus;
        if (v.size() <= bit) v.resize(bit + 1, nullptr);
        if (v[bit] != nullptr) return false;
        v[bit] = item;
        port_out = port;
        bit_out = bit;
        return true;
    }

    void add_ram(const CDB_ATOM_NODE* a)
    {
        RAM ram;
        ram.atom = a;
        bool clocked = false;
        size_t port = 0, bit = 0;
        for (const auto& t : a->iterms()) {
            if (t->get_port_name() == "clk") {
                clocked = t->is_connected();
                continue;
            }
            if (t->get_port_type() == DB_IPORT_CLK ||
                !place_pin<const CDB_ATOM_ITERM*>(t->get_port_name(), ram, t.get(), port, bit, &RAM_PORT::addr,
                                                  &RAM_PORT::data, &RAM_PORT::we, nullptr) ||
                (t->get_port_type() != DB_IPORT_ADDR && t->get_port_type() != DB_IPORT_DATA &&
                 t->get_port_type() != DB_IPORT_WE)) {
                refuse(a, "has a RAM input " + t->get_port_name() + " that is not simulated");
                return;
            }
        }
        for (const auto& o : a->oterms()) {
            if (!place_pin<const CDB_ATOM_OTERM*>(o->get_prim_port_name(), ram, o.get(), port, bit, nullptr, nullptr,
                                                  nullptr, &RAM_PORT::out)) {
                refuse(a, "has a RAM output " + o->get_prim_port_name() + " that is not simulated");
                return;
            }
            m_ram_bits.emplace(o.get(), RAM_BIT{m_rams.size(), port, bit});
        }
        for (const RAM_PORT& p : ram.ports)
            if (p.addr.size() > 63 || p.data.size() > 64 || p.out.size() > 64 || p.we.size() > 1) {
                refuse(a, "has a RAM port wider than simulated");
                return;
            }
        if (!clocked) {
            refuse(a, "is a RAM without a clock");
            return;
        }
        m_rams.push_back(ram);
    }

    // `c` ? `a` : `b` for a condition of 0, 1 or X.
    static int choice(int c, int a, int b) { return c == 1 || a == b ? a : c == 0 ? b : X; }
    static WORD merged(WORD a, WORD b)
    {
        WORD w;
        w.x = a.x | b.x | (a.v ^ b.v);
        w.v = a.v & ~w.x;
        return w;
    }

    WORD word(const std::vector<const CDB_ATOM_ITERM*>& bits)
    {
        WORD w;
        for (size_t k = 0; k < bits.size(); ++k) {
            const int v = bits[k] == nullptr ? 0 : iterm_value(bits[k]);
            if (v == X)
                w.x |= uint64_t{1} << k;
            else if (v != 0)
                w.v |= uint64_t{1} << k;
        }
        return w;
    }

    // A RAM's pins in this cycle, which its input registers take at the edge.
    RAM_STATE sample_ram(const RAM& ram)
    {
        RAM_STATE pins;
        for (size_t p = 0; p < 2; ++p) {
            pins.addr[p] = word(ram.ports[p].addr);
            pins.data[p] = word(ram.ports[p].data);
            const WORD we = word(ram.ports[p].we);
            pins.we[p] = we.x != 0 ? X : we.v != 0 ? 1 : 0;
        }
        return pins;
    }

    // One clock edge of a RAM: outputs read, then writes, then the input
    // registers take the sampled pins.
    static void clock_ram(RAM_STATE& s, const RAM_STATE& pins)
    {
        for (size_t p = 0; p < 2; ++p) s.out[p] = read_ram(s, s.addr[p]);
        for (size_t p = 0; p < 2; ++p)
            if (s.we[p] != 0) write_ram(s, s.addr[p], s.data[p], s.we[p]);
        s.addr = pins.addr;
        s.data = pins.data;
        s.we = pins.we;
    }

    static bool may_address(uint64_t address, WORD addr) { return ((address ^ addr.v) & ~addr.x) == 0; }

    static WORD read_ram(const RAM_STATE& s, WORD addr)
    {
        if (addr.x == 0) {
            const auto found = s.words.find(addr.v);
            return found == s.words.end() ? s.rest : found->second;
        }
        WORD w = s.rest;
        for (const auto& kv : s.words)
            if (may_address(kv.first, addr)) w = merged(w, kv.second);
        return w;
    }

    static void write_ram(RAM_STATE& s, WORD addr, WORD data, int we)
    {
        if (addr.x == 0) {
            WORD& w = s.words.emplace(addr.v, s.rest).first->second;
            w = we == 1 ? data : merged(w, data);
            return;
        }
        for (auto& kv : s.words)
            if (may_address(kv.first, addr)) kv.second = merged(kv.second, data);
        s.rest = merged(s.rest, data);
    }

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
        const int v = oterm_value(src);
        return t->is_inverted() && v != X ? v ^ 1 : v;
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
        } else if (m_ram_bits.count(o) != 0) {
            const RAM_BIT& b = m_ram_bits.at(o);
            const WORD& w = (*m_ram_states)[b.ram].out[b.port];
            v = ((w.x >> b.bit) & 1u) != 0 ? X : static_cast<int>((w.v >> b.bit) & 1u);
        } else if (a->is_port() && !a->iterms().empty()) {
            v = iterm_value(a->iterms()[0].get());  // a hierarchy port is a wire
        } else {
            refuse(a, "drives " + o->get_prim_port_name() + " that is not simulated");
        }
        m_values[o] = v;
        return v;
    }

    // Rows "<inputs> <bit>": an on-set cover when a row gives 1, else an
    // off-set one; no rows is constant 0. Column k is input DATAIN + k. With X
    // inputs: the value all their assignments give, else X.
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
        for (const std::string& row : rows) {
            const size_t blank = row.find(' ');
            const size_t cols = blank == std::string::npos ? 0 : blank;
            if (cols != in.size()) {
                refuse(a, "has a cover row '" + row + "' that does not fit its inputs");
                return 0;
            }
        }
        std::vector<size_t> unknown;
        for (size_t k = 0; k < in.size(); ++k)
            if (in[k] == X) unknown.push_back(k);
        int v = -1;
        for (uint32_t m = 0; m < (uint32_t{1} << unknown.size()); ++m) {
            for (size_t j = 0; j < unknown.size(); ++j) in[unknown[j]] = static_cast<int>((m >> j) & 1u);
            const int w = cover_value(rows, in);
            if (v >= 0 && w != v) return X;
            v = w;
        }
        return v;
    }

    // The cover's value for known inputs.
    static int cover_value(const std::vector<std::string>& rows, const std::vector<int>& in)
    {
        bool on_set = false;
        bool hit = false;
        for (const std::string& row : rows) {
            on_set = row.back() == '1';
            bool match = true;
            for (size_t k = 0; k < in.size() && match; ++k)
                if (row[k] != '-' && row[k] - '0' != in[k]) match = false;
            hit = hit || match;
        }
        return hit == on_set ? 1 : 0;
    }

    std::map<std::string, const CDB_ATOM_NODE*> m_inputs;
    std::map<std::string, const CDB_ATOM_NODE*> m_outputs;
    std::vector<const CDB_ATOM_NODE*> m_ffs;
    std::unordered_map<const CDB_ATOM_OTERM*, int> m_values;  // looked up, never walked
    std::map<const CDB_ATOM_NODE*, int>* m_state = nullptr;
    std::vector<RAM> m_rams;
    std::map<const CDB_ATOM_OTERM*, RAM_BIT> m_ram_bits;
    std::vector<RAM_STATE>* m_ram_states = nullptr;
    std::string m_error;
};
