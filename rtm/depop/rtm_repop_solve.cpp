// The routing-tree solve: per driver's routed tree, the chain of marked
// registers each sink needs, walked up from the sinks, resolved down from
// the root and checked again from the sinks.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "h/ktl_algorithm.h"
#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/dbs/dbs_translator.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_repop.h"

// Assigns marked registers to nodes of routed trees. For each driver, the chain of registers every
// sink needs is read from the netlist, nearest to the sink first. An upward walk proposes nodes
// for each chain, a downward walk strikes registers already met closer to the root, and a last
// upward walk compares the result with the chains. The three walks share one map from tree node to
// register list and must run in that order: lists may hold several registers after the first, but
// at most one after the second. Accepted pairs are added to m_solution.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
constexpr CDB_RE_ROUTING_DRIX_SKIP l_skip{};

bool l_verbose() { return CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value; }

// Falls back to the full path when the atom has no instance name, so the echo file still
// identifies it.
std::string l_short_path(const CDB_ATOM_NODE* atom)
{
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath();
}

// Linear search by pointer, which also serves to stop loops when chains of registers are followed.
template <class T>
bool l_contains(const std::vector<T*>& v, const CDB_ATOM_NODE* a)
{
    return std::find(v.begin(), v.end(), a) != v.end();
}

// The atom's only output term, null for none or several.
CDB_ATOM_OTERM* l_single_oterm(const CDB_ATOM_NODE* atom)
{
    return atom->oterms().size() == 1 ? atom->oterms().front().get() : nullptr;
}

}  // namespace

// Prepares the placement, gathers the roots and solves one tree after another. It works in two
// modes. Normally it removes earlier placements and places the periphery registers itself; with
// m_use_router_assignments it leaves existing locations in place, requires every tree to solve,
// and at the end clears the ones that lie on routing.
bool RTM_REPOP::solve()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    m_num_lchip_failures = 0;
    RTM_ASSERT(m_routing != nullptr);

    // Old locations go first, so that block placement in the next step does not meet them; with
    // router assignments those locations are the input and must stay.
    if (!m_use_router_assignments) unplace_any_preplaced_drix();
    preprocess_acf_and_place_block_drix();
    if (m_refused_assignment) {
        // A location the user assigned cannot be taken: the request fails.
        RTM_DBG::msg("Repopulation %s", "failed");
        return false;
    }

    // Opened only with the debug setting on and emptied on each run. A null stream is how
    // dump_resolve_solution knows that nothing is to be written.
    if (CFG::RTM_DEPOPULATION_DEBUG.m_value)
        m_solution_echo = std::make_unique<std::ofstream>("rtm_repop_solution.echo", std::ios::out | std::ios::trunc);

    std::vector<CDB_ATOM_OTERM*> roots;
    std::vector<CDB_ATOM_NODE*> p2c, c2p;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom) || is_atom_place_drix_atom(atom)) continue;
        CDB_ATOM_NODE* driver_atom = RTM_DEPOP_UTIL::get_driver_atom_of_register(atom);
        CDB_ATOM_OTERM* driver_oterm = RTM_DEPOP_UTIL::get_driver_oterm_of_register(atom);
        RTM_ASSERT(driver_atom && driver_oterm);
        // Only the first register of a chain names a root; those behind it have a marked register
        // as driver and are reached through the same tree.
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(driver_atom)) {
            CDB_ATOM_OTERM* own = l_single_oterm(atom);
            // The driver's own output is preferred as root. If it has no node in the routing, the
            // tree may start at the register's output instead, provided that is its one output
            // term. With neither mapped, the register adds no root.
            if (m_routing->get_oterm_mapping(driver_oterm, CDB_ATOM_LOGICAL_PORT(driver_oterm), l_skip) != -1)
                roots.push_back(driver_oterm);
            else if (own != nullptr && m_routing->get_oterm_mapping(own, CDB_ATOM_LOGICAL_PORT(own), l_skip) != -1)
                roots.push_back(own);
        }
        if (is_p2c_drix_repop_candidate(atom, a2c))
            p2c.push_back(atom);
        else if (is_c2p_drix_repop_candidate(atom, a2c))
            c2p.push_back(atom);
    }
    const auto by_id = [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); };
    const auto same = [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a == b; };
    // Sorting by atom id gives the dedicated placement an order that does not depend on how the
    // netlist is walked.
    KTL::sort_and_remove_duplicates(p2c, by_id, same);
    KTL::sort_and_remove_duplicates(c2p, by_id, same);
    if (!m_use_router_assignments) {
        dedicated_repopulate_atoms(p2c, true);
        dedicated_repopulate_atoms(c2p, false);
    }
    // Orders by atom id, port type and term index rather than by pointer, so the solving order is
    // repeatable. Equal terms also become neighbours, which std::unique needs: a driver feeding
    // three marked registers is pushed three times and solved once.
    const auto term_key = [](const CDB_ATOM_OTERM* o) {
        return std::make_tuple(static_cast<unsigned int>(o->get_my_node()->get_id()), o->get_port_type(),
                               static_cast<unsigned int>(o->get_index()));
    };
    std::sort(roots.begin(), roots.end(),
              [&](const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) { return term_key(a) < term_key(b); });
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

    if (!m_use_router_assignments && QUICKMEND_OP::is_user_quickmend_flow()) {
        for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
            if (CUT_ATOM_UTIL::is_drix_marked_reg(atom) && atom->get_location_index() != -1)
                QUICKMEND_OP::set_routing_resource_for_drixs(static_cast<unsigned int>(atom->get_location_index()), -1);
    }

    bool success = true;
    for (CDB_ATOM_OTERM* root : roots) {
        if (!solve_single_tree(root)) {
            // The first failed tree ends the run; solutions of the trees before it stay in
            // m_solution.
            success = false;
            break;
        }
    }
    RTM_DBG::msg("Repopulation %s", success ? "was successful" : "failed");
    if (m_clock_legality)
        RTM_DBG::msg("\tThere were a total of %d LCHIP clock acquire failures", static_cast<int>(m_num_lchip_failures));
    if (!m_use_router_assignments) {
        RTM_DBG::msg("Repopulation assignment check %s", success ? "PASSED" : "FAILED");
    } else {
        RTM_ASSERT(success);
        for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
            if (atom->is_modifiable() && CUT_ATOM_UTIL::is_drix_marked_reg(atom) &&
                is_routing_gid(atom->get_location_index()))
                atom->set_location(atom->get_location_element(), -1);
        RTM_DBG::msg("Repopulation assignment check %s", "PASSED");
    }
    m_solution_echo.reset();
    return success;
}

