// Routing-element registers in routed nets: each net's routing tree is
// walked from every sink up to the net's source, and the registers the
// slots of the elements on the way ask for are spliced in, kept or removed.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

constexpr int l_iport_d = 20;
// These two port type numbers select the ends of a register. A step toward the source goes through
// the register's l_iport_d input term, a step toward the sinks through its l_oport_reg_out output
// term.
constexpr int l_oport_reg_out = 10;

// Checks in this file dereference the tested pointer right after the call, so they depend on this
// function not returning. The line number is passed in because __LINE__ here would give this
// function's own line instead of the failed check's.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

bool l_extra() { return CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value; }
bool l_verbose() { return CFG::RTM_ATOM_MGR_VERBOSE.m_value; }

std::string l_iport_text(const CDB_ATOM_ITERM* iterm)
{
    return dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type(), 1);
}
std::string l_oport_text(const CDB_ATOM_OTERM* oterm)
{
    return dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(oterm->get_port_type(), 1);
}

std::string l_location(unsigned int gid)
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device != nullptr ? device->get_location_string(gid) : std::to_string(gid);
}

// A gid of -1 means that the walk has met no routing element yet, which can happen when it ends
// among the ports next to the sink.
std::string l_re_text(int re_gid)
{
    return re_gid == -1 ? std::string("UNKNOWN") : l_location(static_cast<unsigned int>(re_gid));
}

const std::string& l_path(const CDB_ATOM_NODE* atom)
{
    // The result is a reference, so the text for a null atom needs static storage. A local string
    // would be gone before the caller formats it.
    static const std::string none = "<none>";
    return atom != nullptr ? atom->get_string_hpath() : none;
}

// The routing node a walk up from `iterm` starts at, -1 when the term has
// none; logged either way in extra-verbose mode.
// The terms a walk has passed. Most walks pass a few terms only: those sit
// in a small array, and the hash set gets storage only past it.
template <class TERM>
class L_WALK_SEEN
{
public:
    // False when the walk passed the term before.
    bool first_visit(const TERM* term)
    {
        // The array is scanned first, even after it has filled up. The terms in it are never
        // copied to the hash set, so a lookup in the set alone would take a repeated early term
        // for a new one.
        for (size_t k = 0; k < m_num_near; ++k)
            if (m_near[k] == term) return false;
        // With NEAR at 8, the first eight different terms go into the array and the ninth is the
        // first one to reach m_rest.
        if (m_num_near < NEAR) {
            m_near[m_num_near++] = term;
            return true;
        }
        return m_rest.insert(term).second;
    }

private:
    static constexpr size_t NEAR = 8;
    const TERM* m_near[NEAR] = {};
    size_t m_num_near = 0;
    KTL_HASH_SET_LITE<const TERM*> m_rest;
};

// Prefetches the first sinks of `oterm` (`atoms`: their atoms, the sinks
// being loaded).
void l_prefetch_sinks(const CDB_ATOM_OTERM* oterm, bool atoms)
{
    constexpr size_t l_max_sinks = 8;
    const CDB_ATOM_FANOUT_LIST& fanout = oterm->fanout(CDB_TRAVERSE::LOCAL);
    size_t k = 0;
    // Null entries count toward the limit of eight as well, so a long fanout costs a bounded
    // amount of work here.
    for (auto it = fanout.begin(); it != fanout.end() && k < l_max_sinks; ++it, ++k) {
        const CDB_ATOM_ITERM* iterm = *it;
        if (iterm == nullptr) continue;
        if (!atoms)
            __builtin_prefetch(iterm);
        else if (iterm->get_my_node() != nullptr)
            __builtin_prefetch(iterm->get_my_node());
    }
}

// A result of -1 makes both the processing walk and the verifying walk leave the sink alone.
int l_first_routing_node(const CDB_RE_ROUTING& routing, CDB_ATOM_ITERM* iterm)
{
    const int node = routing.get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(iterm, CDB_ATOM_LOGICAL_PORT(iterm));
    if (l_extra())
        RTM_DBG::msg(node == -1 ? "        Skipping iterm %s:%s [%d]" : "        Starting from iterm %s:%s [%d]",
                     l_path(iterm->get_my_node()).c_str(), l_iport_text(iterm).c_str(), node);
    return node;
}

}  // namespace

// Saves the manager's record of the current keeper name and puts it back when the scope ends, on a
// return as well as on an exception. One slot's name therefore does not leak into the handling of
// the next, and scopes can nest because each holds the values it found.
class RTM_ATOM_MGR::KEEPER_NAME_SCOPE
{
public:
    KEEPER_NAME_SCOPE(RTM_ATOM_MGR& mgr, int slot_id)
        : m_mgr(mgr),
          m_old_slot_id(mgr.m_keeper_name_slot_id),
          m_old_made(mgr.m_keeper_name_made),
          m_old_mapped(mgr.m_keeper_name_mapped),
          m_old_view(mgr.m_keeper_name_view),
          m_old_in_slot_names(mgr.m_keeper_name_in_slot_names)
    {
        // The view and the in-slot-names flag keep their outer values here. They describe this
        // slot only once m_keeper_name_made is set, and process_re_slot_decision writes both just
        // before it sets that flag.
        m_mgr.m_keeper_name_slot_id = slot_id;
        m_mgr.m_keeper_name_made = false;
        m_mgr.m_keeper_name_mapped = false;
    }
    ~KEEPER_NAME_SCOPE()
    {
        m_mgr.m_keeper_name_slot_id = m_old_slot_id;
        m_mgr.m_keeper_name_made = m_old_made;
        m_mgr.m_keeper_name_mapped = m_old_mapped;
        m_mgr.m_keeper_name_view = m_old_view;
        m_mgr.m_keeper_name_in_slot_names = m_old_in_slot_names;
    }
    KEEPER_NAME_SCOPE(const KEEPER_NAME_SCOPE&) = delete;
    KEEPER_NAME_SCOPE& operator=(const KEEPER_NAME_SCOPE&) = delete;

private:
    RTM_ATOM_MGR& m_mgr;
    int m_old_slot_id;
    bool m_old_made;
    bool m_old_mapped;
    // Only the view is saved, not the characters, so the storage it points to must outlive this
    // scope.
    std::string_view m_old_view;
    bool m_old_in_slot_names;
};

