// The repopulation step, the application of its solution, the
// single-fanout pass and the sanity check of marked registers.
#include "rtm/depop/rtm_depop_atom_mod.h"

#include <memory>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/hdb/hdb.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_constrained_repop.h"
#include "rtm/depop/rtm_depop_util.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
constexpr CDB_RE_ROUTING_DRIX_SKIP l_skip{};
constexpr int l_a2c_namespace = 4;

const DEV_DEVICE* l_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device);
    return device;
}

// Accepts gids from 0x80000000 upward except the all-ones value: 0x7FFFFFFF is refused, 0x80000000
// and 0xFFFFFFFE are accepted, 0xFFFFFFFF is refused. A solution pair whose gid is refused leaves
// its atom's location unchanged.
bool l_is_routing_gid(unsigned int gid) { return gid >= 0x80000000u && gid != 0xFFFFFFFFu; }

std::string l_short_path(const CDB_ATOM_NODE* atom)
{
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath();
}

}  // namespace

RTM_DEPOP_ATOM_MOD::RTM_DEPOP_ATOM_MOD(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist,
                                       RTM_CONSTRAINED_REPOP* constrained)
    : m_atom_netlist(atom_netlist),
      m_facade(facade),
      m_constrained_repop(constrained)
{
    // The dump comes before any edit, so it pairs with the one in the destructor: the two files
    // show the netlist before and after everything done through this object.
    if (CFG::RTM_DUMP_ATOM_NETLISTS.m_value) rtm_dump_atom_netlist(m_facade, ".pre_depopulation_atom_mod_netlist");
    AMM_ATOM_MOD_MANAGER* amm = rtm_initialize_amm(m_atom_netlist, false);
    // A null manager and a null utility both end in the assertion below, so the other methods may
    // use m_amu without testing it.
    m_amu.reset(amm != nullptr ? amm->get_atom_mod_utility(AMM_UTILITY_KIND_RETIMER) : nullptr);
    RTM_ASSERT(m_amu);
}

RTM_DEPOP_ATOM_MOD::~RTM_DEPOP_ATOM_MOD()
{
    // Members are destroyed after this body, so the atom-mod utility still exists while the dump
    // is written.
    if (CFG::RTM_DUMP_ATOM_NETLISTS.m_value) rtm_dump_atom_netlist(m_facade, ".post_depopulation_atom_mod_netlist");
}

// ---------------------------------------------------------------------------
// The repopulation step
// ---------------------------------------------------------------------------

bool RTM_DEPOP_ATOM_MOD::repopulate(std::vector<CDB_ATOM_NODE*>& created)
{
    RTM_DBG::msg("RTM REPOPULATION: Sanity check netlist before repopulation\n");
    sanity_check_drix_on_netlist(false);
    CDB_CMP_ENTRY* cmp_action_point_instance = m_facade->get_cmp_action_point_instance();
    RTM_ASSERT(cmp_action_point_instance != NULL);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    RTM_ASSERT(db_entries != NULL);
    CDB_CHIP_DB_ENTRY* chip = db_entries->get_chip_db_entry();
    // Built in both modes, although solve() runs only in the unconstrained one, because the clock
    // commit further down reads m_clock_legality and m_lchip_mgr from this object whichever branch
    // was taken.
    RTM_REPOP repop(m_atom_netlist, chip, m_facade, true);
    bool success = false;
    if (CFG::RTM_USE_CONSTRAINED_REPOP.m_value) {
        RTM_ASSERT(m_constrained_repop);
        success = m_constrained_repop->repopulate();
        RTM_DBG::msg("RTM REPOPULATION: Required %d modifications", 0);
    } else {
        success = repop.solve();
        unsigned int modifications = 0;
        // A failed solve leaves the netlist unedited: the solution is applied only on success, and
        // the failure is returned below before the clock commit and the second check.
        if (success)
            modifications = apply_repopulation_solution(repop.m_solution, repop, *chip->get_routing(), created);
        RTM_DBG::msg("RTM REPOPULATION: Required %d modifications", static_cast<int>(modifications));
    }
    if (!success) return false;
    if (repop.m_clock_legality) {
        RTM_DBG::msg("RTM REPOPULATION: Commit clock routing after repop\n");
        repop.m_lchip_mgr.commit_clock_routing();
    }
    RTM_DBG::msg("RTM REPOPULATION: Sanity check netlist after repopulation\n");
    sanity_check_drix_on_netlist(true);
    return true;
}

