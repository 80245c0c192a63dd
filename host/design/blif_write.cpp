// BLIF writer: the atom netlist of a design as one flat model that the BLIF
// importer reads back into the same atoms, in the same order.
#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"

namespace {

// Builds BLIF text in memory from a design's atoms. A run sorts the atoms by id, gives every
// driven net a unique name, writes one directive per LUT, register and RAM, then adds output
// buffers and constant drivers, and finally puts the model header in front. The per-atom writers
// only look names up, so all naming must be finished before the first of them runs. An atom that
// BLIF cannot express throws DESIGN_INPUT_ERROR, and the caller then gets no partial text.
constexpr size_t l_line_width = 100;

// A BLIF token: whitespace, comment and continuation characters become '_'.
std::string l_token(const std::string& s)
{
    // Words are separated by blanks, so an empty one would vanish and shift the words after it.
    if (s.empty()) return "_";
    std::string t = s;
    for (char& c : t)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == '\\') c = '_';
    return t;
}

// Apart from "clk", only the prefix is tested: "addr1[3]" and "we2" pass as inputs, "out[0]" as an
// output.
bool l_is_ram_pin(const std::string& pin, bool is_output)
{
    if (is_output) return pin.compare(0, 3, "out") == 0;
    return pin == "clk" || pin.compare(0, 2, "we") == 0 || pin.compare(0, 4, "addr") == 0 ||
           pin.compare(0, 4, "data") == 0;
}

// The two-port model has numbered ports (addr1, we2, out1, ...).
bool l_is_dual_port(const CDB_ATOM_NODE* a)
{
    static const std::set<std::string> numbered = {"addr1", "addr2", "data1", "data2", "we1", "we2", "out1", "out2"};
    // Drops the bit index: "addr1[3]" gives "addr1", which is in the set, while "addr[3]" gives
    // "addr", which is not. A name without '[' stays whole, as find() then returns npos.
    auto base = [](const std::string& pin) { return pin.substr(0, pin.find('[')); };
    for (const auto& t : a->iterms())
        if (numbered.count(base(t->get_port_name()))) return true;
    for (const auto& t : a->oterms())
        if (numbered.count(base(t->get_prim_port_name()))) return true;
    return false;
}

// Keeps references to the design and the path, so both must outlive it. The text gathers in m_out,
// which run() moves out at the end: one object serves one run.
class L_WRITER
{
public:
    L_WRITER(const DESIGN& design, const std::string& path) : m_design(design), m_path(path) {}

    std::string run();

private:
    [[noreturn]] void fail(const CDB_ATOM_NODE* a, const std::string& problem) const
    {
        throw DESIGN_INPUT_ERROR(m_path + ": cannot write atom '" + a->get_string_hpath() + "' as BLIF: " + problem);
    }
    // Claims a name for good: asking for "n" three times gives "n", "n~1" and "n~2". A suffixed
    // name that is already taken is skipped too, since each candidate must itself be new to
    // m_used.
    std::string unique(const std::string& base)
    {
        const std::string token = l_token(base);
        std::string name = token;
        for (int k = 1; !m_used.insert(name).second; ++k) name = token + "~" + std::to_string(k);
        return name;
    }
    // The name is made on first use, so a design that ties nothing gets no constant net. It goes
    // through unique() like any other, so a net already called "$const0" makes this one
    // "$const0~1". run() writes the drivers of the names that exist by then, so no call may come
    // after that.
    const std::string& constant(bool one)
    {
        std::string& name = one ? m_const1 : m_const0;
        if (name.empty()) name = unique(one ? "$const1" : "$const0");
        return name;
    }
    // The signal an input reads: its driver's net, or a constant for a tied
    // input. An unconnected input reads 0, as the importer ties undriven
    // signals.
    const std::string& source(const CDB_ATOM_ITERM* t, bool inversion_allowed)
    {
        const CDB_ATOM_OTERM* o = t->get_source();
        // True only for an input that is connected, has no driver and is not tied to ground; an
        // unconnected one gives false and so the 0 net.
        if (o == nullptr) return constant(t->is_connected() && !t->is_logical_gnd());
        if (t->is_inverted() && !inversion_allowed)
            fail(t->get_my_node(), "input '" + t->get_port_name() + "' is inverted");
        return m_names.at(o);
    }
    // Also serves as a pure check: run() calls it on input pads and ignores the result, which lets
    // later code take oterms()[0] directly.
    const CDB_ATOM_OTERM* only_output(const CDB_ATOM_NODE* a, int port_type)
    {
        if (a->oterms().size() != 1 || a->oterms()[0]->get_port_type() != port_type)
            fail(a, "it has outputs other than one of port type " + std::to_string(port_type));
        return a->oterms()[0].get();
    }
    void line(std::string_view directive, std::initializer_list<std::string_view> words)
    {
        line(directive, words.begin(), words.end());
    }
    template <class IT>
    void line(std::string_view directive, IT begin, IT end);
    void write_lut(const CDB_ATOM_NODE* a);
    void write_register(const CDB_ATOM_NODE* a);
    void write_ram(const CDB_ATOM_NODE* a);

