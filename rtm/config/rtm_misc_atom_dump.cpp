// Atom neighbourhood dump of rtm_misc: the walk around an atom along
// routing-fabric registers and carry chains, and its JSON export.
#include "rtm/config/rtm_misc.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "host/cut/cut_atom_netlist_subgraph.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_lutcell_util.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

// Collects the atoms near one atom and writes them out as a JSON subgraph. The walk is depth first
// with an explicit stack, so a long chain costs heap memory and not call depth. It crosses a
// connection when a marked register or a carry-chain LUT cell is involved, and from a marked
// register it also pulls in one unmarked flip-flop of the same clock net. The export runs the walk
// from the atom whose id is configured, adds clock buffers and selectors feeding the result, and
// hands the id sets to the host exporter.
RTM_FILE_INIT();

namespace {

bool l_is_carry_lutcell(const CDB_ATOM_NODE* atom)
{
    return atom->is_lutcell_comb() && CUT_LUTCELL_UTIL::atom_is_lutcell_in_carry_chain(atom);
}

// The first flip-flop on the clock net of a marked register that is not
// marked itself, or null.
const CDB_ATOM_NODE* l_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff)
{
    RTM_ASSERT(drix_ff != nullptr);
    const CDB_ATOM_ITERM* clk_drix_iterm = drix_ff->get_input_term_by_type(DB_IPORT_CLK, 0);
    // The register must have a connected clock pin, or the assertion fails. A connected pin whose
    // flattened source is null is accepted and gives a null result.
    RTM_ASSERT(clk_drix_iterm != nullptr && clk_drix_iterm->is_connected());
    const CDB_ATOM_OTERM* clock_source = clk_drix_iterm->get_source(CDB_TRAVERSE::FLATTEN);
    if (clock_source == nullptr) return nullptr;
    for (const CDB_ATOM_ITERM* sink : clock_source->fanout(CDB_TRAVERSE::FLATTEN)) {
        const CDB_ATOM_NODE* ff = sink->get_my_node();
        if (ff->is_ff() && !CUT_ATOM_UTIL::is_drix_marked_reg(ff)) return ff;
    }
    return nullptr;
}

// One atom of the neighbourhood walk: where its expansion stands.
struct L_EXPAND_FRAME
{
    enum PHASE
    {
        ENTER,
        ITERMS,
        OTERMS,
    };
    const CDB_ATOM_NODE* atom;
    PHASE phase;
    // Filled in during ENTER and read by the two later phases, so the mark is looked up once per
    // expanded atom.
    bool is_drix;
    // Resume positions: a frame stays on the stack while a neighbour is expanded above it, then
    // goes on from these indexes. The sink index counts within the current output and returns to 0
    // when the output index moves on.
    size_t iterm;
    size_t oterm;
    size_t sink;
};

}  // namespace