// Collects the real sinks of a net by looking through registers placed in the routing fabric: such
// a register is replaced by the fanout of its output. Results are appended to `out`, which the
// caller has to clear. `scratch` only lends its storage for the stack and is cleared here, so it
// must not be the same vector as `out`.
void RTM_ATOM_MGR::get_non_drix_dst_iterms(CDB_ATOM_OTERM* oterm, const DRIX::UTIL& util,
                                           std::vector<CDB_ATOM_ITERM*>& out, std::vector<CDB_ATOM_ITERM*>* scratch)
{
    // Depth first in fanout order; an explicit stack and a visited set, so
    // that a ring of routing-fabric registers ends. The stack holds the
    // terms still to look at, each fanout list pushed in reverse as it is
    // met, so that the next term of the innermost list is on top.
    L_WALK_SEEN<CDB_ATOM_OTERM> visited;
    if (oterm == nullptr || !visited.first_visit(oterm)) return;
    std::vector<CDB_ATOM_ITERM*> own_stack;
    std::vector<CDB_ATOM_ITERM*>& stack = scratch != nullptr ? *scratch : own_stack;
    stack.clear();
    // Reversing the new part makes the first fanout entry the next one popped. For a driver with
    // sinks a, b, c, where a is a fabric register driving x and y, the output order is x, y, b, c.
    auto push_fanout = [&stack](const CDB_ATOM_OTERM* driver) {
        const size_t begin = stack.size();
        for (CDB_ATOM_FANOUT_ITERATOR<true> it(driver); !it.at_end(); ++it) stack.push_back(*it);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(begin), stack.end());
    };
    push_fanout(oterm);
    while (!stack.empty()) {
        CDB_ATOM_ITERM* iterm = stack.back();
        stack.pop_back();
        if (iterm == nullptr || iterm->get_my_node() == nullptr) continue;
        CDB_ATOM_NODE* atom = iterm->get_my_node();
        // All three conditions are needed to look through the atom. A marked register located in a
        // LAB is a sink in its own right, and so is a term that enters a fabric register by a port
        // other than its data input.
        if (CUT_ATOM_UTIL::is_drix_marked_reg(atom) && iterm->get_port_type() == l_iport_d &&
            util.get_drix_loc_type(static_cast<unsigned int>(atom->get_location_index())) != DRIX::LOC_TYPE_LAB) {
            CDB_ATOM_OTERM* q = atom->get_output_term_by_type(l_oport_reg_out, 0);
            // A register whose output was already expanded adds nothing the second time. This ends
            // rings and keeps its sinks from being listed twice.
            if (q == nullptr || !visited.first_visit(q)) continue;
            push_fanout(q);
            continue;
        }
        out.push_back(iterm);
    }
}

// Entry point for the routing registers. It must not run during the early flow, and it turns a
// failed lookup, reported by std::out_of_range from anywhere below, into an internal error. Other
// exceptions pass through.
void RTM_ATOM_MGR::handle_routing_res(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier)
{
    RTM_PROFILE_BIN bin("RTM_ATOM_MGR::handle_routing_res", 0x7FFFFFFFu);
    RTM_DBG::msg("Performing Routing RE-to-FF promotion");
    if (m_flow_state->is_in_early_rtm()) l_internal_error("!m_flow_state->is_in_early_rtm()", __LINE__);
    RTM_PROFILE_BIN inner_bin("do_handle_routing_res", 0x7FFFFEFFu);
    try {
        do_handle_routing_res(nvd, modifier);
    } catch (const std::out_of_range& e) {
        // A routing-register partner the routing cannot find.
        RTM_DBG::msg("handle_routing_res: routing lookup failed: %s", e.what());
        l_internal_error("Key not found", __LINE__);
    }
}

