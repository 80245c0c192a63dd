// Dedicated repopulation of periphery and core registers: the nearest
// routing-register location from a device port, and the lookup of a term's
// top-level device port.
#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_dev_util.h"
#include "host/dbs/dbs_translator.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_repop.h"

// Places periphery and core registers on routing-register locations in two ways. The port-based
// path resolves a term to a device port gid, then searches the device graph breadth-first from it
// and settles each candidate on the first usable location, or relaxes it. The other path follows
// an already routed tree upward from the periphery input, duplicates the core register and splits
// the tree at the location found. Both record their outcome on the atom itself, as a location,
// metadata keys and one atom bit, so later steps read the result there. Broken expectations are
// reported as internal errors rather than through return values.
RTM_FILE_INIT();

namespace {

constexpr int l_a2c_namespace = 4;
// Set on the duplicates made for interface-bus and embedded-memory registers, and cleared again
// when a candidate's constraints are relaxed.
constexpr int l_atom_bit_dedicated = 42;
constexpr int l_ht_family = 48;
constexpr int l_acf_depopulation_on = 2;
constexpr ACF_VARIABLE_TYPE_ENUM l_p2c_depopulation_acf{847};
constexpr ACF_VARIABLE_TYPE_ENUM l_c2p_depopulation_acf{849};
// Routing-element kinds that do not count as a neighbour's onward fan-out.
constexpr int l_gap_kind = 287;
constexpr int l_lim_kind = 279;

// Second gate for the per-atom messages: the config switch alone does not print them, the debug
// channel must be enabled too.
bool l_verbose_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// The tests run left to right, so a null atom or an unnamed instance yields false before the
// option lookup. An option that is found but holds a value other than 2 also counts as off.
bool l_acf_on(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable)
{
    int value = 0;
    return atom != nullptr && atom->get_instance_name() != nullptr &&
           RTM_KSF::get_node_int_option(atom->get_instance_name(), variable, value) && value == l_acf_depopulation_on;
}

const DYGR_DIE_INFO* l_current_die()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device);
    return device->get_die_info()->get_dygr_die_info();
}

// Shared by the input and output lookups, which differ only in how they name the port for the
// message. The port map may give no id, one or several; only a single id can be turned into one
// gid, so with 0 or 2 ids the term is logged and skipped instead of one being picked arbitrarily.
unsigned int l_top_level_port_gid(const CDB_ATOM_NODE* atom, const U2B2_LOGICAL_PORT& port,
                                  const std::string& port_name)
{
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    RTM_ASSERT(bundle);
    const U2B2_PORT_MAP_CONTAINER ids = bundle->get_u2b2_port_map_db()->get(port, U2B2_PORT_MAP_TOP_LEVEL);
    if (ids.is_single_elem())
        return cut_dev_obtain_dygr_dbcm_util(l_current_die()).get_top_level_dygr_port_gid(ids.get_single_elem());
    const DBS_TRANSLATOR translator;
    RTM_DBG::msg("Ignoring P2C/C2P repopulation for TERM %s of atom %i (%s) of type = %s: it has %d port mappings, but "
                 "we only deal with TERM with exact 1 port mapping",
                 port_name.c_str(), atom->get_id(), atom->get_string_hpath().c_str(),
                 translator.get_debug_string_name(static_cast<CDB_ATOM_TYPE>(atom->get_atom_type())).c_str(),
                 static_cast<int>(ids.size()));
    // This value stands for "no usable port". A caller has to keep it out of the port map, since
    // the search below starts from the mapped gid without testing it.
    return DEV_ILLEGAL_GLOBAL_ID;
}

}  // namespace

bool has_p2c_depopulation_acf_on(const CDB_ATOM_NODE* atom) { return l_acf_on(atom, l_p2c_depopulation_acf); }
bool has_c2p_depopulation_acf_on(const CDB_ATOM_NODE* atom) { return l_acf_on(atom, l_c2p_depopulation_acf); }