// Works in three passes over one map from routing node to input term. The first records consumers,
// the second gives the registers their locations and records their data inputs, and the third
// rewires each recorded term to the nearest driver above its node. Rewiring must come last,
// because the upward walk can only stop at registers that are already in the map.
unsigned int RTM_DEPOP_ATOM_MOD::apply_repopulation_solution(const RTM_REPOP::SOLUTION& solution, RTM_REPOP& repop,
                                                             const CDB_RE_ROUTING& routing,
                                                             std::vector<CDB_ATOM_NODE*>& created)
{
    const size_t num_pairs = std::min(solution.size(), solution.capacity());
    if (num_pairs == 0) return 0;
    rtm_create_a2c_inst_if_needed();
    DRIVER_MAP map;

    // A: consumers of marked registers, keyed by their own node.
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        // Marked registers are skipped as consumers here; the data inputs of those in the solution
        // enter the map in the second pass.
        if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        for (const auto& it : atom->iterms()) {
            CDB_ATOM_ITERM* iterm = it.get();
            if (iterm == nullptr) continue;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
            if (source == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(source->get_my_node())) continue;
            CDB_ATOM_ITERM* i = iterm;
            CDB_ATOM_NODE* r = source->get_my_node();
            // Walks up through the registers for which is_atom_place_drix_atom holds and keeps the
            // data input of the last one passed. For example, with R driving L driving a LUT
            // input, and the test true for L only, i ends as L's data input and r as R. A chain
            // that ends at an unmarked atom or at no driver adds no entry.
            while (r != nullptr && repop.is_atom_place_drix_atom(r)) {
                i = RTM_DEPOP_UTIL::get_din_iterm_of_register(r);
                r = RTM_DEPOP_UTIL::get_driver_atom_of_register(r);
            }
            if (r == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(r)) continue;
            // The key comes from the consumer's own input, iterm, even when the walk has moved i
            // to a register further up. The rewiring of i therefore starts at the routing node of
            // the consumer.
            const int k =
                routing.get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(iterm, CDB_ATOM_LOGICAL_PORT(iterm));
            if (!map.exists(k)) map.insert(k, i);
        }
    }

    // B: locations and duplicates, in solution order.
    DYGR_DIE_INFO* die = const_cast<DYGR_DIE_INFO*>(l_device()->get_die_info()->get_dygr_die_info());
    unsigned int num_dups = 0;
    for (size_t p = 0; p < num_pairs; ++p) {
        CDB_ATOM_NODE* atom = solution[p].first;
        const int node = solution[p].second;
        CDB_ATOM_NODE* dup = set_atom_location_and_duplicate_if_needed(atom, node, die, routing);
        if (dup != nullptr) {
            created.push_back(dup);
            ++num_dups;
        }
        // The register that received this node's location is the one to record. When a duplicate
        // was made, the original stays at its earlier location and keeps its earlier entry.
        CDB_ATOM_NODE* reg = dup != nullptr ? dup : atom;
        // The entry has two uses: the data input is itself a term to rewire, and its owner is the
        // register that terms below this node find when they walk up. The first entry for a node
        // is kept.
        if (!map.exists(node)) map.insert(node, RTM_DEPOP_UTIL::get_din_iterm_of_register(reg));
    }

    // C: rewiring.
    const DRIX::UTIL drix_util(l_device());
    for (const auto& [k, iterm] : map) {
        // A key of -1 is no routing node, so there is nothing to walk up from.
        if (k == -1) continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* src = source != nullptr ? source->get_my_node() : nullptr;
        // A term already fed by a marked register at a LAB location keeps that driver.
        if (src != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(src) &&
            drix_util.get_drix_loc_type(static_cast<unsigned int>(src->get_location_index())) == DRIX::LOC_TYPE_LAB)
            continue;
        set_new_driver_for_iterm(iterm, k, map, routing);
    }
    return num_dups;
}