// Handles one net at a time: it lists the sinks, walks the routing from each of them, removes the
// registers the walks demoted, and then verifies the result. The order matters, since removal has
// to wait for the last sink's walk and the check expects the final netlist. At the end it reports
// the slots that no walk came across.
void RTM_ATOM_MGR::do_handle_routing_res(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier)
{
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    // The slots whose decision a walk met, by slot id.
    std::vector<char> processed_slots(m_slot_entries_live ? m_slot_entry_of_id.size() : 0, 0);
    // Serves each walk in turn. A walk has to leave it empty, and the next one checks that on
    // entry.
    std::vector<unsigned int> current_re_gid_path;

    CDB_ATOM_NETLIST* netlist = m_flow_state->chip_db()->get_atom_netlist();
    RTM_ASSERT(netlist != nullptr);
    const CDB_RE_ROUTING& routing = netlist->get_routing();
    std::vector<CDB_ATOM_OTERM*> oterms;
    // The output terms are listed in full before the loop below inserts or removes atoms, so the
    // netlist is not edited while it is being iterated, and registers created on the way do not
    // become roots themselves.
    for (CDB_ATOM_NODE* atom : netlist->nodes(1)) {
        if (atom == nullptr) l_internal_error("atom_node", __LINE__);
        // Marked registers are not roots: get_non_drix_dst_iterms looks through those in the
        // fabric, so their sinks are handled with the net of the atom that drives them.
        if (CUT_ATOM_UTIL::is_drix_marked_reg(atom) || !atom->is_modifiable()) continue;
        for (const auto& oterm : atom->oterms()) {
            if (oterm == nullptr) l_internal_error("oterm", __LINE__);
            oterms.push_back(oterm.get());
        }
    }

    // Each routing-element slot that becomes a register gets at most one
    // entry in the table of placed routing registers.
    slot_mgr.reserve_drix_atoms(m_routing_gid_to_slot_hash.size());
    // Room for booking every keeper name made up front (read in place).
    if (m_slot_entries_live && !CFG::RTM_LOCATE_VERBOSE.m_value) {
        m_pending_tdb_bookings.reserve(m_pending_tdb_bookings.size() + m_routing_gid_to_slot_hash.size());
    }
    std::vector<CDB_ATOM_ITERM*> sinks;
    std::vector<CDB_ATOM_ITERM*> sink_walk_stack;
    // Per net, only looked up: its storage serves every net.
    KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*> gid_to_oterm_hash;
    // The slot entries a net's decisions read load while earlier nets are
    // handled, in four stages a few nets apart.
    std::vector<unsigned int> ahead;
    std::vector<size_t> ahead_begin;
    gather_walk_entries(oterms, ahead, ahead_begin);
    constexpr size_t l_ahead_nets = 2;
    for (size_t k = 0; k < oterms.size(); ++k) {
        CDB_ATOM_OTERM* oterm = oterms[k];
        // The sinks of the next nets and their atoms.
        if (k + 3 < oterms.size()) __builtin_prefetch(oterms[k + 3]);
        if (k + 2 < oterms.size()) l_prefetch_sinks(oterms[k + 2], false);
        if (k + 1 < oterms.size()) l_prefetch_sinks(oterms[k + 1], true);
        // A non-empty `ahead` also guarantees that `ahead_begin` holds one offset more than there
        // are nets, which makes the access at net + 1 valid for the last net.
        if (!ahead.empty()) {
            for (int stage = 0; stage < 4; ++stage) {
                // Stages 0 to 3 work on the nets 8, 6, 4 and 2 places ahead. Net 20 thus gets
                // stage 0 at k = 12, stage 1 at k = 14, stage 2 at k = 16 and stage 3 at k = 18,
                // which leaves two nets of time for each stage's loads to arrive.
                const size_t net = k + (4 - static_cast<size_t>(stage)) * l_ahead_nets;
                if (net < oterms.size())
                    prefetch_walk_entries(ahead.data() + ahead_begin[net], ahead.data() + ahead_begin[net + 1], stage,
                                          processed_slots);
            }
        }
        // This is -1 when the source has no routing node. The walks test for -1 before they
        // compare with this id, so such a net ends as a dead end and not as a root that was hit.
        const int oterm_node_id = routing.get_source_node(oterm);
        if (l_extra())
            RTM_DBG::msg("    OTERM for %s:%s [%d]", l_path(oterm->get_my_node()).c_str(), l_oport_text(oterm).c_str(),
                         oterm_node_id);
        // The entries map a routing element to the output that drives its branches within one net.
        // A leftover entry would make a walk in this net attach its sinks to another net's
        // register.
        if (!gid_to_oterm_hash.empty()) gid_to_oterm_hash.clear(gid_to_oterm_hash.bucket_count() < 1024, true);
        // Demoted registers are only collected during the walks. They stay connected until the
        // net's last sink is done, because later walks still step through their terms and may
        // attach further sinks to their outputs.
        KTL_HASH_SET_LITE<CDB_ATOM_NODE*> demoted_drix_atoms;
        sinks.clear();
        // Taken before the walks edit the net and used again by the verify loop, so the check
        // starts from the very same sinks.
        get_non_drix_dst_iterms(oterm, slot_mgr.drix_util(), sinks, &sink_walk_stack);
        for (CDB_ATOM_ITERM* sink : sinks)
            process_re_iterm_for_oterm(sink, oterm, oterm_node_id, gid_to_oterm_hash, processed_slots,
                                       demoted_drix_atoms, nvd, current_re_gid_path);

        for (CDB_ATOM_NODE* atom : demoted_drix_atoms) {
            if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
                l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true)", __LINE__);
            // An empty record list goes with the call, since a demoted register has no conversion
            // record that keeps it as a register.
            if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) {
                std::vector<RTM_DRIX_CONVERT_INFO> none;
                handle_add_pipelining_ff(atom, none, true);
            }
            // In this flow the register atom stays in the netlist as a bypass, so its entry in the
            // table of placed registers is kept too.
            if (m_flow_state->is_force_ea_flow()) {
                convert_ff_to_bypass(atom);
                continue;
            }
            // The gid is read while the atom is still in the netlist, because it is needed after
            // the removal to find the table entry.
            const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
            if (!rip_out_simple_ff_for_bypass(atom, modifier)) l_internal_error("removed", __LINE__);
            // The table has to follow the netlist: verify_re_iterm_for_oterm looks up each routing
            // element here and would otherwise expect the removed register on the route.
            if (!slot_mgr.erase_drix_atom_from_gid(gid))
                l_internal_error("m_re_gid_to_atom_node_hash.exists(gid)", __LINE__);
        }

        if (l_extra())
            RTM_DBG::msg("    Verify OTERM for %s:%s [%d]", l_path(oterm->get_my_node()).c_str(),
                         l_oport_text(oterm).c_str(), oterm_node_id);
        for (CDB_ATOM_ITERM* sink : sinks) verify_re_iterm_for_oterm(sink, oterm, oterm_node_id);
    }

    // The gids no walk reached, listed in the order of a set of all gids
    // from which the reached ones were erased.
    KTL_HASH_SET_LITE<unsigned int> unprocessed_re_gids;
    // A first pass only looks for a slot that was not marked, so the set is built just in the case
    // where there is something to report.
    bool any_unprocessed = false;
    for (const auto& entry : m_routing_gid_to_slot_hash) {
        // A negative id becomes a very large number in this cast and fails the size test below, so
        // it counts as unprocessed and is not used as an index.
        const size_t id = static_cast<size_t>(entry.second);
        any_unprocessed = any_unprocessed || id >= processed_slots.size() || processed_slots[id] == 0;
    }
    if (any_unprocessed) {
        for (const auto& entry : m_routing_gid_to_slot_hash) unprocessed_re_gids.insert(entry.first);
        for (const auto& entry : m_routing_gid_to_slot_hash) {
            const size_t id = static_cast<size_t>(entry.second);
            if (id < processed_slots.size() && processed_slots[id] != 0) unprocessed_re_gids.erase(entry.first);
        }
    }
    if (!unprocessed_re_gids.empty()) {
        RTM_DBG::msg("Unprocessed routing drix list:");
        for (const unsigned int gid : unprocessed_re_gids) {
            const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(m_routing_gid_to_slot_hash.at(gid));
            RTM_DBG::msg("    %u: %s", gid, slot.get_detailed_string(slot_mgr).c_str());
        }
        RTM_DEV_ASSERT(false, "Unprocessed routing drix list non-empty in atom manager");
    }
}