// Output terms are named by their usage and input terms by their port type; the name serves only
// the debug message, while the lookup itself uses the logical port built from the term.
template <>
unsigned int get_top_level_port_gid<CDB_ATOM_OTERM>(CDB_ATOM_NODE* src_atom, CDB_ATOM_OTERM* term)
{
    RTM_ASSERT(term->get_my_node() == src_atom);
    const DBS_TRANSLATOR translator;
    return l_top_level_port_gid(
        src_atom, U2B2_LOGICAL_PORT_FACTORY::create(term),
        translator.get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(term->get_any_usage_as())));
}

template <>
unsigned int get_top_level_port_gid<CDB_ATOM_ITERM>(CDB_ATOM_NODE* src_atom, CDB_ATOM_ITERM* term)
{
    RTM_ASSERT(term->get_my_node() == src_atom);
    const DBS_TRANSLATOR translator;
    return l_top_level_port_gid(
        src_atom, U2B2_LOGICAL_PORT_FACTORY::create(term),
        translator.get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(term->get_port_type())));
}

// Runs one breadth-first search per candidate, in the order given, so an earlier candidate takes a
// contested location and a later one has to look further. Every candidate needs an entry in the
// port map. The result is true even when candidates were relaxed and left without a location, so a
// caller that needs to know must look at the atoms.
bool RTM_REPOP::dedicated_repopulate_atoms(const std::vector<CDB_ATOM_NODE*>& candidates,
                                           const std::unordered_map<CDB_ATOM_NODE*, unsigned int>& port_map, bool p2c)
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    // The switches are function statics, read once on the first call; changing the configuration
    // later in the same process has no effect here.
    static const bool s_verbose = ::cfg_is_on("fmorl_dedicated_repopulation_verbose_debug", false);
    static const bool s_can_relax = ::cfg_is_on("rtm_can_relax_p2c_drix_constraints", true);
    static const bool s_restrict_ufi = ::cfg_is_on("rtm_restrict_p2c_drix_duplication_from_ufi", false);
    static const bool s_run_lchip = ::cfg_is_on("rtm_p2c_drix_repop_run_lchip", true);
    const bool verbose = s_verbose && l_verbose_channel();
    // For this family neither relaxation nor the duplication restriction applies, whatever the
    // switches say.
    const bool ht_family = m_die_info->get_device()->get_basic_info()->get_family_enum() == l_ht_family;
    const bool can_relax = s_can_relax && !ht_family;
    const bool restrict_ufi = s_restrict_ufi && !ht_family;
    const DYGR_ROUTE_INFO* route = m_die_info->get_route_info();
    const KSYM p2c_key = KSYM::use(l_a2c_namespace, "P2C_DRIX");
    const KSYM no_touch_key = KSYM::use(l_a2c_namespace, "RETIMER_NO_TOUCH");
    const KSYM ignore_exceptions = KSYM::use(l_a2c_namespace, "IGNORE_EXCEPTIONS");

    // A neighbour's onward fan-out, wires of the gap and block-line kinds
    // apart.
    auto onward_fanouts = [&](unsigned int gid) {
        int count = 0;
        for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) {
            const DYGR_ROUTE_ELEMENT* re = route->get_route_element(route->get_gid_of_index(*it));
            const int kind = re != nullptr ? static_cast<int>(re->get_element_enum()) : 0;
            if (kind != l_gap_kind && kind != l_lim_kind) ++count;
        }
        return count;
    };
    // The fan-out iterators yield indices that must be converted to gids; those without a valid
    // gid are dropped so that they never enter the queue.
    auto fanouts_of = [&](unsigned int gid) {
        std::vector<unsigned int> out;
        for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) {
            const unsigned int g = route->get_gid_of_index(*it);
            if (g != DEV_ILLEGAL_GLOBAL_ID) out.push_back(g);
        }
        return out;
    };

    // Locations handed out during this call, shared by all candidates. It keeps two of them off
    // the same gid even when the legality check is switched off.
    std::set<unsigned int> used;
    for (CDB_ATOM_NODE* candidate : candidates) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(candidate, false))
            MSG_INTERNAL_ERROR::report("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(candidate, false)", "RTM",
                                       __FILE__, __LINE__);
        if (verbose) RTM_DBG::msg("dedicated repopulation on atom %d", candidate->get_id());
        const auto find_it = port_map.find(candidate);
        if (find_it == port_map.end())
            MSG_INTERNAL_ERROR::report("find_it != candidate_to_top_level_port_route_id_map.end()", "RTM", __FILE__,
                                       __LINE__);
        // Depth starts at 1 because 0 in the variable closest means that no routing-register
        // location has been met yet.
        std::deque<std::pair<unsigned int, unsigned int>> queue{{find_it->second, 1u}};
        // Gids are marked when queued, not when popped, so a node reachable over several paths is
        // queued once and loops in the device graph cannot keep the search running.
        std::set<unsigned int> visited{find_it->second};
        unsigned int closest = 0;
        bool done = false;
        while (!done) {
            // The whole reachable graph was explored without a placement or a relaxation.
            if (queue.empty()) MSG_INTERNAL_ERROR::report("found", "RTM", __FILE__, __LINE__);
            const auto [gid, depth] = queue.front();
            queue.pop_front();
            if (verbose) RTM_DBG::msg("   trying on re gid %u", gid);
            if (m_drix_util_sys.is_drix(gid)) {
                // The first routing-register location met fixes the nearest depth, even if it
                // turns out to be taken or illegal. The queue is first in, first out, so depths
                // never decrease and any different depth seen later is a larger one.
                if (closest == 0) closest = depth;
                if (depth != closest) {
                    if (verbose)
                        RTM_DBG::msg("Can't find a legal solution on the closest DRIX for atom %u",
                                     static_cast<unsigned int>(candidate->get_id()));
                    // Example: the nearest locations lie at depth 3 and all fail. The first
                    // routing-register location popped at depth 4 triggers relaxation before it is
                    // tested itself: the candidate loses its dedicated marking and stays unplaced
                    // by this search. Without relaxation, depth 4 and beyond are tried like any
                    // other.
                    if (can_relax) {
                        a2c->set_atom_metadata(candidate, no_touch_key, ignore_exceptions);
                        a2c->delete_atom_metadata(candidate, p2c_key);
                        candidate->set_bit(l_atom_bit_dedicated, false);
                        break;
                    }
                }
                // The set lookup comes first so that the legality check is not run for a location
                // already handed out in this call.
                const bool usable =
                    used.count(gid) == 0 && (!s_run_lchip || is_gid_legal_drix_spot_for_atom(gid, candidate, false));
                if (usable) {
                    // A periphery-to-core register here could drive nothing onward. Skipping the
                    // expansion loses nothing, as there are no fan-outs to queue.
                    if (p2c && route->begin_fanout_gids(gid) == route->end_fanout_gids(gid)) continue;
                    const DYGR_ROUTE_ELEMENT* re = route->get_route_element(gid);
                    RTM_ASSERT(re);
                    const int kind = static_cast<int>(re->get_element_enum());
                    // The clock is acquired only when legality checking is on, and before the next
                    // candidate is examined, so later legality checks run after this placement's
                    // clock is taken.
                    if (s_run_lchip) acquire_clock_for_atom_at_gid(gid, candidate, false);
                    candidate->set_location(kind, static_cast<int>(gid));
                    if (verbose)
                        RTM_DBG::msg("dedicated repopulate core ff %d to location %u with type %d", candidate->get_id(),
                                     gid, kind);
                    used.insert(gid);
                    const CDB_ATOM_ITERM* d = candidate->get_input_term_by_type(DB_IPORT_D, 0);
                    const CDB_ATOM_OTERM* source = d != nullptr ? d->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
                    // The register keeps the location just assigned; only the metadata key is
                    // removed, which the message describes as disabling duplication.
                    if (restrict_ufi && p2c && source != nullptr && source->get_my_node()->is_ufi()) {
                        if (verbose)
                            RTM_DBG::msg("Disabling duplication on P2C DRIX atom %u",
                                         static_cast<unsigned int>(candidate->get_id()));
                        a2c->delete_atom_metadata(candidate, p2c_key);
                    }
                    done = true;
                    // Ends the search, since the loop condition sees done; the expansion below is
                    // skipped.
                    continue;
                }
            }
            // Expand: downstream for periphery-to-core, upstream otherwise.
            std::vector<unsigned int> next;
            if (p2c) {
                next = fanouts_of(gid);
                if (verbose) RTM_DBG::msg("   %u has %zu fanouts", gid, next.size());
                // Stable, so that ties keep the device graph's order.
                std::vector<std::pair<int, unsigned int>> ranked;
                // Neighbours with more onward fan-out are queued first, so among locations of
                // equal depth the better connected branches are tried earlier. Neighbours A, B and
                // C with counts 1, 3 and 3 are queued as B, C, A.
                ranked.reserve(next.size());
                for (unsigned int g : next) ranked.emplace_back(onward_fanouts(g), g);
                std::stable_sort(ranked.begin(), ranked.end(),
                                 [](const auto& a, const auto& b) { return a.first > b.first; });
                for (size_t i = 0; i < ranked.size(); ++i) next[i] = ranked[i].second;
            } else {
                next.assign(route->begin_fanin_gids(gid), route->end_fanin_gids(gid));
                if (verbose) RTM_DBG::msg("   %u has %zu fanins", gid, next.size());
            }
            // The depth of a gid is its parent's plus one, which keeps the queue ordered by
            // distance from the port. Rejected routing-register locations are expanded as well, so
            // the search continues past them.
            for (unsigned int g : next)
                if (visited.insert(g).second) queue.emplace_back(g, depth + 1);
        }
    }
    return true;
}