// Runs the three walks on one tree. The node map is local, so trees do not see each other's
// assignments, and m_solution is extended only after all three have passed.
bool RTM_REPOP::solve_single_tree(CDB_ATOM_OTERM* root_oterm)
{
    const int root = m_routing->get_oterm_mapping(root_oterm, CDB_ATOM_LOGICAL_PORT(root_oterm), l_skip);
    if (l_verbose())
        RTM_DBG::msg("Repopulation: Solving tree on atom %d (oterm %s)", root_oterm->get_my_node()->get_id(),
                     root_oterm->get_string_hpath().c_str());
    std::vector<SINK> sinks;
    setup_single_tree_solve_solution(root_oterm, sinks);
    NODE_MAP nodes;
    if (!backwards_traversal_assignments(sinks, nodes)) {
        RTM_DBG::msg("Repopulation failed (not enough DRIX slots) initial assignment for oterm %s",
                     root_oterm->get_string_hpath().c_str());
        return false;
    }
    if (!forward_traversal_resolution(root, nodes)) {
        RTM_DBG::msg("Repopulation failed forward resolution for oterm %s", root_oterm->get_string_hpath().c_str());
        return false;
    }
    if (!backwards_traversal_check(sinks, nodes)) {
        RTM_DBG::msg("Repopulation failed final backwards check for oterm %s", root_oterm->get_string_hpath().c_str());
        return false;
    }
    for (const auto& [node, v] : nodes) {
        // Empty lists are nodes whose register was struck because it already sits closer to the
        // root.
        if (v.empty()) continue;
        RTM_ASSERT(v.size() == 1);
        m_solution.push_back({v.front(), node});
    }
    return true;
}

// Collects the input terms that end the register chains below oterm, passing through marked
// registers by way of their D input. An explicit stack of term and next fanout index replaces
// recursion, so long chains do not use up the call stack.
void RTM_REPOP::append_non_drix_iterms_downstream(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& iterms) const
{
    // Depth first in fan-out order; a loop of marked registers is followed
    // once around.
    std::vector<const CDB_ATOM_NODE*> passed;
    std::vector<std::pair<const CDB_ATOM_OTERM*, size_t>> stack{{oterm, 0}};
    while (!stack.empty()) {
        auto& [term, at] = stack.back();
        const auto& fanout = term->fanout(CDB_TRAVERSE::FLATTEN);
        if (at == fanout.size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before anything is pushed, because growing the stack can move its
        // elements and leave the references term and at dangling.
        CDB_ATOM_ITERM* iterm = fanout[at++];
        CDB_ATOM_NODE* atom = iterm->get_my_node();
        if (atom == nullptr) continue;
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) {
            iterms.push_back(iterm);
            continue;
        }
        // A marked register reached at a term other than D is not part of the data chain, so the
        // walk neither follows it nor reports it as a sink.
        if (iterm->get_port_type() != DB_IPORT_D || l_contains(passed, atom)) continue;
        passed.push_back(atom);
        if (const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom)) stack.emplace_back(q, 0);
    }
}