// Finds, for each net, the slot entries its walks are likely to read, by going down the routing
// tree from the source. The result is one flat list: net i owns entries[begin[i]] up to, but not
// including, entries[begin[i + 1]]. It only feeds prefetching, so a missing entry costs time and
// not correctness.
void RTM_ATOM_MGR::gather_walk_entries(const std::vector<CDB_ATOM_OTERM*>& oterms, std::vector<unsigned int>& entries,
                                       std::vector<size_t>& begin) const
{
    entries.clear();
    begin.clear();
    // Both outputs stay empty in this case, and the caller then skips the staged prefetch
    // altogether.
    if (!m_slot_entries_live || m_slot_entries.empty() || oterms.empty()) return;
    const CDB_RE_ROUTING& routing = m_flow_state->chip_db()->get_atom_netlist()->get_routing();
    constexpr size_t chunk = 4096;
    constexpr size_t max_per_net = 16;
    const size_t n = oterms.size();
    // Rounds up, so a partial chunk at the end gets its own place: 10000 nets give (10000 + 4095)
    // / 4096 = 3 chunks, the last with 1808 nets.
    const size_t num_chunks = (n + chunk - 1) / chunk;
    std::vector<std::vector<unsigned int>> found(num_chunks);
    std::vector<std::vector<unsigned int>> counts(num_chunks);
    // Each range fills its own element of `found` and `counts`, chosen by first / chunk, and
    // otherwise only reads shared data, so no lock is taken. This relies on every range starting
    // at a multiple of the chunk size and being no longer than one chunk.
    put_for_ranges(n, chunk, [&](size_t first, size_t last) {
        std::vector<int> stack;
        // Filled apart and stored at the end: the chunks' records share
        // cache lines.
        std::vector<unsigned int> out, count;
        for (size_t i = first; i < last; ++i) {
            const size_t start = out.size();
            try {
                const int root = routing.get_source_node(oterms[i]);
                stack.clear();
                if (root != -1) stack.push_back(root);
                // The limit of 16 applies to the entries found and not to the nodes visited. A
                // large tree with few registers is therefore searched to its end.
                while (!stack.empty() && out.size() - start < max_per_net) {
                    const int node = stack.back();
                    stack.pop_back();
                    if (routing.is_routing_element(node)) {
                        const auto slot = m_routing_gid_to_slot_hash.find(routing.get_gid(node));
                        // Slot ids that are negative or beyond the table are passed over here.
                        // process_re_slot_decision is the place that reports a negative one.
                        if (slot != m_routing_gid_to_slot_hash.end() && slot->second >= 0 &&
                            static_cast<size_t>(slot->second) < m_slot_entry_of_id.size()) {
                            const int at = m_slot_entry_of_id[static_cast<size_t>(slot->second)];
                            // A negative index means that the slot has no entry made up front, so
                            // there is nothing to prefetch.
                            if (at >= 0) out.push_back(static_cast<unsigned int>(at));
                        }
                    }
                    for (int child = routing.get_first_child(node, CDB_RE_ROUTING_DRIX_SKIP()); child != -1;
                         child = routing.get_next_sibling(child, CDB_RE_ROUTING_DRIX_SKIP()))
                        stack.push_back(child);
                }
            } catch (...) {
                // Hints only: the step meets whatever failed here itself.
            }
            // Pushed after the try block, so that a net whose search failed still gets a count,
            // covering whatever it found before the failure. Skipping it would shift the offsets
            // of the nets that follow.
            count.push_back(static_cast<unsigned int>(out.size() - start));
        }
        found[first / chunk] = std::move(out);
        counts[first / chunk] = std::move(count);
    });
    size_t total = 0;
    for (const std::vector<unsigned int>& part : found) total += part.size();
    entries.reserve(total);
    begin.reserve(n + 1);
    begin.push_back(0);
    // Joins the chunks in net order and turns the counts into running offsets. Counts of 2, 0 and
    // 3 give begin = 0, 2, 2, 5, where the second net has an empty range.
    for (size_t c = 0; c < num_chunks; ++c) {
        entries.insert(entries.end(), found[c].begin(), found[c].end());
        for (const unsigned int k : counts[c]) begin.push_back(begin.back() + k);
    }
}

// Each stage follows pointers one level further than the stage before and relies on its loads: the
// entry, then what the entry points to, then what those objects point to, and last the name table.
// Running a stage too early is still correct, but it waits for memory that the prefetch was meant
// to bring in.
void RTM_ATOM_MGR::prefetch_walk_entries(const unsigned int* at, const unsigned int* end, int stage,
                                         const std::vector<char>& processed_slots) const
{
    for (; at != end; ++at) {
        // Binding the reference loads nothing. Stage 0 uses only addresses within the entry and
        // does not read its contents.
        const SLOT_ENTRY& entry = m_slot_entries[*at];
        if (stage == 0) {
            __builtin_prefetch(&entry);
            __builtin_prefetch(&entry.m_atom);
            continue;
        }
        if (stage == 1) {
            const size_t id = static_cast<size_t>(entry.m_id);
            // The vector can be shorter than the id, as it starts empty when the slot entries are
            // not live and grows only when a decision marks a slot.
            if (id < processed_slots.size()) __builtin_prefetch(&processed_slots[id]);
            __builtin_prefetch(&m_slot_entry_of_id[id]);
            if (entry.m_records != nullptr) __builtin_prefetch(entry.m_records);
            if (entry.m_atom != nullptr) __builtin_prefetch(entry.m_atom);
            if (entry.m_named) __builtin_prefetch(slot_entry_name(entry));
            continue;
        }
        if (stage == 2) {
            if (entry.m_records != nullptr && !entry.m_records->empty()) __builtin_prefetch(entry.m_records->data());
            if (entry.m_atom != nullptr && entry.m_atom->get_instance_name() != nullptr)
                __builtin_prefetch(entry.m_atom->get_instance_name());
            continue;
        }
        // The name table's slot of the first register's name.
        if (entry.m_named && entry.m_atom != nullptr && !m_slot_names_stale)
            HDB_INSTANCE_NAME::prefetch_synthesized_name(
                entry.m_atom->get_instance_name(), std::string_view(slot_entry_name(entry) + entry.m_suffix_offset,
                                                                    entry.m_name_size - entry.m_suffix_offset));
    }
}

// Settles the branching elements passed since the last settlement: a later walk of this net that
// reaches one of them takes `oterm` as its driver. Clearing the path afterwards keeps those
// elements from being assigned again to a driver further up.
void RTM_ATOM_MGR::update_re_gid_path(KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*>& gid_to_oterm_hash,
                                      std::vector<unsigned int>& current_re_gid_path, CDB_ATOM_OTERM* oterm)
{
    for (const unsigned int gid : current_re_gid_path) gid_to_oterm_hash.insert(gid, oterm);
    current_re_gid_path.clear();
}

// Moves from an input term toward the source past flip-flops that are only placeholders, and
// returns the first term whose driver is something else. A term with no placeholder behind it
// comes back unchanged, and null stays null. Missing timing or keeper information also ends the
// search, since the driver cannot then be shown to be a placeholder.
CDB_ATOM_ITERM* RTM_ATOM_MGR::trace_backwards_thru_drix_placeholders(CDB_ATOM_ITERM* iterm)
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const TDB_NETLIST* tdb = m_flow_state->tdb_netlist();
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    L_WALK_SEEN<CDB_ATOM_ITERM> visited;
    // The visited test ends a ring made up of placeholders only, which would otherwise be followed
    // forever.
    while (iterm != nullptr && visited.first_visit(iterm)) {
        CDB_ATOM_OTERM* source = iterm->get_source(1);
        CDB_ATOM_NODE* ff = source != nullptr ? source->get_my_node() : nullptr;
        if (ff == nullptr || !rtm_atom_is_lab_ff(ff)) break;
        // The flip-flop's slot, from its output's timing node.
        if (!ff->is_ff()) l_internal_error("atom && atom->is_ff()", __LINE__);
        const CDB_ATOM_OTERM* ff_q = slot_mgr.get_ff_oterm_from_atom(ff);
        if (ff_q == nullptr || ff_q->get_my_node() == nullptr || !ff_q->get_my_node()->is_ff())
            l_internal_error("oterm->get_my_node() && oterm->get_my_node()->is_ff()", __LINE__);
        const TDB_NODE* tdb_node = tdb != nullptr ? tdb->get_tdb_node_from_oterm(ff_q) : nullptr;
        if (tdb_node == nullptr) break;
        // Slots are defined on nodes of the retiming netlist. When that is a separate netlist, the
        // timing node has to be translated to its counterpart there, and a failed translation
        // gives an empty node that the next test catches.
        const RNL_NODE_P the_node =
            !rnl->is_rtm_based()
                ? RNL_NODE_P(tdb_node)
                : RNL_NODE_P(static_cast<const RTM_NODE*>(rnl->get_rtm_netlist()->rtm_node_from_tdb_node(tdb_node)));
        if (!the_node || !slot_mgr.is_node_keeper_site(the_node)) break;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, the_node, slot_mgr);
        if (slot.get_type() != RTM_NODE_TYPE_FF || !slot.is_drix_placeholder()) break;
        if (l_extra())
            RTM_DBG::msg("            Tracing back from placeholder %s to %s", l_path(iterm->get_my_node()).c_str(),
                         l_path(ff).c_str());
        iterm = ff->get_input_term_by_type(l_iport_d, 0);
        if (iterm == nullptr) l_internal_error("iterm != nullptr", __LINE__);
    }
    return iterm;
}