// Here the existing route decides the location, not a search of the device graph. Each register
// must drive exactly one sink, its periphery atom, and the routed tree must have a
// routing-register location above that sink; otherwise an internal error is reported. The returned
// duplicates are in the order of the registers.
std::vector<CDB_ATOM_NODE*>
RTM_REPOP::dedicated_repopulate_pib_eram_c2p_core_atoms(const std::vector<CDB_ATOM_NODE*>& registers,
                                                        CDB_RE_ROUTING_MODIFIER& modifier)
{
    static const bool s_verbose = ::cfg_is_on("fmorl_dedicated_repopulation_verbose_debug", false);
    const bool verbose = s_verbose && l_verbose_channel();
    if (s_verbose) rtm_dump_atom_netlist(m_facade, ".pre_pib_eram_repopulation_atom_netlist");
    AMM_ATOM_MOD_MANAGER* amm = rtm_initialize_amm(m_atom_netlist, false);
    // The utility is owned here and lives until the function returns, so one instance serves all
    // duplications. A missing manager ends in the same internal error as a missing utility.
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu(amm != nullptr ? amm->get_atom_mod_utility(AMM_UTILITY_KIND_RETIMER)
                                                             : nullptr);
    if (amu == nullptr) MSG_INTERNAL_ERROR::report("amu", "RTM", __FILE__, __LINE__);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
    const DYGR_ROUTE_INFO* route = m_die_info->get_route_info();
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    if (a2c == nullptr) MSG_INTERNAL_ERROR::report("a2c", "RTM", __FILE__, __LINE__);
    constexpr CDB_RE_ROUTING_DRIX_SKIP skip{};

    std::vector<CDB_ATOM_NODE*> created;
    for (CDB_ATOM_NODE* core : registers) {
        const CDB_ATOM_OTERM* core_ff_oterm = core->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        if (core_ff_oterm == nullptr || !core_ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN))
            MSG_INTERNAL_ERROR::report("core_ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)", "RTM", __FILE__,
                                       __LINE__);
        // Has to be read before the duplication below: afterwards the core register drives its
        // copy, and its first fan-out would no longer be the periphery atom.
        const CDB_ATOM_ITERM* periphery = core_ff_oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        if (verbose)
            RTM_DBG::msg("dedicated repopulation on atom %d, corresponding periphery atom is %d", core->get_id(),
                         periphery->get_my_node()->get_id());
        // The first routing-register location above the periphery input.
        int node =
            m_routing->get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(periphery, CDB_ATOM_LOGICAL_PORT(periphery));
        int found = -1;
        // The walk starts at the parent, so the sink's own node is not tested. It stops at the
        // root (-1) or at the first element that is not a routing gid, meaning one whose value is
        // -1 or more.
        for (node = m_routing->get_parent(node, skip); node != -1 && is_routing_gid(m_routing->get_element(node));
             node = m_routing->get_parent(node, skip)) {
            if (verbose) RTM_DBG::msg("   on %d", node);
            if (m_drix_util_sys.is_drix(m_routing->get_gid(node))) {
                found = node;
                break;
            }
        }
        if (found == -1) MSG_INTERNAL_ERROR::report("found", "RTM", __FILE__, __LINE__);
        const unsigned int gid = m_routing->get_gid(found);
        if (verbose) RTM_DBG::msg("dedicated pib eram repopulate core ff %d to location %u", core->get_id(), gid);

        CDB_ATOM_NODE* dup_atom = duplicate_ff_and_mark_original_ff_bypassed(core, amu.get());
        created.push_back(dup_atom);
        // The copy may come back without the routing-register marking. Only a simple register may
        // be converted to that kind, and the netlist is reported as modified only when the
        // conversion happens.
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(dup_atom)) {
            if (!CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(dup_atom))
                MSG_INTERNAL_ERROR::report("CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(dup_atom)", "RTM", __FILE__,
                                           __LINE__);
            dup_atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
            if (taint != nullptr) taint->indicate_that_atom_netlist_is_modified(dup_atom->get_id());
        }
        const DYGR_ROUTE_ELEMENT* re = route->get_route_element(gid);
        RTM_ASSERT(re);
        const int kind = static_cast<int>(re->get_element_enum());
        dup_atom->set_location(kind, static_cast<int>(gid));
        // The key is the same one used for periphery-to-core registers; the value tells these
        // core-to-periphery duplicates apart. The two LOCKED entries and the atom bit then mark
        // the duplicate as fixed at this location.
        a2c->set_atom_metadata(dup_atom, KSYM::use(l_a2c_namespace, "P2C_DRIX"),
                               KSYM::use(l_a2c_namespace, "PIB_ERAM_C2P"));
        a2c->set_atom_metadata(dup_atom, KSYM::use(l_a2c_namespace, "RETIMER_NO_TOUCH"),
                               KSYM::use(l_a2c_namespace, "LOCKED"));
        a2c->set_atom_metadata(dup_atom, KSYM::use(l_a2c_namespace, "SPaR_NO_TOUCH"),
                               KSYM::use(l_a2c_namespace, "LOCKED"));
        dup_atom->set_bit(l_atom_bit_dedicated, true);
        // Splits the tree at the node found on the walk, the one whose gid was just given to the
        // duplicate, so that routing and placement agree on where the register sits.
        const bool split = modifier.split_at_routing_register(dup_atom, found);
        RTM_ASSERT(split);
        if (verbose)
            RTM_DBG::msg("pib eram dedicated repopulate core ff %d to location %u with type %d", dup_atom->get_id(),
                         gid, kind);
    }
    if (s_verbose) rtm_dump_atom_netlist(m_facade, ".post_pib_eram_repopulation_atom_netlist");
    return created;
}