// Builds each sink's required chain by walking from its source back to the first atom that is not
// a marked register. For driver, B, A, sink the chain is {A, B}. A sink without registers is kept
// with an empty chain, so that the final check can reject a register placed on its path.
void RTM_REPOP::setup_single_tree_solve_solution(CDB_ATOM_OTERM* root_oterm, std::vector<SINK>& sinks)
{
    std::vector<CDB_ATOM_ITERM*> candidates;
    append_non_drix_iterms_downstream(root_oterm, candidates);
    for (CDB_ATOM_ITERM* sink : candidates) {
        if (!sink->get_my_node()->is_modifiable()) continue;
        const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE::FLATTEN);
        if (source == nullptr || source->get_my_node() == nullptr) continue;
        CDB_ATOM_NODE* a = trace_thru_internal_block_drix(source->get_my_node());
        SINK entry{sink, {}};
        // Stops when a register comes up a second time, which would otherwise repeat without end
        // on a loop.
        while (a != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(a) && !l_contains(entry.chain, a)) {
            entry.chain.push_back(a);
            a = trace_thru_internal_block_drix(RTM_DEPOP_UTIL::get_driver_atom_of_register(a));
        }
        sinks.push_back(std::move(entry));
    }
}

// Gives the tree node from which both upward walks start. If the sink's source register sits in a
// LAB, the routed tree ends at that register's D input, so that node is used and through_lab is
// set; otherwise it is the node of the sink itself.
int RTM_REPOP::sink_start_node(const CDB_ATOM_ITERM* sink, bool& through_lab) const
{
    through_lab = false;
    const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE::FLATTEN);
    const CDB_ATOM_NODE* src = source != nullptr ? source->get_my_node() : nullptr;
    if (src != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(src) &&
        m_drix_util_sys.get_drix_loc_type(static_cast<unsigned int>(src->get_location_index())) == DRIX::LOC_TYPE_LAB) {
        if (const CDB_ATOM_ITERM* d = src->get_input_term_by_type(DB_IPORT_D, 0)) {
            through_lab = true;
            return m_routing->get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(d, CDB_ATOM_LOGICAL_PORT(d));
        }
    }
    return m_routing->get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(sink, CDB_ATOM_LOGICAL_PORT(sink));
}

bool RTM_REPOP::backwards_traversal_assignments(const std::vector<SINK>& sinks, NODE_MAP& nodes)
{
    const DYGR_DIE_INFO* di = m_die_info;
    RTM_ASSERT(di);
    bool result = true;
    for (const SINK& sink : sinks) {
        if (sink.chain.empty()) continue;
        const int sink_atom = sink.iterm->get_my_node()->get_id();
        // After the first failure the remaining sinks are only logged as failed; nothing more is
        // assigned.
        if (!result) {
            RTM_DBG::msg("Repopulation: Tracing backward from iterm (on atom %d).  Success: %d", sink_atom, 0);
            continue;
        }
        bool through_lab = false;
        int child_id = sink_start_node(sink.iterm, through_lab);
        RTM_ASSERT(child_id != -1);
        for (CDB_ATOM_NODE* reg : sink.chain) {
            // child_id is passed by reference and moves up to the routing node chosen, so the next
            // register in the chain looks for its spot above the previous one.
            if (!backwards_traversal_assignment_recurse(child_id, reg, nodes)) {
                result = false;
                break;
            }
        }
        if (l_verbose() || !result)
            RTM_DBG::msg("Repopulation: Tracing backward from iterm (on atom %d).  Success: %d", sink_atom,
                         result ? 1 : 0);
    }
    return result;
}