// The first location goes to the atom itself and each further one to a new duplicate. With the
// pairs (R, 12) and (R, 30) and R unplaced, R takes the gid of node 12 and null is returned; the
// second call finds R placed and returns a duplicate at the gid of node 30. An atom that already
// had a location on entry is duplicated at its first pair.
CDB_ATOM_NODE* RTM_DEPOP_ATOM_MOD::set_atom_location_and_duplicate_if_needed(CDB_ATOM_NODE* atom, int node,
                                                                             DYGR_DIE_INFO* die,
                                                                             const CDB_RE_ROUTING& routing)
{
    const unsigned int gid = routing.get_gid(node);
    if (!l_is_routing_gid(gid)) return nullptr;
    DEV_ROUTE_INFO ri;
    const DEV_DEVICE* device = die != nullptr ? die->get_device() : l_device();
    const DEV_ELEMENT_DESC* desc =
        device->get_route_info(gid, ri) ? device->get_basic_info()->get_element_by_enum(ri.element) : nullptr;
    RTM_ASSERT(desc != NULL);
    const int element_enum = desc->get_element_enum();
    RTM_ASSERT(element_enum != DEV_ELEMENT_INVALID);
    if (atom->get_location_index() == -1) {
        atom->set_location(element_enum, static_cast<int>(gid));
        return nullptr;
    }
    CDB_ATOM_NODE* dup = nullptr;
    m_amu->duplicate_atom(atom, dup, false);
    // A branch left on the original, placed elsewhere, would no longer
    // follow the routing.
    if (dup == nullptr)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                        "Repopulation could not duplicate the DRIX atom %s for its second location",
                                        atom->get_string_hpath().c_str());
    dup->set_location(element_enum, static_cast<int>(gid));
    // The lock is carried over by hand, since the sanity check and other readers ask each atom
    // separately; a duplicate of a locked register must be excused from the same checks.
    if (rtm_is_locked_by_a2c(atom)) set_rtm_lock_a2c(dup);
    if (rtm_is_c2p_p2c(atom)) {
        A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
        RTM_ASSERT(a2c);
        const KSYM key = KSYM::use(l_a2c_namespace, "P2C_DRIX");
        const KSYM value = a2c->get_atom_metadata(atom, key);
        if (!value.is_null()) a2c->set_atom_metadata(dup, key, value);
    }
    return dup;
}