void RTM_ATOM_MGR::correct_last_iterm_list_for_drix_placeholder_atoms(std::vector<CDB_ATOM_ITERM*>& iterms)
{
    // The reference lets each term be replaced in its place, so the list keeps its length and
    // order.
    for (CDB_ATOM_ITERM*& iterm : iterms) iterm = trace_backwards_thru_drix_placeholders(iterm);
}

// Steps back over the registers located on routing element `gid`, which may be several in a row.
// It returns the data input of the one nearest the source, or the given term when its driver is
// located elsewhere.
CDB_ATOM_ITERM* RTM_ATOM_MGR::trace_backwards_thru_placed_drix_atom(CDB_ATOM_ITERM* iterm, unsigned int gid)
{
    L_WALK_SEEN<CDB_ATOM_ITERM> visited;
    while (iterm != nullptr && visited.first_visit(iterm)) {
        CDB_ATOM_OTERM* source = iterm->get_source(1);
        CDB_ATOM_NODE* reg = source != nullptr ? source->get_my_node() : nullptr;
        if (reg == nullptr || static_cast<unsigned int>(reg->get_location_index()) != gid) break;
        // An atom at a routing element's location has to be a marked register. Stepping through
        // something else as if it were one would lose the match between netlist and routing.
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(reg, true))
            l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true)", __LINE__);
        if (l_extra())
            RTM_DBG::msg("            Tracing back from pre-placed %s to %s", l_path(iterm->get_my_node()).c_str(),
                         l_path(reg).c_str());
        iterm = reg->get_input_term_by_type(l_iport_d, 0);
        if (iterm == nullptr) l_internal_error("iterm != nullptr", __LINE__);
    }
    return iterm;
}

// Walks from one sink up the routing tree and keeps the netlist in step. last_iterms holds the
// input whose driver is still to be settled: the sink at first, then the input of the topmost
// register met so far. The walk ends at the root, at a dead end, or at a branch that an earlier
// sink has already settled.
void RTM_ATOM_MGR::process_re_iterm_for_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm, int oterm_node_id,
                                              KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*>& gid_to_oterm_hash,
                                              std::vector<char>& processed_slots,
                                              KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& demoted_drix_atoms,
                                              RTM_NVD_DATABASE_BUILDER* nvd,
                                              std::vector<unsigned int>& current_re_gid_path)
{
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const CDB_RE_ROUTING& routing = m_flow_state->chip_db()->get_atom_netlist()->get_routing();
    int node = l_first_routing_node(routing, iterm);
    if (node == -1) return;
    // One list serves every walk (a walk starts no other).
    std::vector<CDB_ATOM_ITERM*>& last_iterms = m_walk_last_iterms;
    last_iterms.assign(1, iterm);
    // A sink behind placeholder flip-flops is really fed through them, so the walk has to work on
    // the input of the placeholder nearest the source.
    correct_last_iterm_list_for_drix_placeholder_atoms(last_iterms);
    // A gid left from an earlier walk would be assigned to the wrong driver. For this reason the
    // exits of the walk loop settle the path before they return.
    if (!current_re_gid_path.empty()) l_internal_error("current_re_gid_path.empty()", __LINE__);
    int re_gid = -1;
    // Set once a slot decision has replaced last_iterms, whose input then has to be joined to the
    // driver at the end. Until then the sink still has its old connection, and reaching the root
    // calls for no edit.
    bool iterms_moved = false;
    CDB_ATOM_OTERM* current = oterm;

    auto finish = [&]() {
        if (iterms_moved) change_iterms_source_to_oterm(last_iterms, current);
        update_re_gid_path(gid_to_oterm_hash, current_re_gid_path, current);
    };
    auto dead_end = [&](const char* format) {
        const CDB_ATOM_NODE* source_atom = oterm->get_my_node();
        RTM_DEV_ASSERT(false, format, l_path(iterm->get_my_node()).c_str(), l_iport_text(iterm).c_str(),
                       l_path(source_atom).c_str(), l_oport_text(oterm).c_str(), l_re_text(re_gid).c_str(),
                       static_cast<unsigned int>(oterm_node_id));
    };

    // The sink sits on the source's own node. The loop below compares only after stepping to the
    // parent and would climb past the root.
    if (node == oterm_node_id) {
        ++m_num_routing_nodes_visited;
        if (l_extra()) RTM_DBG::msg("            Hit root oterm");
        finish();
        return;
    }
    while (true) {
        ++m_num_routing_nodes_visited;
        if (!routing.is_routing_element(node)) {
            if (l_extra()) {
                const CDB_RE_ROUTING_BASE::PORT* port = routing.get_port(node);
                if (port != nullptr)
                    RTM_DBG::msg(port->port.name_space == CDB_RE_ROUTING_NAMESPACE_OUTPUT
                                     ? "            Output port for atom %u [%d]"
                                     : "            Input port for atom %u [%d]",
                                 static_cast<unsigned int>(port->port.atom_id), node);
            }
            // The same skip policy is used for stepping up, for counting children and for finding
            // the first node, so that these agree on which nodes the tree has.
            node = routing.get_parent(node, CDB_RE_ROUTING_DRIX_SKIP());
            if (node == -1) {
                dead_end("Hit dead-end on non-routing element walking up routing tree from iterm %s:%s to oterm "
                         "%s:%s; last RE %s; oterm_node_id %u");
                finish();
                return;
            }
            if (node == oterm_node_id) {
                if (l_extra()) RTM_DBG::msg("            Hit root oterm");
                finish();
                return;
            }
            continue;
        }

        const unsigned int g = routing.get_gid(node);
        re_gid = static_cast<int>(g);
        if (l_extra()) RTM_DBG::msg("            Routing element %u %s [%d]", g, l_location(g).c_str(), node);
        // Say registers go on element B, and the branch A below it leads to sinks x and y. The
        // walk from x records A with the output of B's register. The walk from y then finds A
        // here, moves y from the root to that output and stops, so B is not processed twice.
        const auto mapped = gid_to_oterm_hash.find(g);
        if (mapped != gid_to_oterm_hash.end()) {
            if (l_extra()) RTM_DBG::msg("                Already created or existing an atom for this RE");
            // The same driver means that no register was found between this branch and the root,
            // so only a changed last_iterms needs reconnecting.
            if (mapped->second == current) {
                finish();
                return;
            }
            current = mapped->second;
            change_iterms_source_to_oterm(last_iterms, current);
            update_re_gid_path(gid_to_oterm_hash, current_re_gid_path, current);
            return;
        }
        // Only an element with a second child can be reached again by another sink's walk, so
        // others are not recorded. The gid is pushed before the slot is processed, so that an
        // element which gets a register itself maps to that register's output and not to a driver
        // above it.
        const int first_child = routing.get_first_child(node, CDB_RE_ROUTING_DRIX_SKIP());
        if (first_child != -1 && routing.get_next_sibling(first_child, CDB_RE_ROUTING_DRIX_SKIP()) != -1)
            current_re_gid_path.push_back(g);

        const auto slot_entry = m_routing_gid_to_slot_hash.find(g);
        CDB_ATOM_NODE* placed = nullptr;
        if (slot_entry != m_routing_gid_to_slot_hash.end()) {
            process_re_slot_decision(g, slot_entry->second, last_iterms, gid_to_oterm_hash, current_re_gid_path,
                                     processed_slots, demoted_drix_atoms, nvd);
            // Reached after promotion, keeping and demotion alike, as each of them leaves
            // last_iterms at an input further up.
            iterms_moved = true;
        } else if ((placed = slot_mgr.get_drix_atom_from_gid(g)) != nullptr) {
            if (l_verbose())
                RTM_DBG::msg("                DRIX reg already exists for %s on RE %s (%u)", l_path(placed).c_str(),
                             l_location(g).c_str(), g);
            if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(placed, true))
                l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom_node, true)", __LINE__);
            if (static_cast<unsigned int>(placed->get_location_index()) != g)
                l_internal_error("atom_node->get_location_index() == re_gid", __LINE__);
            CDB_ATOM_OTERM* ff_q = placed->get_output_term_by_type(l_oport_reg_out, 0);
            if (ff_q == nullptr) l_internal_error("ff_q", __LINE__);
            // Done before moving above the register, so that branches below it, and this element
            // itself, map to the register's output.
            update_re_gid_path(gid_to_oterm_hash, current_re_gid_path, ff_q);
            if (last_iterms.size() != 1) l_internal_error("last_iterms.size() == 1", __LINE__);
            CDB_ATOM_ITERM* prev_iterm = last_iterms[0];
            // The netlist and the routing must agree here: the input being followed has to be
            // driven by the register recorded for this element.
            if (prev_iterm == nullptr || prev_iterm->get_source(1) == nullptr ||
                prev_iterm->get_source(1)->get_my_node() != placed)
                l_internal_error(
                    "prev_iterm && prev_iterm->get_source() && prev_iterm->get_source()->get_my_node() == atom_node",
                    __LINE__);
            last_iterms[0] = trace_backwards_thru_placed_drix_atom(prev_iterm, g);
            correct_last_iterm_list_for_drix_placeholder_atoms(last_iterms);
        }

        node = routing.get_parent(node, CDB_RE_ROUTING_DRIX_SKIP());
        if (node == -1) {
            dead_end("Hit dead-end walking up routing tree from iterm %s:%s to oterm %s:%s; last RE %s; oterm_node_id "
                     "%u");
            // Should the assertion return, the walk is still closed properly: pending inputs are
            // connected and the path is emptied for the next sink.
            finish();
            return;
        }
        // Tested after -1, so that a missing source node is not mistaken for the root.
        if (node == oterm_node_id) {
            if (l_extra()) RTM_DBG::msg("            Hit root oterm");
            finish();
            return;
        }
    }
}