// Climbs from node towards the root until reg finds a place, and returns false when the tree runs
// out. Routing nodes that are not legal for reg are stepped over. A register that already has a
// place off the routing is recorded there rather than moved.
bool RTM_REPOP::backwards_traversal_assignment_recurse(int& node, CDB_ATOM_NODE* reg, NODE_MAP& nodes)
{
    for (;;) {
        const int p = m_routing->get_parent(node, l_skip);
        if (p == -1) return false;
        auto entry = nodes.find(p);
        // Another sink has already put this register here, so it is shared. This comes before the
        // legality test and acquires no second clock.
        if (entry != nodes.end() && l_contains(entry->second, reg)) {
            node = p;
            if (l_verbose())
                RTM_DBG::msg("Repopulation: Reassign atom %u to same gid %u", static_cast<unsigned int>(reg->get_id()),
                             m_routing->get_gid(p));
            return true;
        }
        const int v = m_routing->get_element(p);
        if (v == -1) return false;
        auto keep_location = [&](int at) {
            if (!nodes.exists(at)) nodes.insert(at, std::vector<CDB_ATOM_NODE*>{reg});
            if (l_verbose())
                RTM_DBG::msg("Repopulation: Assign atom %u to non-routing gid %u",
                             static_cast<unsigned int>(reg->get_id()),
                             static_cast<unsigned int>(reg->get_location_index()));
            return true;
        };
        if (v >= 0) {
            const CDB_RE_ROUTING_BASE::PORT* port = m_routing->get_port(p);
            // A port node ends the climb: it counts only if it belongs to this register and the
            // register is already placed.
            if (port == nullptr || port->port.atom_id != reg->get_id()) return false;
            if (reg->get_location_index() == -1) return false;
            return keep_location(p);
        }
        const int loc = reg->get_location_index();
        const CDB_RE_ROUTING_BASE::PORT* here = m_routing->get_port(node);
        // The walk may start on the register's own D input, as in the LAB case. The register is
        // then recorded on the current node, before the climb moves on.
        if (loc != -1 && !is_routing_gid(loc) && here != nullptr && here->port.atom_id == reg->get_id())
            return keep_location(node);
        node = p;
        const unsigned int gid = static_cast<unsigned int>(v);
        if (!is_gid_legal_drix_spot_for_atom(gid, reg, true)) continue;
        if (entry != nodes.end()) {
            // Sinks at different depths can ask for different registers on one node. All are kept
            // for now; the downward walk has to bring the list to one or fail.
            entry->second.push_back(reg);
        } else {
            nodes.insert(p, std::vector<CDB_ATOM_NODE*>{reg});
            acquire_clock_for_atom_at_gid(gid, reg, true);
        }
        if (l_verbose())
            RTM_DBG::msg("Repopulation: Assign atom %u to gid %u", static_cast<unsigned int>(reg->get_id()), gid);
        return true;
    }
}

// Visits parents before children, so when a node is resolved, upstream holds exactly the registers
// kept on routing nodes between it and the root.
bool RTM_REPOP::forward_traversal_resolution(int root, NODE_MAP& nodes)
{
    // Depth first from the root; the registers kept on the path from the
    // root sit on one stack, cut back when the walk leaves a node.
    struct FRAME
    {
        int next_child;
        size_t upstream_size;
    };
    std::vector<FRAME> stack;
    std::vector<CDB_ATOM_NODE*> upstream;
    auto enter = [&](int current_id) {
        RTM_ASSERT(current_id != -1);
        // Taken before this node adds its own registers, so cutting back to it on leaving removes
        // them and keeps siblings from seeing them.
        const size_t mark = upstream.size();
        bool ok = true;
        if (is_routing_gid(m_routing->get_element(current_id))) {
            const unsigned int gid = m_routing->get_gid(current_id);
            if (l_verbose()) RTM_DBG::msg("Repopulation: Tracing forward from RE with GID %u", gid);
            auto entry = nodes.find(current_id);
            if (entry != nodes.end()) {
                // Resolved before being added to upstream; in the other order the node would find
                // its own registers there and strike them all.
                ok = resolve_drix_list(entry->second, upstream, gid);
                dump_resolve_solution(gid, entry->second, ok);
                upstream.insert(upstream.end(), entry->second.begin(), entry->second.end());
            }
        }
        stack.push_back({m_routing->get_first_child(current_id, l_skip), mark});
        return ok;
    };
    if (!enter(root)) return false;
    while (!stack.empty()) {
        FRAME& top = stack.back();
        if (top.next_child == -1) {
            upstream.resize(top.upstream_size);
            stack.pop_back();
            continue;
        }
        const int child = top.next_child;
        // The next sibling is stored before enter is called, since enter pushes onto the stack and
        // may invalidate top.
        top.next_child = m_routing->get_next_sibling(child, l_skip);
        if (!enter(child)) return false;
    }
    return true;
}