    const DESIGN& m_design;
    const std::string& m_path;
    std::string m_out;
    // Net name by driving output term. run() fills it for every output before any atom is written;
    // at() would throw for one left out.
    std::unordered_map<const CDB_ATOM_OTERM*, std::string> m_names;
    std::unordered_set<std::string> m_used;
    std::set<int> m_undeclared;  // ids of the pads of undeclared clocks
    std::string m_const0, m_const1;
};

// One directive line, continued with '\' past the line width.
template <class IT>
void L_WRITER::line(std::string_view directive, IT begin, IT end)
{
    size_t width = directive.size();
    m_out += directive;
    for (IT it = begin; it != end; ++it) {
        const std::string_view w = *it;
        // The first test keeps the first word next to its directive however long it is. With 90
        // characters used, a 12-character word would make 103, so it goes to a new line; with 87
        // it makes exactly 100 and stays. The " \" itself is not counted. After a break the width
        // restarts at 0, so a word longer than the limit gets written whole rather than breaking
        // forever.
        if (width > directive.size() && width + 1 + w.size() > l_line_width) {
            m_out += " \\\n";
            width = 0;
        }
        m_out += ' ';
        m_out += w;
        width += 1 + w.size();
    }
    m_out += '\n';
}

void L_WRITER::write_lut(const CDB_ATOM_NODE* a)
{
    std::vector<std::string_view> words;
    words.reserve(a->iterms().size() + 1);
    // Input k has port type DB_IPORT_DATAIN + k; the cover's columns follow k.
    for (size_t k = 0; k < a->iterms().size(); ++k) {
        const CDB_ATOM_ITERM* t = a->iterms()[k].get();
        // The position in the term list must equal the data input number, because a cover column
        // has nothing but its position to say which input it means.
        if (t->get_port_type() != DB_IPORT_DATAIN + static_cast<int>(k) || t->get_index() != 0)
            fail(a, "input '" + t->get_port_name() + "' is not LUT data input " + std::to_string(k));
        // Inversion is refused here, since the cover is copied as it stands and would then be read
        // against the wrong polarity.
        words.push_back(source(t, false));
    }
    const size_t n = words.size();
    words.push_back(m_names.at(only_output(a, DB_OPORT_COMBOUT)));
    // Rows must fit the inputs for the importer to take them back.
    for (const std::string& row : a->get_cover()) {
        // With three inputs a row has five characters, such as "1-0 1": a column per input, a
        // blank and the output value. With no inputs the row is the output value alone. A LUT
        // without rows passes, and a .names without rows is constant 0 in BLIF.
        bool ok = n == 0 ? row == "0" || row == "1"
                         : row.size() == n + 2 && row[n] == ' ' && (row[n + 1] == '0' || row[n + 1] == '1');
        for (size_t i = 0; ok && i < n; ++i) ok = row[i] == '0' || row[i] == '1' || row[i] == '-';
        if (!ok) fail(a, "cover row '" + row + "' does not fit its " + std::to_string(n) + " inputs");
    }
    line(".names", words.begin(), words.end());
    for (const std::string& row : a->get_cover()) {
        m_out += row;
        m_out += '\n';
    }
}