// Applies the decision taken for one slot, with three valid outcomes. An empty element asked to be
// a register is promoted, a pre-placed register asked to stay is kept and may gain extra
// registers, and a pre-placed register not asked for is noted for removal. Each outcome ends with
// last_iterms above the element and the pending branches mapped to the output below it.
void RTM_ATOM_MGR::process_re_slot_decision(unsigned int g, int slot_id, std::vector<CDB_ATOM_ITERM*>& last_iterms,
                                            KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*>& gid_to_oterm_hash,
                                            std::vector<unsigned int>& current_re_gid_path,
                                            std::vector<char>& processed_slots,
                                            KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& demoted_drix_atoms,
                                            RTM_NVD_DATABASE_BUILDER* nvd)
{
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    if (slot_id < 0) l_internal_error("slot_id >= 0", __LINE__);
    // Growth at least doubles, so that rising ids do not cause a resize each time: size 10 and
    // slot 12 give max(13, 20) = 20, while an empty vector and slot 5 give 6.
    if (static_cast<size_t>(slot_id) >= processed_slots.size())
        processed_slots.resize(std::max(static_cast<size_t>(slot_id) + 1, 2 * processed_slots.size()), 0);
    processed_slots[static_cast<size_t>(slot_id)] = 1;
    // The slot made up front holds while its gid's placed register is the
    // one it was made with.
    const SLOT_ENTRY* entry = find_slot_entry(slot_id);
    if (entry != nullptr && entry->m_made && entry->m_slot.get_type() == RTM_NODE_TYPE_RE) {
        const CDB_ATOM_NODE* placed = slot_mgr.get_drix_atom_from_gid(entry->m_slot.get_re_gid());
        if ((placed != nullptr) != entry->m_slot.is_drix_pre_placed()) entry = nullptr;
    }
    if (entry != nullptr && !entry->m_made) entry = nullptr;
    // Declared outside the condition because `slot` may refer to it for the rest of the method.
    RTM_DRIX_SLOT made_slot;
    if (entry == nullptr) made_slot = slot_mgr.get_slot_from_slot_id(slot_id);
    const RTM_DRIX_SLOT& slot = entry != nullptr ? entry->m_slot : made_slot;
    if (slot.get_type() != RTM_NODE_TYPE_RE) l_internal_error("slot.get_type() == RTM_NODE_TYPE_RE", __LINE__);
    const std::vector<RTM_DRIX_CONVERT_INFO>* found = find_convert_infos(slot_id);
    if (found == nullptr || found->empty()) l_internal_error("!convert_info_vec.empty()", __LINE__);
    // The records stay put: the application adds and erases none.
    const std::vector<RTM_DRIX_CONVERT_INFO>& convert_info_vec = *found;
    // The first record decides for the slot, and the loop below makes sure that the others agree.
    // A mixture could not be applied as one decision.
    const bool convert_to_reg = convert_info_vec[0].get_is_reg();
    for (const RTM_DRIX_CONVERT_INFO& info : convert_info_vec)
        if (info.get_is_reg() != convert_to_reg)
            l_internal_error("convert_info.get_is_reg() == convert_to_reg", __LINE__);
    const bool named = entry != nullptr && entry->m_named && !m_slot_names_stale;
    // With a prepared name the node of the pair stays empty. It is read only where the keeper name
    // has to be built from it.
    const std::pair<CDB_ATOM_NODE*, RNL_NODE_P> atom_and_node =
        named ? std::make_pair(entry->m_atom, RNL_NODE_P()) : get_atom_and_the_node_from_slot(slot);
    CDB_ATOM_NODE* atom_node = atom_and_node.first;
    const KEEPER_NAME_SCOPE keeper_name_scope(*this, slot_id);

    if (convert_to_reg && !slot.is_drix_pre_placed()) {
        ++m_num_drix_regs_created;
        if (l_verbose()) RTM_DBG::msg("                DRIX RE->reg promotion on RE %s (%u)", l_location(g).c_str(), g);
        CDB_ATOM_NODE* name_atom = atom_node;
        std::string& suffix = m_re_suffix;
        bool name_preserving = false;
        const char* keeper_name = named ? slot_entry_name(*entry) : nullptr;
        if (named) {
            // The view points into the stored slot names here and into m_keeper_name in the other
            // branch. That storage must not change while the name is in use.
            m_keeper_name_view = std::string_view(keeper_name, entry->m_name_size);
        } else {
            atom_and_node.second.get_string_name(m_flow_state->rnl_netlist(), m_keeper_name);
            m_keeper_name_view = m_keeper_name;
        }
        m_keeper_name_in_slot_names = named;
        m_keeper_name_made = true;
        if (named && !CFG::RTM_DRIX_NAME_OBFUSCATION.m_value)
            suffix.assign(keeper_name + entry->m_suffix_offset, entry->m_name_size - entry->m_suffix_offset);
        else
            make_name_suffix_from_keeper_name(atom_node, m_keeper_name_view, suffix);
        // A record may name an edge of the dual graph whose slot holds a flip-flop. The new
        // register then takes over that flip-flop's name without a suffix, provided it is a simple
        // one and is not marked for added pipelining.
        if (CFG::RTM_ENABLE_NAME_PRESERVING.m_value &&
            convert_info_vec[0].m_name_edge != RTM_DRIX_CONVERT_INFO::NO_NAME_EDGE) {
            const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
            const unsigned int edge_id = convert_info_vec[0].m_name_edge;
            if (dual_graph == nullptr || !dual_graph->is_valid_edge_id(edge_id))
                l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
            const RTM_DRIX_SLOT moved_slot =
                slot_mgr.get_slot_from_slot_id(dual_graph->get_edge(edge_id).get_drix_slot_id());
            CDB_ATOM_NODE* moved =
                moved_slot.get_type() == RTM_NODE_TYPE_FF ? moved_slot.get_atom_node(slot_mgr) : nullptr;
            if (moved != nullptr) {
                int stages = 0;
                // The option counts only when it is found and asks for more than zero stages. Such
                // a flip-flop keeps its name to itself, and the new register gets the keeper-based
                // name.
                const bool add_pipelining =
                    moved->is_modifiable() && CFG::RTM_SUPPORT_ADD_PIPELINING.m_value &&
                    RTM_KSF::get_node_int_option(moved->get_instance_name(), ACF_ADD_PIPELINING, stages) && stages > 0;
                const bool simple = CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(moved);
                RTM_DEV_ASSERT(simple, "is_simple_ff");
                if (simple && !add_pipelining) {
                    ++m_num_names_preserved;
                    name_atom = moved;
                    suffix.clear();
                    name_preserving = true;
                }
            }
        }
        // The first register's path: the keeper name's atom part and the
        // suffix.
        m_re_path_atom = nullptr;
        // The prepared path is valid only for the keeper-based name. Once the name was taken from
        // a moved flip-flop, the suffix is empty and name_atom differs, so the path is left unset.
        if (named && !name_preserving && entry->m_path_from_keeper && !CFG::RTM_DRIX_NAME_OBFUSCATION.m_value) {
            m_re_path.assign(keeper_name, entry->m_atom_path_size);
            m_re_path += suffix;
            m_re_path_atom = atom_node;
        }
        if (entry != nullptr && entry->m_element > 0) {
            m_re_element_gid = entry->m_slot.get_re_gid();
            m_re_element = entry->m_element;
        }
        const std::pair<CDB_ATOM_OTERM*, CDB_ATOM_NODE*> chain =
            insert_sh_atoms_at_slot(last_iterms, g, slot, name_atom, suffix, nvd, name_preserving);
        // Cleared as soon as the insertion is done, so that a later insertion does not take up
        // this register's path.
        m_re_path_atom = nullptr;
        if (chain.first == nullptr) l_internal_error("ff_q", __LINE__);
        if (chain.second == nullptr) l_internal_error("ff_atom", __LINE__);
        // Later sinks that join at a branch below, or at this element, attach to the first term of
        // the chain, while the table records its second, the atom. The verifying walk expects that
        // atom to be the register nearest the source on this element.
        update_re_gid_path(gid_to_oterm_hash, current_re_gid_path, chain.first);
        slot_mgr.insert_drix_atom_from_gid(g, chain.second);
        correct_last_iterm_list_for_drix_placeholder_atoms(last_iterms);
        return;
    }

    if (convert_to_reg) {
        // A pre-placed register that stays: it takes the last record, extra
        // registers below it take the others.
        const size_t n = convert_info_vec.size();
        if (l_verbose())
            RTM_DBG::msg("                RE is a reg converted to reg: %s (count %lu)", l_path(atom_node).c_str(),
                         static_cast<unsigned long>(n));
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom_node, true))
            l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom_node, true)", __LINE__);
        if (static_cast<unsigned int>(atom_node->get_location_index()) != g)
            l_internal_error("atom_node->get_location_index() == re_gid", __LINE__);
        // With three records the kept register takes record 2, EXTRA_0 takes record 0 and EXTRA_1
        // takes record 1. From source to sink the order is kept register, EXTRA_1, EXTRA_0.
        update_ff(atom_node, convert_info_vec.back());
        if (CFG::RTM_ENABLE_ONESPIN_FV.m_value) {
            const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot_id);
            CDB_ATOM_OTERM* golden = const_cast<CDB_ATOM_OTERM*>(offset.m_oterm);
            // The kept register holds the last record, so its group lies n - 1 beyond m_dst_r:
            // with m_dst_r = 2 and n = 3 it is group 4.
            m_mapping_groups[offset.m_dst_r + static_cast<int>(n) - 1].push_back({golden, golden, true});
        }
        CDB_ATOM_OTERM* atom_node_q = atom_node->get_output_term_by_type(l_oport_reg_out, 0);
        if (atom_node_q == nullptr) l_internal_error("atom_node_q", __LINE__);
        if (last_iterms.size() != 1) l_internal_error("last_iterms.size() == 1", __LINE__);
        CDB_ATOM_OTERM* ff_q = atom_node_q;
        // Written as k + 1 < n so that a single record makes no extra register. In that case ff_q
        // stays the kept register's own output.
        for (size_t k = 0; k + 1 < n; ++k) {
            std::string suffix = "EXTRA_" + std::to_string(k);
            CDB_ATOM_NODE* new_ff = insert_ff_atom_for_promoted_re(last_iterms, g, convert_info_vec[k], atom_node,
                                                                   suffix, slot, nvd, static_cast<int>(k), false);
            if (new_ff == nullptr) l_internal_error("new_ff != nullptr", __LINE__);
            // The first extra register is the one nearest the sinks. Sinks joining later have to
            // attach to its output, or they would miss the other registers of this element.
            if (k == 0) {
                ff_q = new_ff->get_output_term_by_type(l_oport_reg_out, 0);
                if (ff_q == nullptr) l_internal_error("ff_q", __LINE__);
            }
            last_iterms[0] = new_ff->get_input_term_by_type(l_iport_d, 0);
            if (last_iterms[0] == nullptr) l_internal_error("last_iterms[0] != nullptr", __LINE__);
        }
        // Joins the topmost extra register, or the original input when there is none, to the kept
        // register. This must come before last_iterms moves on to the kept register's own input.
        change_iterms_source_to_oterm(last_iterms, atom_node_q);
        last_iterms[0] = atom_node->get_input_term_by_type(l_iport_d, 0);
        update_re_gid_path(gid_to_oterm_hash, current_re_gid_path, ff_q);
        correct_last_iterm_list_for_drix_placeholder_atoms(last_iterms);
        return;
    }

    // Demotion of a pre-placed register.
    if (!slot.is_drix_pre_placed()) l_internal_error("slot.is_drix_pre_placed()", __LINE__);
    if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom_node, true))
        l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom_node, true)", __LINE__);
    // The set makes sure that the caller removes the register only once, even if several walks
    // reach it.
    if (demoted_drix_atoms.exists(atom_node)) {
        RTM_DBG::msg("                Already seen DRIX RE->reg demotion for %s", l_path(atom_node).c_str());
    } else {
        if (l_verbose())
            RTM_DBG::msg("                DRIX RE->reg demotion for %s on RE %s (%u)", l_path(atom_node).c_str(),
                         l_location(g).c_str(), g);
        demoted_drix_atoms.insert(atom_node);
    }
    CDB_ATOM_OTERM* ff_q = atom_node->get_output_term_by_type(l_oport_reg_out, 0);
    if (ff_q == nullptr) l_internal_error("ff_q", __LINE__);
    if (last_iterms.size() != 1) l_internal_error("last_iterms.size() == 1", __LINE__);
    // The walk goes on above the register although it is still in place. Sinks keep its output as
    // their driver, also those mapped to it next, until do_handle_routing_res removes or bypasses
    // it for all of them together.
    last_iterms[0] = atom_node->get_input_term_by_type(l_iport_d, 0);
    update_re_gid_path(gid_to_oterm_hash, current_re_gid_path, ff_q);
    correct_last_iterm_list_for_drix_placeholder_atoms(last_iterms);
}