// Drops the registers that already sit closer to the root and fails if more than one remains. Take
// n0 above n1 above n2, with one sink below n2 and one directly below n1, both needing {A, B}. The
// upward walk gives n2 {A}, n1 {B, A} and n0 {B}. Going down, n0 keeps B, n1 keeps A, and n2
// becomes empty.
bool RTM_REPOP::resolve_drix_list(std::vector<CDB_ATOM_NODE*>& here, const std::vector<CDB_ATOM_NODE*>& upstream,
                                  unsigned int gid)
{
    if (here.empty()) return true;
    std::vector<CDB_ATOM_NODE*> left;
    for (CDB_ATOM_NODE* reg : here)
        if (!l_contains(upstream, reg)) left.push_back(reg);
    // Returns before here is changed, so the echo file can list all the registers that compete for
    // the node.
    if (left.size() > 1) return false;
    here = left;
    // The upward walk acquired a clock for this spot; with no register left on it, the spot is
    // given back.
    if (here.empty() && m_clock_legality) m_lchip_mgr.unplace(gid);
    return true;
}

void RTM_REPOP::dump_resolve_solution(unsigned int gid, const std::vector<CDB_ATOM_NODE*>& regs, bool ok)
{
    if (m_solution_echo == nullptr || regs.empty()) return;
    std::ofstream& out = *m_solution_echo;
    if (ok) {
        // Empty lists have returned above, so a resolved list holds exactly one register here.
        RTM_ASSERT(regs.size() == 1);
        std::string where;
        m_die_info->get_location_user_string(gid, where);
        out << "SUCCESSFUL assignment at GID " << gid << " (" << where << ") to DRIX atom "
            << l_short_path(regs.front()) << "\n";
        return;
    }
    out << "FAILED assignment at GID " << gid << " to multiple atoms:\n";
    for (const CDB_ATOM_NODE* reg : regs)
        out << "\t"
            << "to DRIX atom " << l_short_path(reg) << "\n";
}

// Repeats the upward path for every sink, including those with empty chains, because striking
// registers for one sink can change what another sink passes.
bool RTM_REPOP::backwards_traversal_check(const std::vector<SINK>& sinks, const NODE_MAP& nodes) const
{
    for (const SINK& sink : sinks)
        if (!backwards_traversal_check_single_iterm(sink.iterm, sink.chain, nodes)) return false;
    return true;
}

// Collects the registers on the path from the sink upwards and compares them with the required
// chain, both nearest to the sink first, so order matters as well as content. If A sits on a node
// shared with a sink that needs only {B}, that sink finds {A, B} and the check fails.
bool RTM_REPOP::backwards_traversal_check_single_iterm(const CDB_ATOM_ITERM* sink,
                                                       const std::vector<CDB_ATOM_NODE*>& required,
                                                       const NODE_MAP& nodes) const
{
    bool through_lab = false;
    const int start = sink_start_node(sink, through_lab);
    int prev = -1, cur = -1;
    // In the LAB case the register is recorded on the start node itself, so that node must be
    // counted. Otherwise the start is the sink's own node and the walk begins at its parent.
    if (through_lab) {
        cur = start;
    } else {
        prev = start;
        cur = start == -1 ? -1 : m_routing->get_parent(start, l_skip);
    }
    std::vector<CDB_ATOM_NODE*> found;
    while (cur != -1) {
        // A node off the routing ends the walk, but its register is still counted first. The very
        // first node is exempt, since a LAB start is itself such a node and registers may lie
        // above it.
        const bool stop_after = !is_routing_gid(m_routing->get_element(cur)) && prev != -1;
        const auto entry = nodes.find(cur);
        if (entry != nodes.end()) {
            const std::vector<CDB_ATOM_NODE*>& v = entry->second;
            RTM_ASSERT(v.size() <= 1);
            if (!v.empty()) found.push_back(v.front());
        }
        if (stop_after) break;
        prev = cur;
        cur = m_routing->get_parent(cur, l_skip);
    }
    if (found == required) return true;
    RTM_DBG::msg(
        "Error RTM_REPOP:  Found mismatched solution/requirement for iterm (atom %s, port %s)",
        sink->get_my_node()->get_string_hpath().c_str(),
        DBS_TRANSLATOR().get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(sink->get_port_type())).c_str());
    RTM_DBG::msg("\tRequired DRIX atom IDs on path are:");
    for (const CDB_ATOM_NODE* reg : required) RTM_DBG::msg("\t\tDRIX ATOM ID: %d\n", reg->get_id());
    RTM_DBG::msg("\tSolved (solution) DRIX atom IDs are:");
    for (const CDB_ATOM_NODE* reg : found) RTM_DBG::msg("\t\tDRIX ATOM ID: %d\n", reg->get_id());
    return false;
}