void L_WRITER::write_register(const CDB_ATOM_NODE* a)
{
    const CDB_ATOM_ITERM* d = nullptr;
    const CDB_ATOM_ITERM* clk = nullptr;
    for (const auto& t : a->iterms()) {
        const int type = t->get_port_type();
        // Only the first data and the first clock input are taken. A second one that is connected
        // falls through to the last branch and fails there, as it is neither an enable nor a
        // clear.
        if (type == DB_IPORT_D && d == nullptr) {
            d = t.get();
        } else if (type == DB_IPORT_CLK && clk == nullptr) {
            clk = t.get();
        } else if (t->is_connected()) {
            // Inputs that never act are fine: an enable tied high, a clear
            // tied low.
            const bool clear = type == DB_IPORT_CLR || type == DB_IPORT_SCLR || type == DB_IPORT_SCLR1 ||
                               type == DB_IPORT_ACLR || type == DB_IPORT_ACLR1;
            const bool tied = t->get_source() == nullptr;
            if (!(tied && ((type == DB_IPORT_ENA && !t->is_logical_gnd()) || (clear && t->is_logical_gnd()))))
                fail(a, "input '" + t->get_port_name() + "' (port type " + std::to_string(type) + ") has no BLIF form");
        }
    }
    if (d == nullptr || clk == nullptr) fail(a, "it lacks a data or a clock input");
    const std::string& q = m_names.at(only_output(a, DB_OPORT_REG_OUT));
    // A bypassed flip-flop passes its data straight on, so it becomes a one-input buffer; its
    // clock and power-up value are not written.
    if (a->is_ff() && CUT_DRIX_UTIL::is_ff_bypassed(a)) {
        line(".names", {source(d, false), q});
        m_out += "1 1\n";
        return;
    }
    const int init = a->powers_up();
    // These are the four initial values a .latch line can hold; in BLIF 2 means don't care and 3
    // unknown.
    if (init < 0 || init > 3) fail(a, "power-up value " + std::to_string(init) + " is not 0, 1, 2 or 3");
    const bool inverted = a->is_clock_inverted();
    // Clock inversion is carried by the type: falling or rising edge for a flip-flop, active low
    // or high for a latch. That is why the clock, unlike the data input, may be inverted when
    // source() is asked for its net.
    const char* type = a->is_ff() ? (inverted ? "fe" : "re") : (inverted ? "al" : "ah");
    const std::string power_up = std::to_string(init);
    // On the file's undeclared global clock: the importer's forms for it.
    const CDB_ATOM_OTERM* c = clk->get_source();
    // The pad of such a clock is left out of .inputs, so a latch line must not name its net. A
    // rising-edge flip-flop leaves out type and clock altogether; the other kinds need their type
    // and so give NIL as the clock.
    if (c != nullptr && m_undeclared.count(c->get_my_node()->get_id())) {
        if (a->is_ff() && !inverted)
            line(".latch", {source(d, false), q, power_up});
        else
            line(".latch", {source(d, false), q, type, "NIL", power_up});
        return;
    }
    line(".latch", {source(d, false), q, type, source(clk, true), power_up});
}