// Climbs from the parent of re_id to the first decision point, which is either an output port of
// the netlist or a node with a register in the map. Suppose sink 9 has parent 7, 7 has parent 4
// and 4 has parent 1, with register R at 7 and the driving port at 1. The term of 9 moves to R's
// output, and the entry of 7 passes 4 and connects R's data input to the port. Entries can be
// handled in either order, because the walk reads the map and the routing, not the current
// connections.
void RTM_DEPOP_ATOM_MOD::set_new_driver_for_iterm(CDB_ATOM_ITERM* iterm, int re_id, const DRIVER_MAP& map,
                                                  const CDB_RE_ROUTING& routing)
{
    int child_id = re_id;
    // Starting at the parent keeps a register from finding its own entry and being connected to
    // itself. A node without a parent leaves the term as it is.
    int p = routing.get_parent(re_id, l_skip);
    if (p == -1) return;
    // Up to the root; a walk longer than the routing's nodes is a cycle.
    const int bound = routing.num_nodes();
    bool found_driver = false;
    for (int examined = 0; p != -1; ++examined) {
        if (examined > bound)
            MSG_INTERNAL_ERROR::report("routing tree cycle above a DRIX sink", "RTM", __FILE__, __LINE__);
        const int value = routing.get_element(p);
        // A value of zero or more marks a node that carries a port, and it must be an output port.
        // Negative values other than -1 are looked up in the map, and -1 nodes are passed over.
        if (value >= 0) {
            const CDB_RE_ROUTING_BASE::PORT* routing_node = routing.get_port(p);
            RTM_ASSERT(routing_node != nullptr && routing_node->port.name_space == CDB_RE_ROUTING_NAMESPACE_OUTPUT);
            const CDB_ATOM_NODE* owner = m_atom_netlist->get_atom(routing_node->port.atom_id);
            CDB_ATOM_OTERM* oterm = owner != nullptr ? owner->get_output_term_by_type(routing_node->port.port_type,
                                                                                      routing_node->port.index)
                                                     : nullptr;
            RTM_ASSERT(oterm != nullptr);
            // An unmodifiable owner or a connection that is already right needs no move, but the
            // driver still counts as found and ends the walk.
            if (iterm->get_my_node()->is_modifiable() && iterm->get_source(CDB_TRAVERSE::FLATTEN) != oterm)
                m_amu->move_iterm_to_oterm(iterm, oterm, 0);
            found_driver = true;
        } else if (value != -1 && !map.empty()) {
            const auto it = map.find(p);
            if (it != map.end()) {
                CDB_ATOM_NODE* drix_atom = it->second->get_my_node();
                // The entry stands for a driver here, so its owner must be a marked register. An
                // entry of an ordinary consumer has no register output to offer.
                RTM_ASSERT(CUT_ATOM_UTIL::is_drix_marked_reg(drix_atom));
                m_amu->move_iterm_to_oterm(iterm, RTM_DEPOP_UTIL::get_oterm_of_register(drix_atom), 0);
                found_driver = true;
            }
        }
        if (found_driver) return;
        child_id = p;
        p = routing.get_parent(p, l_skip);
    }
    // Getting here means the loop ran past the root; child_id has then moved off re_id, so the
    // assertion fails for a term with no driver above it.
    RTM_ASSERT(found_driver || child_id == re_id);
}

// ---------------------------------------------------------------------------
// Single fan-out
// ---------------------------------------------------------------------------

std::vector<CDB_ATOM_NODE*> RTM_DEPOP_ATOM_MOD::enforce_single_fanout_drix_topology()
{
    std::vector<CDB_ATOM_NODE*> result;
    if (!CFG::RTM_DEPOPULATE_MARK_NETLIST.m_value) return result;
    int completed = 0, modifications = 0;
    // The marked registers in netlist order. In a netlist without child
    // netlists that order is creation order, so the duplicates join at the
    // end and a pass reads the marked registers, not the whole netlist.
    std::vector<CDB_ATOM_NODE*> marked;
    const auto collect_marked = [&]() {
        marked.clear();
        const std::vector<CDB_ATOM_NODE*> atoms = m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN);
        for (CDB_ATOM_NODE* atom : atoms)
            if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) marked.push_back(atom);
        return atoms.size() == static_cast<size_t>(m_atom_netlist->num_atoms());
    };
    bool in_creation_order = collect_marked();
    // Each pass settles at least one marked register for good unless marked
    // registers feed each other in a loop; more passes than marked
    // registers mean such a loop.
    const int num_marked = static_cast<int>(marked.size());
    for (;;) {
        RTM_DBG::msg("RTM DEPOPULATION ATOM MODIFICATION: Process atom netlist iteration: (%d)", completed + 1);
        // The work list is separate from marked, so appending duplicates to marked below does not
        // disturb the loop that is making them.
        std::vector<CDB_ATOM_NODE*> collected;
        for (CDB_ATOM_NODE* atom : marked) {
            const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
            if (q != nullptr && q->fanout(CDB_TRAVERSE::FLATTEN).size() >= 2) collected.push_back(atom);
        }
        if (collected.empty()) break;
        if (completed > num_marked)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "DRIX atom %s lies on a loop of DRIX atoms that keeps needing "
                                            "duplicates for single fanout",
                                            collected.front()->get_string_hpath().c_str());
        bool any = false;
        for (CDB_ATOM_NODE* atom : collected) {
            CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
            // The fan-out is read again after each move, as every duplicate takes one load away. A
            // register with n loads gets n - 1 duplicates and keeps the last load itself.
            while (q->fanout(CDB_TRAVERSE::FLATTEN).size() > 1) {
                CDB_ATOM_NODE* dup = duplicate_for_one_of_the_multifanouts_of_oterm(q);
                result.push_back(dup);
                ++modifications;
                any = true;
                // A duplicate in a child netlist breaks the match between creation order and
                // netlist order. Appending then stops for the rest of the pass, and the list is
                // collected afresh at its end.
                in_creation_order = in_creation_order && dup->get_parent_netlist() == m_atom_netlist;
                if (in_creation_order && CUT_ATOM_UTIL::is_drix_marked_reg(dup)) marked.push_back(dup);
            }
        }
        if (!any) break;
        ++completed;
        if (!in_creation_order) in_creation_order = collect_marked();
    }
    RTM_DBG::msg("RTM DEPOPULATION ATOM MODIFICATION: Required %d iterations and %d modifications", completed,
                 modifications);
    return result;
}