// Appends to the list in visiting order: the atom, then what its clock partner, inputs and outputs
// lead to. Atoms already in the list count as visited and are not expanded again, so a start atom
// that is already there adds nothing.
void rtm_expand_atom_list_around_atom(const CDB_ATOM_NODE* atom, std::vector<const CDB_ATOM_NODE*>& list)
{
    std::unordered_set<const CDB_ATOM_NODE*> in_list(list.begin(), list.end());
    std::vector<L_EXPAND_FRAME> stack{{atom, L_EXPAND_FRAME::ENTER, false, 0, 0, 0}};
    auto expand = [&stack](const CDB_ATOM_NODE* next) {
        stack.push_back({next, L_EXPAND_FRAME::ENTER, false, 0, 0, 0});
    };
    while (!stack.empty()) {
        L_EXPAND_FRAME& frame = stack.back();
        const CDB_ATOM_NODE* current = frame.atom;
        switch (frame.phase) {
            case L_EXPAND_FRAME::ENTER: {
                // An atom can be pushed several times before it is first entered or from several
                // neighbours. The failed insert drops the repeats, which also ends the walk on
                // loops.
                if (!in_list.insert(current).second) {
                    stack.pop_back();
                    break;
                }
                list.push_back(current);
                frame.is_drix = CUT_ATOM_UTIL::is_drix_marked_reg(current);
                frame.phase = L_EXPAND_FRAME::ITERMS;
                if (frame.is_drix) {
                    // The phase is set before this push because the push may reallocate the stack
                    // and leave the frame reference dangling. The other phases likewise advance
                    // their index before they expand.
                    if (const CDB_ATOM_NODE* ff = l_non_drix_ff_on_same_clock(current)) expand(ff);
                }
                break;
            }
            case L_EXPAND_FRAME::ITERMS: {
                const auto& iterms = current->iterms();
                if (frame.iterm == iterms.size()) {
                    frame.phase = L_EXPAND_FRAME::OTERMS;
                    break;
                }
                const CDB_ATOM_ITERM* iterm = iterms[frame.iterm++].get();
                if (iterm == nullptr || !iterm->is_connected()) break;
                const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
                if (source == nullptr) break;
                const CDB_ATOM_NODE* source_atom = source->get_my_node();
                // An unmarked atom follows an input only to a marked register or a carry cell. A
                // marked register also follows its D input to whatever drives it, so a plain LUT
                // on D is captured, while the same LUT on its enable is not.
                if (CUT_ATOM_UTIL::is_drix_marked_reg(source_atom) ||
                    (frame.is_drix && iterm->is_used_as(DB_IPORT_D)) || l_is_carry_lutcell(source_atom))
                    expand(source_atom);
                break;
            }
            case L_EXPAND_FRAME::OTERMS: {
                const auto& oterms = current->oterms();
                if (frame.oterm == oterms.size()) {
                    stack.pop_back();
                    break;
                }
                const CDB_ATOM_OTERM* oterm = oterms[frame.oterm].get();
                const CDB_ATOM_FANOUT_LIST* sinks = oterm != nullptr ? &oterm->fanout(CDB_TRAVERSE::FLATTEN) : nullptr;
                // A null output and an exhausted one are handled alike. With two sinks, the index
                // goes 0, 1, 2, and at 2 the next output begins with sink 0.
                if (sinks == nullptr || frame.sink == sinks->size()) {
                    ++frame.oterm;
                    frame.sink = 0;
                    break;
                }
                const CDB_ATOM_NODE* sink_atom = (*sinks)[frame.sink++]->get_my_node();
                // A marked register takes in all its sinks; other atoms take only marked registers
                // and carry cells.
                if (frame.is_drix || CUT_ATOM_UTIL::is_drix_marked_reg(sink_atom) || l_is_carry_lutcell(sink_atom))
                    expand(sink_atom);
                break;
            }
        }
    }
}

void rtm_expand_atom_list_to_include_a_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff,
                                                                 std::vector<const CDB_ATOM_NODE*>& list)
{
    if (const CDB_ATOM_NODE* ff = l_non_drix_ff_on_same_clock(drix_ff)) rtm_expand_atom_list_around_atom(ff, list);
}

void rtm_dump_json_file_around_atom_id(CDB_ATOM_NETLIST* netlist, const char* file_name)
{
    const int atom_id = RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value;
    if (!(atom_id >= 0))
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0", "RTM", __FILE__, __LINE__);

    std::vector<const CDB_ATOM_NODE*> atoms_to_capture;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN))
        if (atom->get_id() == atom_id) rtm_expand_atom_list_around_atom(atom, atoms_to_capture);
    // Fails when no atom of the netlist has the configured id, since a match always adds at least
    // the atom itself.
    RTM_ASSERT(atoms_to_capture.size() >= 1);

    std::unordered_set<int> atom_ids;
    for (const CDB_ATOM_NODE* atom : atoms_to_capture) atom_ids.insert(atom->get_id());
    // Copied before clock sources are added, so the exporter can tell the walked neighbourhood
    // from the atoms added to it below.
    const std::unordered_set<int> focus_ids = atom_ids;
    // The clock sources of the neighbourhood, with everything that drives them.
    for (const CDB_ATOM_NODE* atom : atoms_to_capture) {
        for (const auto& iterm : atom->iterms()) {
            if (iterm == nullptr || !iterm->is_connected()) continue;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
            const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
            if (source_atom != nullptr && (source_atom->is_clkbuf() || source_atom->is_clkselect()))
                rtm_add_atom_and_all_downstream_to_iterm_expansion(source_atom, atom_ids);
        }
    }

    // Truncates an existing file. Failure to open is only logged, and the caller gets no result to
    // test.
    std::ofstream file(file_name, std::ios::out | std::ios::trunc);
    if (!file) {
        RTM_DBG::msg("Cannot open %s for writing", file_name);
        return;
    }
    const nlohmann::json dump = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atom_ids, focus_ids, netlist, CDB_TRAVERSE::LOCAL);
    file << dump.dump(2) << '\n';
    file.flush();
    file.close();
}