void L_WRITER::write_ram(const CDB_ATOM_NODE* a)
{
    std::vector<std::string> words{l_is_dual_port(a) ? "dual_port_ram" : "single_port_ram"};
    // Inputs, then outputs, each in term order: the importer numbers the
    // terms of a port type in pin order, so the atom comes back the same.
    for (const auto& t : a->iterms()) {
        // An '=' inside a pin name is refused because it separates pin from net, as in
        // "addr1[0]=n5".
        if (!l_is_ram_pin(t->get_port_name(), false) || t->get_port_name().find('=') != std::string::npos)
            fail(a, "input '" + t->get_port_name() + "' is not a RAM pin");
        words.push_back(l_token(t->get_port_name()) + "=" + source(t.get(), false));
    }
    for (const auto& t : a->oterms()) {
        if (!l_is_ram_pin(t->get_prim_port_name(), true) || t->get_prim_port_name().find('=') != std::string::npos)
            fail(a, "output '" + t->get_prim_port_name() + "' is not a RAM pin");
        words.push_back(l_token(t->get_prim_port_name()) + "=" + m_names.at(t.get()));
    }
    line(".subckt", words.begin(), words.end());
}

std::string L_WRITER::run()
{
    std::vector<const CDB_ATOM_NODE*> atoms;
    for (const auto& a : m_design.atoms->atom_list()) atoms.push_back(a.get());
    std::sort(atoms.begin(), atoms.end(),
              [](const CDB_ATOM_NODE* x, const CDB_ATOM_NODE* y) { return x->get_id() < y->get_id(); });

    // Must be known before the input list is made and before registers are written, as both treat
    // these pads differently.
    for (const DESIGN_CLOCK& c : m_design.clocks)
        if (c.undeclared_pad) m_undeclared.insert(c.source_atom);
    size_t outputs_total = 0;
    for (const CDB_ATOM_NODE* a : atoms) outputs_total += a->oterms().size();
    m_names.reserve(outputs_total);
    m_used.reserve(outputs_total + 2);

    // The ports keep their names and order, whatever now drives the outputs:
    // an input's net is its pad's; an output's name is its pad's without
    // "~out". Its driver's net takes that name unless the driver is an input
    // pad or already names another output; then a buffer drives it.
    std::vector<const CDB_ATOM_NODE*> in_pads, out_pads;
    for (const CDB_ATOM_NODE* a : atoms) {
        if (a->is_io_ibuf()) {
            if (!a->iterms().empty()) fail(a, "an input pad with inputs");
            only_output(a, DB_OPORT_COMBOUT);
            in_pads.push_back(a);
        } else if (a->is_io_obuf()) {
            if (a->iterms().size() != 1 || !a->oterms().empty()) fail(a, "an output pad needs exactly one input");
            out_pads.push_back(a);
        }
    }
    std::vector<std::string> inputs, outputs;
    std::vector<std::pair<const CDB_ATOM_ITERM*, std::string>> buffers;  // (output pad's input, port)
    for (const CDB_ATOM_NODE* a : in_pads) {
        const CDB_ATOM_OTERM* o = a->oterms()[0].get();
        // Input pads claim their names first, so a later net that wants the same one gets a
        // suffix. The pad of an undeclared clock claims its name too, although it is not listed as
        // an input.
        const std::string& base = o->get_net_name().empty() ? a->get_string_hpath() : o->get_net_name();
        m_names.emplace(o, unique(base));
        if (!m_undeclared.count(a->get_id())) inputs.push_back(m_names.at(o));
    }
    // Outputs whose drivers' nets have their names first, then the others.
    std::vector<std::string> ports;
    for (const CDB_ATOM_NODE* a : out_pads) {
        const std::string& pad = a->get_string_hpath();
        const std::string tail = "~out";
        // "q~out" gives port "q"; a pad called just "~out" keeps its name, as nothing would be
        // left of it.
        const bool trimmed = pad.size() > tail.size() && pad.compare(pad.size() - tail.size(), tail.size(), tail) == 0;
        ports.push_back(l_token(trimmed ? pad.substr(0, pad.size() - tail.size()) : pad));
    }
    outputs.resize(out_pads.size());
    // Say net "y" drives pads "a~out" and then "y~out". The first pass skips "a" and lets "y" name
    // the net; the second finds the net named and gives "a" a buffer from "y". In a single pass
    // "a" would rename the net and "y" would need the buffer.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k < out_pads.size(); ++k) {
            if (!outputs[k].empty()) continue;
            const CDB_ATOM_ITERM* t = out_pads[k]->iterms()[0].get();
            const CDB_ATOM_OTERM* o = t->get_source();
            const auto named = o == nullptr ? m_names.end() : m_names.find(o);
            if (named != m_names.end() && named->second == ports[k]) {
                outputs[k] = ports[k];  // an input read straight through
                continue;
            }
            const bool direct = o != nullptr && named == m_names.end() && !t->is_inverted();
            if (pass == 0 && !(direct && l_token(o->get_net_name()) == ports[k])) continue;
            outputs[k] = unique(ports[k]);
            // Ports are the model's interface, so unlike an inner net a port may not take a
            // suffix: a changed name means it was taken, and the write stops.
            if (outputs[k] != ports[k])
                fail(out_pads[k], "its name '" + ports[k] + "' is an input's, which does not drive it");
            if (direct)
                m_names.emplace(o, outputs[k]);
            else
                buffers.emplace_back(t, outputs[k]);
        }
    // The other nets from their drivers, in atom-id order; the first keeps
    // its name.
    for (const CDB_ATOM_NODE* a : atoms)
        for (const auto& o : a->oterms()) {
            // Coming last, an inner net called like a port gives way: beside port "q" it becomes
            // "q~1". An unnamed net takes its atom's path, with the output's port added when the
            // atom has several.
            if (m_names.count(o.get())) continue;
            std::string base = o->get_net_name();
            if (base.empty())
                base = a->get_string_hpath() + (a->oterms().size() > 1 ? "|" + o->get_prim_port_name() : "");
            m_names.emplace(o.get(), unique(base));
        }
    for (const CDB_ATOM_NODE* a : atoms) {
        // Pads have no directive of their own; they show up only in .inputs, .outputs and the
        // buffers.
        if (a->is_port()) continue;
        if (a->is_box())
            fail(a, "it is a black box");
        else if (a->is_lcell_comb())
            write_lut(a);
        else if (a->is_ff() || a->is_latch())
            write_register(a);
        else if (a->is_ram())
            write_ram(a);
        else
            fail(a, "its kind has no BLIF form");
    }
    for (const auto& b : buffers) {
        const CDB_ATOM_ITERM* t = b.first;
        if (t->get_source() == nullptr) {
            line(".names", {b.second});
            // Without a row the output is constant 0, which covers both a grounded and an
            // unconnected pad.
            if (t->is_connected() && !t->is_logical_gnd()) m_out += "1\n";
        } else {
            line(".names", {source(t, true), b.second});
            // An inverted pad input turns its buffer into an inverter: the single row "0 1" gives
            // 1 when the net is 0.
            m_out += t->is_inverted() ? "0 1\n" : "1 1\n";
        }
    }
    if (!m_const0.empty()) line(".names", {m_const0});
    if (!m_const1.empty()) {
        line(".names", {m_const1});
        m_out += "1\n";
    }
    m_out += ".end\n";

    std::string body;
    // line() always appends to m_out, so the finished body is set aside while the header is
    // written and then added behind it.
    m_out.swap(body);
    line(".model", {l_token(m_design.name.empty() ? std::string("top") : m_design.name)});
    line(".inputs", inputs.begin(), inputs.end());
    line(".outputs", outputs.begin(), outputs.end());
    m_out += body;
    return std::move(m_out);
}

}  // namespace

// The path is used only in error messages; no file is opened here.
std::string blif_write_text(const DESIGN& design, const std::string& path) { return L_WRITER(design, path).run(); }