CDB_ATOM_NODE* RTM_DEPOP_ATOM_MOD::duplicate_for_one_of_the_multifanouts_of_oterm(CDB_ATOM_OTERM* oterm_to_reduce)
{
    return duplicate_for_one_of_the_multifanouts_of_oterm(oterm_to_reduce, m_amu.get());
}

CDB_ATOM_NODE* RTM_DEPOP_ATOM_MOD::duplicate_for_one_of_the_multifanouts_of_oterm(CDB_ATOM_OTERM* oterm_to_reduce,
                                                                                  AMM_ATOM_MOD_UTILITY* amu)
{
    // At least two loads are required: moving the only one would leave the original without
    // fan-out, which the sanity check reports as an error.
    RTM_ASSERT(oterm_to_reduce && oterm_to_reduce->has_fanout_greater_than(1));
    CDB_ATOM_NODE* dup = nullptr;
    amu->duplicate_atom(oterm_to_reduce->get_my_node(), dup, false);
    RTM_ASSERT(dup);
    // One load moves per call, so the caller repeats the call until the term is down to the
    // fan-out it wants.
    std::vector<CDB_ATOM_ITERM*> moved{oterm_to_reduce->get_first_fanout(CDB_TRAVERSE::FLATTEN)};
    const bool ok = amu->move_fanouts(moved, oterm_to_reduce, dup->get_output_term_by_type(DB_OPORT_REG_OUT, 0), false);
    RTM_ASSERT(ok);
    return dup;
}

// ---------------------------------------------------------------------------
// Sanity check
// ---------------------------------------------------------------------------

void RTM_DEPOP_ATOM_MOD::sanity_check_drix_on_netlist(bool after_repopulation)
{
    if (!CFG::RTM_DEPOP_SANITY_CHECKS.m_value) return;
    rtm_create_a2c_inst_if_needed();
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const HDB_INSTANCE_NAME* instance_name = atom->get_instance_name();
        RTM_ASSERT(instance_name != 0);
        const std::string path = l_short_path(atom);
        // Registers locked by A2C may lack a fan-out or a driver, but they still need an instance
        // name and, after repopulation, a location.
        if (!rtm_is_locked_by_a2c(atom)) {
            const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
            if (q == nullptr || !q->has_fanout(CDB_TRAVERSE::FLATTEN))
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Found a DRIX atom with no fanout: %s",
                                                path.c_str());
            const CDB_ATOM_ITERM* d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom);
            if (d == nullptr || d->get_source(CDB_TRAVERSE::FLATTEN) == nullptr)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Found a DRIX atom with no driver: %s",
                                                path.c_str());
        }
        // Before repopulation a location of -1 is normal; it is how the placement step recognises
        // a register that can take a location without being duplicated.
        if (after_repopulation && atom->get_location_index() == -1)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Found a DRIX with no repopulation solution: %s",
                                            path.c_str());
    }
}