// Repeats the walk from a sink without editing and follows the netlist beside the routing. Each
// placed register found in the table must appear in the netlist at its element, and the term
// reached at the root must be driven by `oterm`.
void RTM_ATOM_MGR::verify_re_iterm_for_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm, int oterm_node_id)
{
    if (drix_marked_always_placeholder()) return;
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const CDB_RE_ROUTING& routing = m_flow_state->chip_db()->get_atom_netlist()->get_routing();
    int node = l_first_routing_node(routing, iterm);
    if (node == -1) return;
    CDB_ATOM_ITERM* cur = trace_backwards_thru_drix_placeholders(iterm);
    int re_gid = -1;
    while (node != oterm_node_id) {
        const bool element = routing.is_routing_element(node);
        if (element) {
            const unsigned int g = routing.get_gid(node);
            re_gid = static_cast<int>(g);
            CDB_ATOM_ITERM* before = cur;
            // Moves past the registers on this element whether or not the table knows them.
            // `before` keeps the starting point for the message.
            cur = trace_backwards_thru_placed_drix_atom(cur, g);
            const CDB_ATOM_NODE* atom = slot_mgr.get_drix_atom_from_gid(g);
            if (atom != nullptr) {
                if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
                    l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true)", __LINE__);
                if (static_cast<unsigned int>(atom->get_location_index()) != g)
                    l_internal_error("atom->get_location_index() == re_gid", __LINE__);
                // After the step back, the followed term should be the input of the recorded
                // register. If it belongs to another atom, the table and the netlist disagree
                // about the register nearest the source on this element.
                if (cur == nullptr || cur->get_my_node() != atom)
                    MSG_INTERNAL_ERROR::report_varg(
                        "RTM", __FILE__, __LINE__,
                        "Mismatch between source (skipping dups) of %s => %s and found atom %s at RE %s (%u)",
                        l_path(before != nullptr ? before->get_my_node() : nullptr).c_str(),
                        l_path(cur != nullptr ? cur->get_my_node() : nullptr).c_str(), l_path(atom).c_str(),
                        l_location(g).c_str(), g);
            }
        }
        node = routing.get_parent(node, CDB_RE_ROUTING_DRIX_SKIP());
        // Leaves the loop but not the method, so the driver check below still runs after a dead
        // end.
        if (node == -1) {
            if (element)
                RTM_DEV_ASSERT(false,
                               "Hit dead-end walking up routing tree from iterm %s:%s to oterm %s:%s; last RE %s; "
                               "oterm_node_id %u",
                               l_path(iterm->get_my_node()).c_str(), l_iport_text(iterm).c_str(),
                               l_path(oterm->get_my_node()).c_str(), l_oport_text(oterm).c_str(),
                               l_re_text(re_gid).c_str(), static_cast<unsigned int>(oterm_node_id));
            else
                RTM_DEV_ASSERT(false, "Invalid node id for non-routing node");
            break;
        }
    }
    const CDB_ATOM_OTERM* source = cur != nullptr ? cur->get_source(1) : nullptr;
    // This also catches a register that is not on the sink's route: the walk never steps over it,
    // so it is still the driver at the end. A null term or a null source fails the comparison too.
    if (source != oterm)
        MSG_INTERNAL_ERROR::report_varg(
            "RTM", __FILE__, __LINE__, "Mismatch between source of %s => %s and root oterm %s",
            l_path(cur != nullptr ? cur->get_my_node() : nullptr).c_str(),
            l_path(source != nullptr ? source->get_my_node() : nullptr).c_str(), l_path(oterm->get_my_node()).c_str());
}
