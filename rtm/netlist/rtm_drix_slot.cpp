/*
 * Decides which netlist nodes can carry a register slot and describes each slot. A slot joins two
 * nodes: its keeper, whose stored type is the slot's type, and its anchor, whose debug id is the
 * slot's id. initialize_rtm_drix_slot_info fills the atom maps first, then classifies the nodes in
 * parallel and records types and keeper-anchor pairs in the manager's tables. Slots are small
 * values built from those tables when asked for, with a location that can find the anchor again
 * without the id. Clock-enable loop and qfbk nodes must be registered before that initialisation,
 * because classification looks them up.
 */
#include "rtm/netlist/rtm_drix_slot.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dmgr/dmgr.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/tdb/tdb_node_info.h"
#include "rtm/restrictions/rtm_bport.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Every flip-flop marked for a routing-fabric register stays a placeholder
// in its logic block: no placed routing-register atoms are collected.
const bool s_drix_marked_always_placeholder = cfg_is_on("drix_marked_always_placeholder", false);

// Being noreturn lets DRIX_CHECK stand as a plain expression, and lets functions such as
// get_anchor_node_no_id end in this call without returning a value.
[[noreturn]] void l_internal_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// Stringizes its own argument, so names such as NULL keep their spelling in
// the message.
#define DRIX_CHECK(expr) ((expr) ? static_cast<void>(0) : l_internal_error(#expr, __LINE__))

// Means "no routing element". get_re_gid_safe returns it for other slots, and
// init_drix_slot_from_anchor_node takes it as a request to look the gid up from the anchor.
constexpr unsigned int l_no_gid = DEV_ILLEGAL_GLOBAL_ID;

// The attribute makes the compiler check arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
std::string l_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first and goes to a second pass on the heap only when the text does
// not fit, so short texts need a single formatting call.
std::string l_format(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken before that
    // call. The copy has to be ended on every way out, the error return included.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    // A negative count is a formatting error; the caller then gets an empty string.
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // The count leaves out the terminator: 511 characters fit the 512-byte buffer, while 512 would
    // lose the last one and take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // vsnprintf also writes a terminator, so the string is made one byte longer for the call
        // and trimmed to the n characters of text afterwards.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

// Needs both the configuration switch and the RTM debug level, so callers can skip building node
// names when nothing would be printed.
bool l_verbose() { return CFG::RTM_DRIX_SLOT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// The location text of a gid through a wrapper, or the static form with the
// current device's die and no cache.
std::string l_location_text(unsigned int gid, const RTM_DYGR* dygr)
{
    // With a wrapper, the wrapper produces the text; the device lookup below is needed only
    // without one.
    std::string out;
    if (dygr != nullptr) {
        dygr->get_location_user_string(gid, out);
        return out;
    }
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device == nullptr ? nullptr : device->get_die_info();
    RTM_DYGR::get_location_user_string(gid, out, die == nullptr ? nullptr : die->get_dygr_die_info(), nullptr);
    return out;
}

// Accepts a null netlist by using the name overload that takes none. The node itself must not be
// null.
std::string l_tdb_name(const TDB_NODE* node, const TDB_NETLIST* netlist)
{
    std::string out;
    if (netlist != nullptr)
        node->get_string_name(netlist, out, 0);
    else
        node->get_string_name(out, 0);
    return out;
}

// The single fan-out of a node: its destination when the node has exactly
// one fan-out edge, else a null handle.
RNL_NODE_P l_single_fanout_dst(RNL_NODE_P node, const RNL_NETLIST* view)
{
    // Steps the iterator once past the first edge instead of counting, so a node with a very large
    // fan-out costs no more than one with two edges. No fan-out and several fan-outs both give a
    // null handle.
    RNL_EDGE_RANGE range = node->fanouts(view);
    if (range.first == range.second) return RNL_NODE_P();
    RNL_EDGE_ITER it = range.first;
    const RNL_EDGE_P edge = *it;
    ++it;
    if (it != range.second) return RNL_NODE_P();
    return edge.get_dst_node(view);
}

bool l_has_fanout(RNL_NODE_P node, const RNL_NETLIST* view)
{
    RNL_EDGE_RANGE range = node->fanouts(view);
    return range.first != range.second;
}

}  // namespace

// Pseudo port types are numbered just above the largest real output port type, so they can share
// m_type with real ports and never clash. Were the largest 40, this would be 41 and qfbk_type 42.
unsigned int RTM_INVARIANT_OTERM::ce_loop_type =
    static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()) + 1;
// One above ce_loop_type, which keeps the two kinds of feedback apart in the pseudo-output table.
unsigned int RTM_INVARIANT_OTERM::qfbk_type = static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()) + 2;

// ---------------------------------------------------------------------------
// Location invariants
// ---------------------------------------------------------------------------

std::string RTM_INVARIANT_ITERM::get_string(const RTM_DRIX_SLOT_MGR&) const
{
    const CDB_ATOM_NODE* atom = m_iterm == nullptr ? nullptr : m_iterm->get_my_node();
    DRIX_CHECK(atom != nullptr);
    // The text is the atom's path alone, so two input terms of one atom print alike. The path goes
    // through "%s" so that a percent sign in a name is not read as a format.
    return l_format("%s", atom->get_string_hpath().c_str());
}

// Looks the atom up by id in the manager's map, so populate_atom_id_to_atom_node_hash must have
// run. The pseudo types have no terminal on the atom, and asking for one is an internal error;
// get_oterm_safe returns null for them instead.
CDB_ATOM_OTERM* RTM_INVARIANT_OTERM::get_oterm(const RTM_DRIX_SLOT_MGR& mgr) const
{
    const CDB_ATOM_NODE* atom = mgr.get_atom_from_id(static_cast<int>(m_atom_id));
    DRIX_CHECK(atom);
    if (m_type == ce_loop_type)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Asking for oterm for ce_loop: %s",
                                        get_string(mgr).c_str());
    if (m_type == qfbk_type)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Asking for oterm for qfbk: %s",
                                        get_string(mgr).c_str());
    CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(static_cast<int>(m_type), m_index);
    DRIX_CHECK(oterm);
    return oterm;
}

// Gives path, port and index joined by colons. For index 0 of a qfbk output on an atom with path
// a, the text is a:QFBK:0.
std::string RTM_INVARIANT_OTERM::get_string(const RTM_DRIX_SLOT_MGR& mgr) const
{
    const CDB_ATOM_NODE* atom = mgr.get_atom_from_id(static_cast<int>(m_atom_id));
    DRIX_CHECK(atom != nullptr);
    std::string port;
    if (m_type == ce_loop_type) {
        port = "CE_LOOP";
    } else if (m_type == qfbk_type) {
        port = "QFBK";
    } else {
        // The pseudo types were handled above, so a value at or beyond the enum's maximum is
        // refused before it is turned into a port name.
        if (m_type >= static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown oterm port type %u", m_type);
        port = dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(static_cast<int>(m_type), 1);
    }
    // Atoms the host gave no instance name are known by their path.
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    const std::string path = iname != nullptr ? iname->get_short_hpath(0) : atom->get_string_hpath();
    return l_format("%s:%s:%u", path.c_str(), port.c_str(), static_cast<unsigned int>(m_index));
}

std::string RTM_INVARIANT_BURIED::get_string(const RTM_DRIX_SLOT_MGR& mgr) const
{
    DRIX_CHECK(m_tdb_node != nullptr);
    return l_format("[%s]", l_tdb_name(m_tdb_node, mgr.tdb_netlist()).c_str());
}

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

RTM_DRIX_SLOT::RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr)
{
    // No hints are passed from here, so the type, location and flags all come from the node and
    // the manager's tables.
    if (trait == RTM_DRIX_NODE_TRAIT_ANCHOR) {
        init_drix_slot_from_anchor_node(node, nullptr, nullptr, nullptr, l_no_gid, mgr);
    } else if (trait == RTM_DRIX_NODE_TRAIT_KEEPER) {
        const RTM_DRIX_SLOT_MGR& drix_slot_mgr = mgr;
        // A node without a keeper type has no pairing to follow, so it is refused before the
        // anchor is looked up.
        DRIX_CHECK(drix_slot_mgr.is_node_keeper_site(node));
        const RNL_NODE_P anchor_node = mgr.get_anchor_site_from_keeper(node);
        DRIX_CHECK(anchor_node != nullptr);
        init_drix_slot_from_anchor_node(anchor_node, nullptr, nullptr, nullptr, l_no_gid, mgr);
    } else {
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown DRIX trait %d", static_cast<int>(trait));
    }
}

// Fills the slot from its anchor, which must already be paired with a typed keeper. The iterm,
// oterm, atom and gid are optional: a given one replaces the lookup through the node and is not
// compared with it.
void RTM_DRIX_SLOT::init_drix_slot_from_anchor_node(RNL_NODE_P anchor, const CDB_ATOM_ITERM* iterm,
                                                    const CDB_ATOM_OTERM* oterm, const CDB_ATOM_NODE* atom,
                                                    unsigned int gid, const RTM_DRIX_SLOT_MGR& mgr)
{
    const RNL_NETLIST* view = mgr.m_rnl_netlist;
    // The slot's type is its keeper's; a node that is no anchor has none,
    // and get_id_from_anchor_node refuses it.
    const RTM_NODE_TYPE type = anchor ? mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor) : RTM_NODE_TYPE_UNKNOWN;
    m_id = type == RTM_NODE_TYPE_UNKNOWN ? mgr.get_id_from_anchor_node(anchor) : anchor->get_debug_id();
    if (type == RTM_NODE_TYPE_UNKNOWN)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                        "Could not create SLOT for UNKNOWN RTM_NODE_TYPE, rnl id=%u!",
                                        static_cast<unsigned int>(anchor->get_debug_id()));
    m_type = type;
    m_is_placeholder = false;
    m_is_pre_placed = false;

    // Each case stores the kind of location that the getters for that type expect. If a type and
    // its location are changed apart from each other, the checks in get_invariant_oterm,
    // get_re_gid and their like fail.
    switch (type) {
        case RTM_NODE_TYPE_FF: {
            // The flip-flop is taken from the atom hint, then the oterm hint, then the anchor's
            // own output term. If none gives an atom, the slot is not marked as a placeholder.
            const CDB_ATOM_NODE* ff = atom;
            if (ff == nullptr && oterm != nullptr) ff = oterm->get_my_node();
            if (ff == nullptr && anchor->get_oterm() != nullptr) ff = anchor->get_oterm()->get_my_node();
            if (ff != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(ff)) {
                if (!CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value)
                    l_internal_error("RTM_CFG::RTM_SUPPORT_PLACEHOLDER_DRIX", __LINE__);
                // A placeholder has its own capacity in get_reg_capacity and is not registerable,
                // although its type stays FF.
                m_is_placeholder = true;
            }
        }
            [[fallthrough]];
        // Free flip-flops and output terminals share the output-term form of location with FF but
        // skip the placeholder test above.
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL: {
            const bool ce_loop = mgr.is_ce_loop_drix_anchor_node(anchor);
            if (ce_loop || mgr.is_qfbk_drix_anchor_node(anchor)) {
                // A feedback slot is named after the flip-flop's register output rather than after
                // a terminal of the anchor. With the type replaced by a pseudo type, the result is
                // the key under which get_pseudo_oterm_node looks the anchor up.
                const CDB_ATOM_OTERM* ff_oterm =
                    oterm != nullptr ? oterm
                                     : RTM_DRIX_SLOT_MGR::get_ff_oterm_from_atom(view->get_atom_from_node(anchor));
                RTM_INVARIANT_OTERM inv;
                inv.m_atom_id = static_cast<unsigned int>(ff_oterm->get_my_node()->get_id());
                inv.m_type = ce_loop ? RTM_INVARIANT_OTERM::ce_loop_type : RTM_INVARIANT_OTERM::qfbk_type;
                inv.m_index = static_cast<unsigned short>(ff_oterm->get_index());
                m_location = inv;
            } else {
                const CDB_ATOM_OTERM* own = oterm != nullptr ? oterm : anchor->get_oterm();
                DRIX_CHECK(own != nullptr);
                RTM_INVARIANT_OTERM inv;
                inv.m_atom_id = static_cast<unsigned int>(own->get_my_node()->get_id());
                // get_oterm_safe later finds the terminal again by exactly this type and index, so
                // both must come from the same terminal.
                inv.m_type = static_cast<unsigned int>(own->get_any_usage_as());
                inv.m_index = static_cast<unsigned short>(own->get_index());
                m_location = inv;
            }
            break;
        }
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_I_TERMINAL:
            m_location = RTM_INVARIANT_ITERM{iterm != nullptr ? iterm : anchor->get_iterm()};
            break;
        case RTM_NODE_TYPE_RE: {
            // A gid handed in by the caller wins over the one found through the netlist view.
            const unsigned int re_gid = gid != l_no_gid ? gid : view->get_re_gid_for_node(anchor);
            m_location = re_gid;
            // The slot counts as pre-placed when an atom is recorded for this gid, so the
            // gid-to-atom map has to be filled before such slots are built.
            m_is_pre_placed = mgr.get_drix_atom_from_gid(re_gid) != nullptr;
            break;
        }
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_B_TERMINAL: {
            // The location keeps the TDB node even when the view is based on RTM nodes;
            // l_view_node turns it back into a node of the view.
            const TDB_NODE* tdb_node = mgr.l_host_node(anchor);
            DRIX_CHECK(tdb_node != nullptr);
            m_location = RTM_INVARIANT_BURIED{tdb_node};
            break;
        }
        case RTM_NODE_TYPE_LATCH: {
            const TDB_NODE* tdb_node = mgr.l_host_node(anchor);
            DRIX_CHECK(tdb_node != nullptr);
            // A latch stores the bare TDB node while a buried register wraps it, so the stored
            // alternative alone tells the two apart.
            m_location = tdb_node;
            break;
        }
        default:
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "Could not create SLOT for 'unknown'RTM_NODE_TYPE, tid=%u!",
                                            static_cast<unsigned int>(anchor->get_debug_id()));
    }
}

// The switch has no default, so compilers can warn when a new node type is not handled here. A
// value outside the enum gives INVALID.
const char* RTM_DRIX_SLOT::get_node_type_string(RTM_NODE_TYPE type)
{
    switch (type) {
        case RTM_NODE_TYPE_UNKNOWN:
            return "UNKNOWN";
        case RTM_NODE_TYPE_FF:
            return "FF";
        case RTM_NODE_TYPE_ITERM:
            return "ITERM";
        case RTM_NODE_TYPE_RE:
            return "RE";
        case RTM_NODE_TYPE_BURIED:
            return "BURIED";
        case RTM_NODE_TYPE_LATCH:
            return "LATCH";
        case RTM_NODE_TYPE_FREE_FF:
            return "FREE_FF";
        case RTM_NODE_TYPE_I_TERMINAL:
            return "I_TERMINAL";
        case RTM_NODE_TYPE_O_TERMINAL:
            return "O_TERMINAL";
        case RTM_NODE_TYPE_B_TERMINAL:
            return "B_TERMINAL";
    }
    return "INVALID";
}

// The strict form: a slot that holds another kind of location ends in an internal error. Code that
// may meet any slot type uses get_re_gid_safe.
unsigned int RTM_DRIX_SLOT::get_re_gid() const
{
    DRIX_CHECK(is_dev_global_id());
    return std::get<unsigned int>(m_location);
}

const RTM_INVARIANT_ITERM& RTM_DRIX_SLOT::get_invariant_iterm() const
{
    DRIX_CHECK(is_rtm_invariant_iterm());
    return std::get<RTM_INVARIANT_ITERM>(m_location);
}

const RTM_INVARIANT_OTERM& RTM_DRIX_SLOT::get_invariant_oterm() const
{
    DRIX_CHECK(is_rtm_invariant_oterm());
    return std::get<RTM_INVARIANT_OTERM>(m_location);
}

const RTM_INVARIANT_BURIED& RTM_DRIX_SLOT::get_invariant_buried() const
{
    DRIX_CHECK(is_rtm_invariant_buried());
    return std::get<RTM_INVARIANT_BURIED>(m_location);
}

const TDB_NODE* RTM_DRIX_SLOT::get_tdb_node() const
{
    DRIX_CHECK(is_tdb_node());
    return std::get<const TDB_NODE*>(m_location);
}

// Returns the no-gid value for slots that are not routing elements, which lets is_leim, is_lim,
// is_dim and is_carry be asked of any slot.
unsigned int RTM_DRIX_SLOT::get_re_gid_safe() const
{
    return m_type == RTM_NODE_TYPE_RE && is_dev_global_id() ? std::get<unsigned int>(m_location) : l_no_gid;
}

bool RTM_DRIX_SLOT::is_ff_qfbk() const
{
    return m_type == RTM_NODE_TYPE_FF && is_rtm_invariant_oterm() &&
           std::get<RTM_INVARIANT_OTERM>(m_location).m_type == RTM_INVARIANT_OTERM::qfbk_type;
}

// True for an FF slot whose output term has a pseudo type. An FF slot without an output-term
// location breaks the class's rules and is an internal error, whereas is_ff_qfbk just answers
// false.
bool RTM_DRIX_SLOT::is_ff_virtual() const
{
    if (m_type != RTM_NODE_TYPE_FF) return false;
    DRIX_CHECK(is_rtm_invariant_oterm());
    return std::get<RTM_INVARIANT_OTERM>(m_location).is_pseudo_type();
}

bool RTM_DRIX_SLOT::is_leim() const
{
    // An input-term slot counts without further tests; a routing element counts only if its gid
    // does.
    if (m_type == RTM_NODE_TYPE_ITERM) return true;
    const unsigned int gid = get_re_gid_safe();
    return gid != l_no_gid && rtm_is_leim_re(gid);
}

bool RTM_DRIX_SLOT::is_lim() const
{
    const unsigned int gid = get_re_gid_safe();
    return gid != l_no_gid && rtm_is_lim_re(gid);
}

bool RTM_DRIX_SLOT::is_dim() const
{
    const unsigned int gid = get_re_gid_safe();
    return gid != l_no_gid && rtm_is_dim_re(gid);
}

// Reports what the keeper holds now, 0 or 1, and not what the slot could hold; that is
// get_reg_capacity. A slot without a keeper gives 0.
int RTM_DRIX_SLOT::num_registers(const RTM_DRIX_SLOT_MGR& mgr) const
{
    const RNL_NODE_P keeper = get_keeper_site(mgr);
    return keeper != nullptr && keeper->is_reg_or_latch() ? 1 : 0;
}

// Goes from id to anchor to keeper through the manager's tables. The anchor must still exist in
// the netlist, but the result is null once release_keeper_of_slot has undone the pairing.
RNL_NODE_P RTM_DRIX_SLOT::get_keeper_site(const RTM_DRIX_SLOT_MGR& mgr) const
{
    const RNL_NODE_P anchor_node = mgr.m_rnl_netlist->find_node(m_id);
    DRIX_CHECK(anchor_node != nullptr);
    return mgr.get_keeper_site_from_anchor_node(anchor_node);
}

CDB_ATOM_NODE* RTM_DRIX_SLOT::get_atom_node(const RTM_DRIX_SLOT_MGR& mgr) const
{
    return get_atom_node(mgr, RNL_NODE_P());
}

// Prefers the atom named by the stored location and falls back to the keeper's atom. A caller that
// already has the keeper can pass it to save the lookup; it is used only in that fall-back.
CDB_ATOM_NODE* RTM_DRIX_SLOT::get_atom_node(const RTM_DRIX_SLOT_MGR& mgr, RNL_NODE_P known_keeper) const
{
    switch (m_type) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL:
            return mgr.get_atom_from_id(static_cast<int>(get_invariant_oterm().m_atom_id));
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_I_TERMINAL: {
            const CDB_ATOM_ITERM* term = get_invariant_iterm().m_iterm;
            const CDB_ATOM_NODE* atom = term == nullptr ? nullptr : term->get_my_node();
            // The stored term's atom is exchanged for the one the manager's map holds under the
            // same id, so an atom missing from the map gives null.
            return atom == nullptr ? nullptr : mgr.get_atom_from_id(atom->get_id());
        }
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_B_TERMINAL:
            return tdb_get_atom_from_node(mgr.m_tdb_netlist, get_invariant_buried().m_tdb_node);
        case RTM_NODE_TYPE_RE: {
            // An atom recorded for this gid comes before whatever the keeper would give.
            CDB_ATOM_NODE* placed = mgr.get_drix_atom_from_gid(get_re_gid());
            if (placed != nullptr) return placed;
            break;
        }
        default:
            break;
    }
    // Reached by routing elements with no atom recorded for their gid, and by types without a case
    // of their own such as latches.
    const RNL_NODE_P keeper = known_keeper ? known_keeper : get_keeper_site(mgr);
    if (keeper == nullptr) return nullptr;
    // The host's atoms are shared by every stage; the view hands them out read-only.
    return const_cast<CDB_ATOM_NODE*>(mgr.m_rnl_netlist->get_atom_from_node(keeper));
}

// Finds the term again by port type and index on the atom from the manager's map, instead of
// returning the stored pointer.
CDB_ATOM_ITERM* RTM_DRIX_SLOT::get_iterm_safe(const RTM_DRIX_SLOT_MGR& mgr) const
{
    if (m_type != RTM_NODE_TYPE_ITERM && m_type != RTM_NODE_TYPE_I_TERMINAL) return nullptr;
    const CDB_ATOM_NODE* atom = get_atom_node(mgr);
    if (atom == nullptr) return nullptr;
    // Cannot be null here: get_atom_node gives a null atom for a null term, and that has already
    // returned.
    const CDB_ATOM_ITERM* stored = get_invariant_iterm().m_iterm;
    return atom->get_input_term_by_type(stored->get_port_type(), stored->get_index());
}

// Null for slot types without an output term, for an atom missing from the map and for feedback
// slots, whose pseudo type matches no port of the atom.
CDB_ATOM_OTERM* RTM_DRIX_SLOT::get_oterm_safe(const RTM_DRIX_SLOT_MGR& mgr) const
{
    if (m_type != RTM_NODE_TYPE_FF && m_type != RTM_NODE_TYPE_FREE_FF && m_type != RTM_NODE_TYPE_O_TERMINAL)
        return nullptr;
    const CDB_ATOM_NODE* atom = get_atom_node(mgr);
    if (atom == nullptr) return nullptr;
    const RTM_INVARIANT_OTERM& inv = get_invariant_oterm();
    if (inv.is_pseudo_type()) return nullptr;
    return atom->get_output_term_by_type(static_cast<int>(inv.m_type), inv.m_index);
}

// Where the slot sits on the device. A routing element has its own gid, a free flip-flop the gid
// that the free flip-flop map connects to its output, and other types the location of their atom.
unsigned int RTM_DRIX_SLOT::get_global_id(const RTM_DRIX_SLOT_MGR& mgr) const
{
    if (m_type == RTM_NODE_TYPE_RE) return get_re_gid();
    if (m_type == RTM_NODE_TYPE_FREE_FF) {
        // Without a free flip-flop map there is no position to give, which is an ordinary answer
        // here and not an error.
        if (mgr.m_free_ff_map == nullptr) return l_no_gid;
        const CDB_ATOM_OTERM* oterm = get_oterm_safe(mgr);
        DRIX_CHECK(oterm);
        return mgr.m_free_ff_map->get_free_ff_gid_connected_to_oterm(oterm);
    }
    // The remaining types must have an atom; a slot whose atom cannot be found is an internal
    // error.
    const CDB_ATOM_NODE* atom = get_atom_node(mgr);
    DRIX_CHECK(atom);
    return static_cast<unsigned int>(atom->get_location_index());
}

bool RTM_DRIX_SLOT::is_carry(const RTM_DRIX_SLOT_MGR& mgr) const
{
    // The setting decides which kind of slot can be a carry: with it on, only routing elements are
    // tested and input terms answer false; with it off, the reverse.
    if (CFG::RTM_CARRY_IS_IN_RE.m_value) {
        const unsigned int gid = get_re_gid_safe();
        return gid != l_no_gid && rtm_is_carry_re(gid);
    }
    if (m_type != RTM_NODE_TYPE_ITERM && m_type != RTM_NODE_TYPE_I_TERMINAL) return false;
    const CDB_ATOM_ITERM* iterm = get_iterm_safe(mgr);
    return iterm != nullptr && rtm_is_carry_iterm(iterm);
}

// Finds the anchor from the stored location without using m_id, which l_pseudo_slot_from_ff relies
// on while its copy still carries another slot's id.
RNL_NODE_P RTM_DRIX_SLOT::get_anchor_node_no_id(const RTM_DRIX_SLOT_MGR& mgr) const
{
    const TDB_NETLIST* tdb = mgr.m_tdb_netlist;
    switch (m_type) {
        case RTM_NODE_TYPE_UNKNOWN:
            l_internal_error("Could not get tdb node for UNKNOWNRTM_NODE_TYPE!", __LINE__);
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL: {
            const RTM_INVARIANT_OTERM& inv = get_invariant_oterm();
            // Null when no such feedback node was registered. Real output terms, by contrast, must
            // lead to a node.
            if (inv.is_pseudo_type()) return mgr.get_pseudo_oterm_node(inv);
            const CDB_ATOM_OTERM* oterm = get_oterm_safe(mgr);
            DRIX_CHECK(oterm != nullptr);
            const TDB_NODE* tdb_node = tdb->get_tdb_node_from_oterm(oterm);
            DRIX_CHECK(tdb_node != nullptr);
            const RNL_NODE_P rnl_node = mgr.l_view_node(tdb_node);
            DRIX_CHECK(rnl_node);
            return rnl_node;
        }
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_I_TERMINAL: {
            const CDB_ATOM_ITERM* iterm = get_iterm_safe(mgr);
            DRIX_CHECK(iterm != nullptr);
            const TDB_NODE* tdb_node = tdb->get_tdb_node_from_iterm(iterm);
            DRIX_CHECK(tdb_node != nullptr);
            const RNL_NODE_P rnl_node = mgr.l_view_node(tdb_node);
            DRIX_CHECK(rnl_node);
            return rnl_node;
        }
        case RTM_NODE_TYPE_RE:
            // The lookup's result is passed on without a check, so a caller has to expect a null
            // node for routing elements.
            return mgr.l_node_for_re_gid(get_re_gid());
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_B_TERMINAL: {
            const RNL_NODE_P rnl_node = mgr.l_view_node(get_invariant_buried().m_tdb_node);
            DRIX_CHECK(rnl_node);
            return rnl_node;
        }
        case RTM_NODE_TYPE_LATCH: {
            const RNL_NODE_P rnl_node = mgr.l_view_node(get_tdb_node());
            DRIX_CHECK(rnl_node);
            return rnl_node;
        }
    }
    l_internal_error("Could not get tdb node for 'unknown'RTM_NODE_TYPE!", __LINE__);
}

// Derives the slot of a flip-flop's feedback path from the slot of the flip-flop itself. A default
// slot comes back when the flip-flop has no such path registered.
RTM_DRIX_SLOT RTM_DRIX_SLOT::l_pseudo_slot_from_ff(const RTM_DRIX_SLOT_MGR& mgr, unsigned int pseudo_type) const
{
    DRIX_CHECK(m_type == RTM_NODE_TYPE_FF);
    RTM_INVARIANT_OTERM inv = get_invariant_oterm();
    {
        const unsigned int m_type = inv.m_type;
        // Only a slot on the plain register output can be converted; one that already has a pseudo
        // type fails here.
        DRIX_CHECK(m_type == DB_OPORT_REG_OUT);
    }
    inv.m_type = pseudo_type;
    // The copy keeps the FF type and both flags; only the location and the id change.
    RTM_DRIX_SLOT copy = *this;
    copy.m_location = inv;
    // The new location must be in place before this call, because the anchor is found from it.
    const RNL_NODE_P anchor = copy.get_anchor_node_no_id(mgr);
    if (anchor == nullptr) return RTM_DRIX_SLOT();
    // This also checks that the feedback node is paired with a typed keeper, so the conversion
    // works only after the nodes have been classified.
    copy.m_id = mgr.get_id_from_anchor_node(anchor);
    return copy;
}

RTM_DRIX_SLOT RTM_DRIX_SLOT::get_ce_loop_from_ff(const RTM_DRIX_SLOT_MGR& mgr) const
{
    return l_pseudo_slot_from_ff(mgr, RTM_INVARIANT_OTERM::ce_loop_type);
}

// Either argument may be null, and its test is then skipped. With both null, the slot type alone
// decides.
bool RTM_DRIX_SLOT::is_candidate_for_killing(const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                             const RTM_DUAL_GRAPH* dual_graph) const
{
    if (m_type != RTM_NODE_TYPE_ITERM && m_type != RTM_NODE_TYPE_RE) return false;
    if (dont_touch_mgr != nullptr && dont_touch_mgr->is_dont_touch(m_id)) return false;
    if (dual_graph == nullptr) return true;
    const int edge_id = dual_graph->find_edge(m_id);
    // The dual graph is searched by slot id. A slot without an edge qualifies, and so does one
    // whose edge has a minimum register count of 0; a minimum of 1 rules it out.
    return edge_id < 0 || dual_graph->get_edge(static_cast<unsigned int>(edge_id)).get_reg_min() <= 0;
}

RTM_DRIX_SLOT RTM_DRIX_SLOT::get_qfbk_from_ff(const RTM_DRIX_SLOT_MGR& mgr) const
{
    return l_pseudo_slot_from_ff(mgr, RTM_INVARIANT_OTERM::qfbk_type);
}

// ---------------------------------------------------------------------------
// Slot texts
// ---------------------------------------------------------------------------

std::string RTM_DRIX_SLOT::get_string(const RTM_DRIX_SLOT_MGR& mgr) const
{
    // Built from the stored location, without looking up the anchor or keeper, so it also works
    // for a slot whose pairing is gone. get_detailed_string needs the anchor.
    const char* type_text = get_node_type_string(m_type);
    switch (m_type) {
        case RTM_NODE_TYPE_UNKNOWN:
            return l_format("??? [%s]", "UNKNOWN");
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL:
            return l_format("%s [%s%s]", get_invariant_oterm().get_string(mgr).c_str(), type_text,
                            m_is_placeholder ? "-PLACEHOLDER" : "");
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_I_TERMINAL:
            return l_format("%s [%s]", get_invariant_iterm().get_string(mgr).c_str(), type_text);
        case RTM_NODE_TYPE_RE: {
            const unsigned int gid = get_re_gid();
            // A pre-placed slot at gid 1200 prints 1200, a colon, the location text and
            // [RE-PRE_PLACED]. The null wrapper selects the location form that uses the current
            // device.
            return l_format("%u:%s [%s%s]", gid, l_location_text(gid, nullptr).c_str(), type_text,
                            m_is_pre_placed ? "-PRE_PLACED" : "");
        }
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_B_TERMINAL:
            return l_format("%s [%s]", get_invariant_buried().get_string(mgr).c_str(), type_text);
        case RTM_NODE_TYPE_LATCH:
            return l_format("[%s]", l_tdb_name(get_tdb_node(), mgr.m_tdb_netlist).c_str());
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                    "Could not create get_string for 'unknown'RTM_NODE_TYPE, %d!",
                                    static_cast<int>(m_type));
}

// Puts the keeper's name in front of the slot text and uses the manager's device wrapper for
// locations. A missing keeper is printed as a null marker, but the anchor must exist.
std::string RTM_DRIX_SLOT::get_detailed_string(const RTM_DRIX_SLOT_MGR& mgr) const
{
    // Handled before the node lookup, since an unknown slot has no anchor to find.
    if (m_type == RTM_NODE_TYPE_UNKNOWN) return l_format("??? [%s]", "UNKNOWN");
    const RNL_NODE_P anchor_node = mgr.m_rnl_netlist->find_node(m_id);
    DRIX_CHECK(anchor_node != nullptr);
    const RNL_NODE_P keeper = mgr.get_keeper_site_from_anchor_node(anchor_node);
    const std::string k = keeper == nullptr ? std::string("<null>") : keeper->get_string_name(mgr.m_rnl_netlist);
    const char* type_text = get_node_type_string(m_type);
    switch (m_type) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL:
            return l_format("%s <%s [%s%s]>", k.c_str(), get_invariant_oterm().get_string(mgr).c_str(), type_text,
                            m_is_placeholder ? "-PLACEHOLDER" : "");
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_I_TERMINAL:
            return l_format("%s <%s [%s]>", k.c_str(), get_invariant_iterm().get_string(mgr).c_str(), type_text);
        case RTM_NODE_TYPE_RE: {
            const unsigned int gid = get_re_gid();
            return l_format("%s <%u:%s [%s%s]>", k.c_str(), gid, l_location_text(gid, mgr.m_dygr).c_str(), type_text,
                            m_is_pre_placed ? "-PRE_PLACED" : "");
        }
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_B_TERMINAL:
            return l_format("%s <%s [%s]>", k.c_str(), get_invariant_buried().get_string(mgr).c_str(), type_text);
        // The latch form leaves the keeper's name out, so it matches the text of get_string.
        case RTM_NODE_TYPE_LATCH:
            return l_format("[%s]", l_tdb_name(get_tdb_node(), mgr.m_tdb_netlist).c_str());
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                    "Could not create get_detailed_string for 'unknown'RTM_NODE_TYPE, %d!",
                                    static_cast<int>(m_type));
}

// Gives the part of a name that tells a slot apart from others on the same atom; types without
// such a part return an empty string. Only FREE_FF and RE heed short_form.
std::string RTM_DRIX_SLOT::get_partial_suffix(const RTM_DRIX_SLOT_MGR& mgr, bool short_form) const
{
    switch (m_type) {
        case RTM_NODE_TYPE_FF: {
            const RTM_INVARIANT_OTERM& inv = get_invariant_oterm();
            if (inv.m_type == RTM_INVARIANT_OTERM::ce_loop_type) return "ce_loop";
            if (inv.m_type == RTM_INVARIANT_OTERM::qfbk_type) return "qfbk";
            return std::string();
        }
        case RTM_NODE_TYPE_ITERM: {
            // The term text comes from the host's node information, so this case needs the anchor
            // in the netlist, unlike the flip-flop case above.
            const RNL_NODE_P anchor = mgr.m_rnl_netlist->find_node(m_id);
            const TDB_NODE* tdb_node = anchor == nullptr ? nullptr : mgr.l_host_node(anchor);
            DRIX_CHECK(tdb_node != nullptr);
            const std::unique_ptr<TDB_NODE_TERM_INFO> node_info = tdb_get_node_term_info(tdb_node);
            DRIX_CHECK(node_info != nullptr);
            std::string out;
            node_info->write_string(out);
            return out;
        }
        case RTM_NODE_TYPE_RE: {
            const unsigned int gid = get_re_gid();
            // For gid 1200 the short form is I_1200; the long form is the location text.
            return short_form ? l_format("I_%u", gid) : l_location_text(gid, mgr.m_dygr);
        }
        case RTM_NODE_TYPE_FREE_FF: {
            const CDB_ATOM_OTERM* oterm = get_oterm_safe(mgr);
            DRIX_CHECK(oterm != nullptr);
            const CDB_ATOM_NODE* atom = oterm->get_my_node();
            // Primitive types below the black-box value name the port themselves; for the others
            // the name comes from the port type.
            const std::string port = atom->get_prim_type() < CDB_PRIM_BLACKBOX
                                         ? oterm->get_prim_port_name()
                                         : dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(oterm->get_any_usage_as(), 1);
            if (short_form) return port;
            return port + "_" + l_location_text(get_global_id(mgr), mgr.m_dygr);
        }
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_LATCH:
        case RTM_NODE_TYPE_I_TERMINAL:
        case RTM_NODE_TYPE_O_TERMINAL:
        case RTM_NODE_TYPE_B_TERMINAL:
            return std::string();
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unexpected node type %u: %s",
                                    static_cast<unsigned int>(m_type), get_string(mgr).c_str());
}

// ---------------------------------------------------------------------------
// Slot-conversion records
// ---------------------------------------------------------------------------

RTM_DRIX_DELAYS::RTM_DRIX_DELAYS(const TDB_EDGE* edge, const TDB_CORNER* corner)
{
    if (edge != nullptr) set_delay(edge, corner);
}

// A null edge leaves the record as it was, so earlier delays and unateness stay in place.
void RTM_DRIX_DELAYS::set_delay(const TDB_EDGE* edge, const TDB_CORNER* corner)
{
    if (edge == nullptr) return;
    const TDB_ALL_DELAYS all = TDB_EDGE::get_all_delays(edge, corner);
    int host[8];
    for (int i = 0; i < 8; ++i) host[i] = all[static_cast<size_t>(i)];
    set_delays_from_host_order(host);
    // Keeps bits 14 and 15 of the edge flags: flags of 0x4000 give 1 and 0x8000 give 2. get_string
    // prints POS for 0 and NEG for any other value.
    m_unateness = static_cast<unsigned char>((edge->get_flags() >> 14) & 0x3u);
}

void RTM_DRIX_DELAYS::set_delays_from_host_order(const int (&host)[8])
{
    // Entry i names the host position that fills slot i, so m_delays[0] comes from host[4] and
    // m_delays[4] from host[0]. Each position from 0 to 7 appears once, so no delay is lost or
    // repeated.
    static constexpr int l_order[8] = {4, 6, 7, 5, 0, 2, 3, 1};
    for (int i = 0; i < 8; ++i) m_delays[i] = host[l_order[i]];
}

std::string RTM_DRIX_DELAYS::get_string() const
{
    const int* d = m_delays;
    return l_format("<%s: %d %d %d %d %d %d %d %d>", m_unateness == 0 ? "POS" : "NEG", d[0], d[1], d[2], d[3], d[4],
                    d[5], d[6], d[7]);
}

RTM_DRIX_CONVERT_INFO::RTM_DRIX_CONVERT_INFO(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& mgr)
    : m_slot_id(slot.get_id()),
      m_slot_type(static_cast<uint8_t>(slot.get_type()))
{
    // The register state is read when the record is made; a record made after the keeper has
    // changed would hold the new state. A latch does not count here, though num_registers counts
    // it.
    const RNL_NODE_P keeper = slot.get_keeper_site(mgr);
    set_was_reg(keeper != nullptr && keeper->is_reg());
    set_dont_care(true);
}

std::string RTM_DRIX_CONVERT_INFO::get_string(const RTM_DRIX_SLOT_MGR& mgr) const
{
    // Rebuilding the slot requires its anchor to be paired still, so a record with a valid id
    // cannot be printed after its slot has been released.
    const std::string slot_text = m_slot_id != RTM_DRIX_SLOT::INVALID_SLOT_ID
                                      ? mgr.get_slot_from_slot_id(m_slot_id).get_detailed_string(mgr)
                                      : std::string();
    std::string new_node;
    // If both new nodes are set, the TDB node is the one shown.
    if (m_new_tdb_node != nullptr)
        new_node = " => " + l_tdb_name(m_new_tdb_node, mgr.tdb_netlist());
    else if (m_new_rtm_node != nullptr)
        new_node = " => " + m_new_rtm_node->get_string_name(mgr.rtm_netlist());
    const std::string delay = m_delays.get_string();
    return l_format("%s: reg=%c->%c clk_re_hop_id=%d invert=%c delay=%s%s", slot_text.c_str(),
                    (m_flags & FLAG_WAS_REG) != 0 ? 'Y' : 'N', (m_flags & FLAG_BECOMES_REG) != 0 ? 'Y' : 'N',
                    m_clk_re_hop_id, (m_flags & FLAG_CLOCK_INVERTED) != 0 ? 'Y' : 'N', delay.c_str(), new_node.c_str());
}

// ---------------------------------------------------------------------------
// The manager: construction, atom maps, members
// ---------------------------------------------------------------------------

void RTM_GENERIC_VECTOR_MAP::set(unsigned int index, int value)
{
    // The map does not grow by itself, so grow must have been called for the index. Values that
    // mean "empty" are refused, as they could not be told from a missing entry. Both throw
    // standard exceptions, which initialize_rtm_drix_slot_info turns into internal errors.
    if (index >= m_values.size()) throw std::out_of_range("RTM_GENERIC_VECTOR_MAP: Index out of range!");
    if (l_is_empty(value)) throw std::runtime_error("RTM_GENERIC_VECTOR_MAP: Value out of range!");
    m_values[index] = value;
}

RTM_DRIX_SLOT_MGR::RTM_DRIX_SLOT_MGR(RNL_NETLIST* view, bool is_early_retime, RTM_NETLIST* rtm_netlist,
                                     const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ff_map, const RTM_DYGR* dygr,
                                     const RTM_BPORT* bport)
    : m_rtm_netlist(rtm_netlist),
      m_rnl_netlist(view),
      m_dygr_die_info(nullptr),
      m_dygr(dygr),
      m_bport(bport),
      m_drix_util(DMGR_UTILITY::get_current_device()),
      m_free_ff_map(free_ff_map),
      m_is_early_retime(is_early_retime)
{
    // Without a current device or die the pointer stays null. The TDB netlist is not set here but
    // in initialize_rtm_drix_slot_info.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device == nullptr ? nullptr : device->get_die_info();
    m_dygr_die_info = die == nullptr ? nullptr : die->get_dygr_die_info();
}

void RTM_DRIX_SLOT_MGR::populate_atom_id_to_atom_node_hash(CDB_ATOM_NETLIST* atom_netlist)
{
    // Clearing comes before the null test, so calling this with no netlist empties the map instead
    // of leaving old atoms behind.
    m_atom_id_to_atom_node_hash.clear();
    if (atom_netlist == nullptr) return;
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(2)) m_atom_id_to_atom_node_hash[atom->get_id()] = atom;
}

// Records flip-flops placed on routing registers under their location, which serves as the routing
// element's gid. The content steers classification: with the map empty, marked flip-flops become
// FF slots.
void RTM_DRIX_SLOT_MGR::populate_re_gid_to_atom_node_hash(CDB_ATOM_NETLIST* atom_netlist)
{
    m_re_gid_to_atom_node_hash.clear();
    if (s_drix_marked_always_placeholder || atom_netlist == nullptr) return;
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(1))
        if (CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
            m_re_gid_to_atom_node_hash.insert(static_cast<unsigned int>(atom->get_location_index()), atom);
}

// Forgets node types, pairs and atoms, so nodes read as unknown until they are classified again.
// The feedback tables are left alone and can serve the next initialisation.
void RTM_DRIX_SLOT_MGR::clear_all_tdb_node_to_drix_info()
{
    m_node_types.clear();
    m_anchor_to_keeper.clear();
    m_keeper_to_anchor.clear();
    m_atom_id_to_atom_node_hash.clear();
    m_re_gid_to_atom_node_hash.clear();
}

// Clears just the feedback tables. Slots already typed as FF keep their pairs, but their anchors
// are no longer recognised as feedback nodes.
void RTM_DRIX_SLOT_MGR::clear_pseudo_slot_tables()
{
    m_ce_loop_anchor_ids.clear();
    m_qfbk_anchor_ids.clear();
    m_pseudo_oterm_to_node_hash.clear();
    m_qfbk_iterms.clear();
}

// Empties the node tables and the feedback tables. Feedback nodes have to be registered again
// before the next initialisation, or their flip-flops are not recognised as loops.
void RTM_DRIX_SLOT_MGR::reset_slot_info()
{
    clear_all_tdb_node_to_drix_info();
    m_ce_loop_anchor_ids.clear();
    m_qfbk_anchor_ids.clear();
    m_pseudo_oterm_to_node_hash.clear();
    m_qfbk_iterms.clear();
    m_num_slot_ids = 0;
}

void RTM_DRIX_SLOT_MGR::insert_drix_atom_from_gid(unsigned int gid, CDB_ATOM_NODE* atom)
{
    // One gid holds one atom; a second insertion is an internal error and does not replace the
    // first.
    DRIX_CHECK(!m_re_gid_to_atom_node_hash.exists(gid));
    m_re_gid_to_atom_node_hash.insert(gid, atom);
}

// The count is added to what the map already holds: 10 entries and a count of 5 reserve 15. The
// total is capped so that it survives the conversion to unsigned int.
void RTM_DRIX_SLOT_MGR::reserve_drix_atoms(size_t count)
{
    const size_t total = std::min<size_t>(m_re_gid_to_atom_node_hash.size() + count, 0x7FFFFFFFu);
    m_re_gid_to_atom_node_hash.reserve(static_cast<unsigned int>(total));
}

// Null means that no atom is recorded for the gid. Classification uses that to choose between an
// FF slot and a pre-placed one.
CDB_ATOM_NODE* RTM_DRIX_SLOT_MGR::get_drix_atom_from_gid(unsigned int gid) const
{
    if (m_re_gid_to_atom_node_hash.empty()) return nullptr;
    auto it = m_re_gid_to_atom_node_hash.find(gid);
    return it == m_re_gid_to_atom_node_hash.end() ? nullptr : (*it).second;
}

CDB_ATOM_NODE* RTM_DRIX_SLOT_MGR::get_atom_from_id(int atom_id) const
{
    if (m_atom_id_to_atom_node_hash.empty()) return nullptr;
    auto it = m_atom_id_to_atom_node_hash.find(atom_id);
    return it == m_atom_id_to_atom_node_hash.end() ? nullptr : (*it).second;
}

// Records the node both ways: its id marks it as a loop anchor, and the pseudo output leads back
// to it. Adding another node for the same pseudo output replaces the node found, while the earlier
// id stays marked.
void RTM_DRIX_SLOT_MGR::add_ce_loop_drix_node(RNL_NODE_P node, const RTM_INVARIANT_OTERM& pseudo_oterm)
{
    DRIX_CHECK(node != nullptr);
    m_ce_loop_anchor_ids.insert(node->get_debug_id());
    m_pseudo_oterm_to_node_hash[pseudo_oterm] = node;
}

void RTM_DRIX_SLOT_MGR::add_qfbk_drix_node(RNL_NODE_P node, const RTM_INVARIANT_OTERM& pseudo_oterm,
                                           const CDB_ATOM_ITERM* fed_iterm)
{
    DRIX_CHECK(node != nullptr);
    m_qfbk_anchor_ids.insert(node->get_debug_id());
    m_pseudo_oterm_to_node_hash[pseudo_oterm] = node;
    // The input term fed by the path is optional; without one, just the anchor is recorded.
    if (fed_iterm != nullptr) m_qfbk_iterms.insert(fed_iterm);
}

RNL_NODE_P RTM_DRIX_SLOT_MGR::get_pseudo_oterm_node(const RTM_INVARIANT_OTERM& pseudo_oterm) const
{
    if (m_pseudo_oterm_to_node_hash.empty()) return RNL_NODE_P();
    auto it = m_pseudo_oterm_to_node_hash.find(pseudo_oterm);
    return it == m_pseudo_oterm_to_node_hash.end() ? RNL_NODE_P() : (*it).second;
}

// Slots are not stored: each call builds a new value from the tables. The invalid id gives a
// default slot, while any other id must belong to a paired anchor.
RTM_DRIX_SLOT RTM_DRIX_SLOT_MGR::get_slot_from_slot_id(int id) const
{
    if (id == RTM_DRIX_SLOT::INVALID_SLOT_ID) return RTM_DRIX_SLOT();
    const RNL_NODE_P anchor_node = m_rnl_netlist->find_node(id);
    DRIX_CHECK(is_node_anchor_site(anchor_node));
    RTM_DRIX_SLOT slot;
    slot.init_drix_slot_from_anchor_node(anchor_node, nullptr, nullptr, nullptr, l_no_gid, *this);
    return slot;
}

void RTM_DRIX_SLOT_MGR::dump_netlists(const char* prefix) const
{
    // A null prefix gives files named by their suffix alone. Each netlist is written only if it is
    // present.
    const std::string base = prefix == nullptr ? std::string() : std::string(prefix);
    if (m_tdb_netlist != nullptr) m_tdb_netlist->dump_to_file(base + ".tdb.xml", true);
    if (m_rtm_netlist != nullptr) {
        FIO_PATH path(base + ".rtm.xml");
        m_rtm_netlist->dump(&path);
    }
}

// ---------------------------------------------------------------------------
// View helpers
// ---------------------------------------------------------------------------

RTM_NODE_TYPE RTM_DRIX_SLOT_MGR::l_type_of_id(int id) const
{
    // Ids outside the table, such as those of nodes created after it was last sized, read as
    // unknown instead of going out of bounds.
    if (id < 0 || static_cast<size_t>(id) >= m_node_types.size()) return RTM_NODE_TYPE_UNKNOWN;
    return m_node_types[static_cast<size_t>(id)];
}

// Gives the TDB node behind a handle of either kind, so timing and atom queries work the same for
// both kinds of view.
const TDB_NODE* RTM_DRIX_SLOT_MGR::l_host_node(RNL_NODE_P node) const
{
    if (node == nullptr) return nullptr;
    if (!node.is_rtm()) return node.get_tdb_node();
    const RTM_NODE* rtm_node = node.get_rtm_node();
    return rtm_node->get_tdb_node();
}

// The way back from l_host_node: wraps a TDB node in the kind of handle that the view uses.
RNL_NODE_P RTM_DRIX_SLOT_MGR::l_view_node(const TDB_NODE* tdb_node) const
{
    if (!m_rnl_netlist->is_rtm_based()) return RNL_NODE_P(tdb_node);
    // Even a null handle is made as an RTM handle here, so its kind agrees with the view.
    if (tdb_node == nullptr) return RNL_NODE_P(static_cast<const RTM_NODE*>(nullptr));
    return RNL_NODE_P(static_cast<const RTM_NODE*>(m_rnl_netlist->get_rtm_netlist()->rtm_node_from_tdb_node(tdb_node)));
}

RNL_NODE_P RTM_DRIX_SLOT_MGR::l_node_for_re_gid(unsigned int gid) const
{
    if (m_rnl_netlist->is_rtm_based())
        return RNL_NODE_P(static_cast<const RTM_NODE*>(m_rnl_netlist->get_rtm_netlist()->get_node_for_re_gid(gid)));
    // Falls back to the view's own TDB netlist when the manager has none yet.
    const TDB_NETLIST* tdb = m_tdb_netlist != nullptr ? m_tdb_netlist : m_rnl_netlist->get_tdb_netlist();
    return RNL_NODE_P(static_cast<const TDB_NODE*>(tdb == nullptr ? nullptr : tdb->get_node_for_re_gid(gid)));
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

RTM_NODE_TYPE RTM_DRIX_SLOT_MGR::get_drix_type(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node) const
{
    // Types are stored under the keeper's id only. If keeper 12 is paired with anchor 15, asking
    // for 15 as an anchor goes through 12 and finds its type; asking for 15 as a keeper gives
    // unknown, unless 15 is a keeper too.
    if (trait == RTM_DRIX_NODE_TRAIT_ANCHOR) {
        const RNL_NODE_P anchor_node = node;
        DRIX_CHECK(anchor_node);
        const int keeper_id = m_anchor_to_keeper.get(static_cast<unsigned int>(anchor_node->get_debug_id()));
        if (keeper_id == RTM_GENERIC_VECTOR_MAP::EMPTY) return RTM_NODE_TYPE_UNKNOWN;
        const RNL_NODE_P keeper = m_rnl_netlist->find_node(keeper_id);
        // A keeper that can no longer be found in the netlist makes its anchor read as unknown.
        if (keeper == nullptr) return RTM_NODE_TYPE_UNKNOWN;
        return l_type_of_id(keeper->get_debug_id());
    }
    const RNL_NODE_P rnl_node = node;
    DRIX_CHECK(rnl_node != nullptr);
    return l_type_of_id(rnl_node->get_debug_id());
}

bool RTM_DRIX_SLOT_MGR::is_node_keeper_site(RNL_NODE_P node) const
{
    return get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;
}

bool RTM_DRIX_SLOT_MGR::is_node_anchor_site(RNL_NODE_P node) const
{
    return get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, node) != RTM_NODE_TYPE_UNKNOWN;
}

RTM_NODE_TYPE RTM_DRIX_SLOT_MGR::get_drix_type_if_keeper_site(RNL_NODE_P node) const
{
    return get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node);
}

// An unpaired keeper gives a null handle here, whereas get_anchor_site_from_keeper first insists
// on a typed keeper.
RNL_NODE_P RTM_DRIX_SLOT_MGR::get_anchor_node_from_keeper_site(RNL_NODE_P keeper_site) const
{
    DRIX_CHECK(keeper_site != nullptr);
    const int anchor_id = m_keeper_to_anchor.get(static_cast<unsigned int>(keeper_site->get_debug_id()));
    if (anchor_id == RTM_GENERIC_VECTOR_MAP::EMPTY) return RNL_NODE_P();
    return m_rnl_netlist->find_node(anchor_id);
}

RNL_NODE_P RTM_DRIX_SLOT_MGR::get_anchor_site_from_keeper(RNL_NODE_P keeper) const
{
    DRIX_CHECK(keeper);
    DRIX_CHECK(is_node_keeper_site(keeper));
    return get_anchor_node_from_keeper_site(keeper);
}

RNL_NODE_P RTM_DRIX_SLOT_MGR::get_keeper_site_from_anchor_node(RNL_NODE_P anchor_node) const
{
    DRIX_CHECK(anchor_node);
    const int keeper_id = m_anchor_to_keeper.get(static_cast<unsigned int>(anchor_node->get_debug_id()));
    if (keeper_id == RTM_GENERIC_VECTOR_MAP::EMPTY) return RNL_NODE_P();
    return m_rnl_netlist->find_node(keeper_id);
}

// A slot id is the debug id of its anchor, so it can be used directly to find the node.
RNL_NODE_P RTM_DRIX_SLOT_MGR::get_keeper_from_slot_id(int slot_id) const
{
    const RNL_NODE_P anchor_node = m_rnl_netlist->find_node(slot_id);
    DRIX_CHECK(anchor_node);
    return get_keeper_site_from_anchor_node(anchor_node);
}

// Undoes one pairing: both directions and the keeper's type go together, after which l_node_pass
// may classify the keeper anew. Negative and unpaired ids are ignored.
void RTM_DRIX_SLOT_MGR::release_keeper_of_slot(int slot_id)
{
    if (slot_id < 0) return;
    const unsigned int anchor_id = static_cast<unsigned int>(slot_id);
    if (!m_anchor_to_keeper.exists(anchor_id)) return;
    // Read before the erase below, after which the keeper could no longer be reached from the
    // slot.
    const int keeper_id = m_anchor_to_keeper.get(anchor_id);
    m_anchor_to_keeper.erase(anchor_id);
    if (keeper_id == -1) return;
    m_keeper_to_anchor.erase(static_cast<unsigned int>(keeper_id));
    const size_t index = static_cast<size_t>(static_cast<unsigned int>(keeper_id));
    if (index < m_node_types.size()) m_node_types[index] = RTM_NODE_TYPE_UNKNOWN;
}

// Adds one pair without a full pass. It does not erase links left by earlier partners of either
// node, so release the old slot before pairing its nodes again. It may resize the tables and so
// must not run beside l_node_pass.
void RTM_DRIX_SLOT_MGR::register_keeper(int anchor_id, int keeper_id, RTM_NODE_TYPE type)
{
    DRIX_CHECK(anchor_id >= 0 && keeper_id >= 0);
    const unsigned int keeper = static_cast<unsigned int>(keeper_id);
    const unsigned int anchor = static_cast<unsigned int>(anchor_id);
    // Resized just far enough for the keeper: id 7 with a table of 5 makes it 8, with the new
    // entries unknown.
    if (m_node_types.size() <= keeper) m_node_types.resize(keeper + 1u, RTM_NODE_TYPE_UNKNOWN);
    m_node_types[keeper] = type;
    // The maps are grown first because set throws for an index beyond their end.
    m_anchor_to_keeper.grow(anchor + 1u);
    m_keeper_to_anchor.grow(keeper + 1u);
    m_anchor_to_keeper.set(anchor, keeper_id);
    m_keeper_to_anchor.set(keeper, anchor_id);
}

int RTM_DRIX_SLOT_MGR::get_id_from_keeper_site(RNL_NODE_P keeper) const
{
    DRIX_CHECK(keeper);
    const RNL_NODE_P anchor = get_anchor_node_from_keeper_site(keeper);
    DRIX_CHECK(anchor);
    // Checks the way back as well: the anchor must lead to a typed keeper, not just be named by
    // one.
    DRIX_CHECK(is_node_anchor_site(anchor));
    return anchor->get_debug_id();
}

int RTM_DRIX_SLOT_MGR::get_id_from_anchor_node(RNL_NODE_P anchor) const
{
    DRIX_CHECK(anchor);
    DRIX_CHECK(is_node_anchor_site(anchor));
    return anchor->get_debug_id();
}

// Needs both a register node and the BURIED type, since classification also gives that type to
// nodes that hold no register.
bool RTM_DRIX_SLOT_MGR::is_buried_reg(RNL_NODE_P node) const
{
    return node != nullptr && node->is_reg() && l_type_of_id(node->get_debug_id()) == RTM_NODE_TYPE_BURIED;
}

bool RTM_DRIX_SLOT_MGR::is_ce_loop_drix_anchor_node(RNL_NODE_P node) const
{
    // Asked for many nodes during classification; the test for an empty set skips the lookup in
    // designs without such loops.
    return node != nullptr && !m_ce_loop_anchor_ids.empty() && m_ce_loop_anchor_ids.exists(node->get_debug_id());
}

bool RTM_DRIX_SLOT_MGR::is_qfbk_drix_anchor_node(RNL_NODE_P node) const
{
    return node != nullptr && !m_qfbk_anchor_ids.empty() && m_qfbk_anchor_ids.exists(node->get_debug_id());
}

// The atom must be a logic-block or routing flip-flop with a register output at index 0; anything
// else is an internal error.
CDB_ATOM_OTERM* RTM_DRIX_SLOT_MGR::get_ff_oterm_from_atom(const CDB_ATOM_NODE* atom)
{
    DRIX_CHECK(atom != nullptr);
    DRIX_CHECK(rtm_atom_is_lab_or_drix_ff(atom));
    CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    DRIX_CHECK(oterm != nullptr);
    return oterm;
}

CDB_ATOM_OTERM* RTM_DRIX_SLOT_MGR::get_ff_oterm_from_node(RNL_NODE_P node, const RNL_NETLIST* view)
{
    return get_ff_oterm_from_atom(view->get_atom_from_node(node));
}

// ---------------------------------------------------------------------------
// Keeper classification and anchors
// ---------------------------------------------------------------------------

RTM_NODE_TYPE RTM_DRIX_SLOT_MGR::get_first_keeper_node_type(RNL_NODE_P node, const RTM_NODE_CAPACITY& cap) const
{
    // The rules below run in order and the first match decides, so moving one changes the types of
    // nodes that meet several. The function reads the feedback sets and the gid-to-atom map but
    // changes nothing, which lets many threads call it at once.
    const RNL_NETLIST* view = m_rnl_netlist;
    const CDB_ATOM_NODE* atom = view->get_atom_from_node(node);
    const bool is_reg = node->is_reg();
    auto debug = [&](const char* format) {
        // The name is built only when the message will be printed, because this runs for every
        // node that has no type yet.
        if (l_verbose()) RTM_DBG::msg(format, node->get_string_name(view).c_str());
    };
    const bool lab_or_drix_ff = rtm_atom_is_lab_or_drix_ff(atom);

    // A. Latches.
    if (is_reg && atom != nullptr && CUT_ATOM_UTIL::is_latch_marked_reg(atom)) {
        debug("Found a DRIX latch %s");
        return RTM_NODE_TYPE_LATCH;
    }
    if (node->is_latch()) return RTM_NODE_TYPE_LATCH;

    // B. Pins.
    if (node->is_pin()) return node->get_oterm() != nullptr ? RTM_NODE_TYPE_O_TERMINAL : RTM_NODE_TYPE_B_TERMINAL;

    const CDB_ATOM_ITERM* iterm = node->get_iterm();
    const CDB_ATOM_OTERM* oterm = node->get_oterm();

    if (iterm != nullptr) {
        // C. Input terms; without capacity only the terminal rules remain.
        if (cap.get_iterm_register_capacity(iterm) > 0) return RTM_NODE_TYPE_ITERM;
    } else if (is_reg && lab_or_drix_ff) {
        // D. Flip-flop register nodes: every path decides.
        const RNL_NODE_P dst = l_single_fanout_dst(node, view);
        // The loop node is this register's single fan-out, and get_first_anchor_from_keeper takes
        // it as the anchor. This must come before the bypass test, which would give the register
        // another type or none.
        if (dst != nullptr && is_ce_loop_drix_anchor_node(dst)) {
            debug("Found registered CE Loopback node %s");
            return RTM_NODE_TYPE_FF;
        }
        if (dst != nullptr && is_qfbk_drix_anchor_node(dst)) {
            debug("Found registered QFBK node %s");
            return RTM_NODE_TYPE_FF;
        }
        if (CUT_DRIX_UTIL::is_ff_bypassed(atom) && atom->is_modifiable()) {
            debug("Found bypassed FF: %s");
            // A bypassed flip-flop is kept as a buried register during early retiming; otherwise
            // its register node is no slot.
            return m_is_early_retime ? RTM_NODE_TYPE_BURIED : RTM_NODE_TYPE_UNKNOWN;
        }
        // An FF slot needs one fan-out to find its anchor, so a register that drives nothing is
        // buried and serves as its own anchor.
        if (!l_has_fanout(node, view)) return RTM_NODE_TYPE_BURIED;
        const unsigned int location = static_cast<unsigned int>(atom->get_location_index());
        if (get_drix_atom_from_gid(location) == nullptr) {
            // A flip-flop marked for a routing register may be missing from the map only when the
            // map is empty; in a filled map its absence is an inconsistency.
            DRIX_CHECK(!CUT_ATOM_UTIL::is_drix_marked_reg(atom) || m_re_gid_to_atom_node_hash.empty());
            return RTM_NODE_TYPE_FF;
        }
        // The register takes over the slot of the routing element it is placed on, and that
        // element becomes the anchor.
        if (l_node_for_re_gid(location) != nullptr) {
            const bool has_exactly_one_fanout = dst != nullptr;
            DRIX_CHECK(has_exactly_one_fanout);
            debug("Found pre-placed DRIX node %s considering as RE");
            return RTM_NODE_TYPE_RE;
        }
        // A placed register without a routing element in the netlist is expected only at a
        // boundary port. Without port data the test is skipped.
        if (m_bport != nullptr && !m_bport->on_bport(atom))
            RTM_DEV_ASSERT(false, "Found drix %s with no RE that's not a boundary port",
                           node->get_string_name(view).c_str());
        debug("Treating pre-placed DRIX node %s on bport as buried");
        return RTM_NODE_TYPE_BURIED;
    } else {
        if (!is_reg && rtm_atom_is_lab_ff(atom)) {
            // E. Other nodes of logic-block flip-flops.
            const RNL_NODE_P dst = l_single_fanout_dst(node, view);
            if (dst != nullptr && is_ce_loop_drix_anchor_node(dst)) {
                debug("Found CE Loopback node %s");
                return RTM_NODE_TYPE_FF;
            }
            if (dst != nullptr && is_qfbk_drix_anchor_node(dst)) {
                debug("Found QFBK node %s");
                return RTM_NODE_TYPE_FF;
            }
            // A modifiable bypassed flip-flop can still offer a slot: the node that feeds its
            // output term directly becomes the keeper although it is no register.
            if (CUT_DRIX_UTIL::is_ff_bypassed(atom) && atom->is_modifiable() && dst != nullptr &&
                dst->get_oterm() != nullptr) {
                DRIX_CHECK(!node->is_reg());
                DRIX_CHECK(node->get_oterm() == nullptr);
                DRIX_CHECK(node->get_iterm() == nullptr);
                debug("Found keeper site for bypassed ff: %s");
                return RTM_NODE_TYPE_FF;
            }
        }
        // F. Free flip-flops, registers and routing elements.
        if (CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value() && cap.get_lutcell_oterm_register_capacity(oterm) > 0)
            return RTM_NODE_TYPE_FREE_FF;
        if (is_reg) {
            // A register that no earlier rule claimed is buried if it drives something or has
            // synchronous edges. With neither, it goes on to the last rules.
            if (l_has_fanout(node, view)) return RTM_NODE_TYPE_BURIED;
            if (node->begin_synch_edges(view) != RNL_NODE_P::end_fanin()) return RTM_NODE_TYPE_BURIED;
        } else {
            const unsigned int gid = view->get_re_gid_for_node(node);
            if (gid != l_no_gid) {
                if (cap.get_re_register_capacity(gid) > 0) {
                    // If an atom is recorded at this gid, the register node is the keeper of this
                    // slot. Giving the element a type as well would pair two keepers with one
                    // anchor.
                    if (get_drix_atom_from_gid(gid) == nullptr) return RTM_NODE_TYPE_RE;
                    debug("Skipping RE %s because have drix atom for it");
                } else if (CFG::RTM_LIM_IS_NOT_DRIX.m_value && rtm_is_lim_re(gid)) {
                    return RTM_NODE_TYPE_RE;
                }
            }
        }
    }

    // G. Terminals and the fall-back.
    if (oterm != nullptr && atom != nullptr && atom->is_iopll()) return RTM_NODE_TYPE_O_TERMINAL;
    const bool treat_all = CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TERMINALS.m_value;
    // Flip-flops are left out, so a clock on a register does not turn it into a terminal. The
    // narrower setting covers output terms only, while the other one also covers input terms and
    // nodes that are neither.
    if (!lab_or_drix_ff && (treat_all || CFG::RTM_TREAT_OTERM_CLOCK_SOURCES_AS_TERMINALS.m_value)) {
        const TDB_NODE* host_node = l_host_node(node);
        if (host_node != nullptr && STA_TDC_CLOCK_INTERFACE::has_a_clock(host_node, nullptr)) {
            if (oterm != nullptr) return RTM_NODE_TYPE_O_TERMINAL;
            if (treat_all) return iterm != nullptr ? RTM_NODE_TYPE_I_TERMINAL : RTM_NODE_TYPE_B_TERMINAL;
        }
    }
    if (CFG::RTM_MAKE_ALL_UNKNOWN_KEEPERS_BURIED_REG.m_value && node->is_keeper() && !lab_or_drix_ff)
        return RTM_NODE_TYPE_BURIED;
    return RTM_NODE_TYPE_UNKNOWN;
}

RNL_NODE_P RTM_DRIX_SLOT_MGR::get_first_anchor_from_keeper(RNL_NODE_P keeper, RTM_NODE_TYPE type) const
{
    // For an FF the anchor lies downstream, normally at the register's output term; for a register
    // placed on a routing element it is that element. In the other cases the keeper is its own
    // anchor.
    const RNL_NETLIST* view = m_rnl_netlist;
    if (type == RTM_NODE_TYPE_FF) {
        const RNL_NODE_P node = keeper;
        // The walk below follows the first edge only, so a second fan-out would make the anchor
        // ambiguous.
        DRIX_CHECK((node->fanout_edges_size(m_rnl_netlist) == 1));
        RNL_NODE_P q_node = (*node->fanouts(view).first).get_dst_node(view);
        const CDB_ATOM_NODE* atom = view->get_atom_from_node(node);
        DRIX_CHECK(atom != nullptr);
        const CDB_ATOM_OTERM* oterm = get_ff_oterm_from_atom(atom);
        DRIX_CHECK(oterm != nullptr);
        const TDB_NODE* oterm_tdb_node = m_tdb_netlist->get_tdb_node_from_oterm(oterm);
        DRIX_CHECK(oterm_tdb_node != nullptr);
        const RNL_NODE_P oterm_rnl_node = l_view_node(oterm_tdb_node);
        DRIX_CHECK(oterm_rnl_node != nullptr);
        // A register at a block input stands one node further downstream.
        if (CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true) &&
            m_drix_util.get_lab_drix_type(static_cast<unsigned int>(atom->get_location_index())) == 2 &&
            q_node != oterm_rnl_node) {
            // The node in between must also have a single fan-out, for the same reason as the
            // register.
            DRIX_CHECK((q_node->fanout_edges_size(m_rnl_netlist) == 1));
            q_node = (*q_node->fanouts(view).first).get_dst_node(view);
        }
        // Feedback nodes are accepted before the check below, because they stand apart from the
        // output term's node.
        if (is_ce_loop_drix_anchor_node(q_node) || is_qfbk_drix_anchor_node(q_node)) return q_node;
        DRIX_CHECK(q_node == oterm_rnl_node);
        return q_node;
    }
    if (type == RTM_NODE_TYPE_RE && keeper->is_reg()) {
        const CDB_ATOM_NODE* atom = view->get_atom_from_node(keeper);
        DRIX_CHECK(atom != nullptr);
        // Only a register placed on a routing element can be the keeper of an RE slot, since the
        // element is found through the atom's location.
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "RE node %s is not pre-placed drix",
                                            keeper->get_string_name(view).c_str());
        const RNL_NODE_P re_node = l_node_for_re_gid(static_cast<unsigned int>(atom->get_location_index()));
        DRIX_CHECK(re_node != nullptr);
        return re_node;
    }
    return keeper;
}

// Gives the number of registers the slot may hold. A node without a slot gives 0 instead of an
// error, unlike is_registerable, which builds a slot.
unsigned int RTM_DRIX_SLOT_MGR::get_reg_capacity(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node,
                                                 const RTM_NODE_CAPACITY& cap) const
{
    RNL_NODE_P anchor;
    RTM_NODE_TYPE type;
    if (trait == RTM_DRIX_NODE_TRAIT_ANCHOR) {
        anchor = node;
        type = get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, node);
    } else {
        const RNL_NODE_P keeper_site = node;
        DRIX_CHECK(keeper_site != nullptr);
        type = l_type_of_id(keeper_site->get_debug_id());
        anchor = get_anchor_node_from_keeper_site(keeper_site);
    }
    switch (type) {
        case RTM_NODE_TYPE_UNKNOWN:
            return 0;
        case RTM_NODE_TYPE_FF:
            // The setting is tested first for two reasons: it saves building a slot, and building
            // one for a marked flip-flop with the setting off is an internal error.
            if (CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value &&
                RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor, *this).is_drix_placeholder())
                return cap.get_drix_placeholder_reg_capacity();
            return cap.get_non_drix_register_capacity();
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_LATCH:
            return cap.get_non_drix_register_capacity();
        case RTM_NODE_TYPE_ITERM:
            return cap.get_iterm_register_capacity(anchor->get_iterm());
        case RTM_NODE_TYPE_RE:
            return cap.get_re_register_capacity(m_rnl_netlist->get_re_gid_for_node(anchor));
        case RTM_NODE_TYPE_FREE_FF:
            return cap.get_lutcell_oterm_register_capacity(anchor->get_oterm());
        case RTM_NODE_TYPE_I_TERMINAL:
        case RTM_NODE_TYPE_O_TERMINAL:
        case RTM_NODE_TYPE_B_TERMINAL:
            // A terminal can keep a register it already has but cannot take a new one.
            return anchor != nullptr && anchor->is_reg_or_latch() ? cap.get_non_drix_register_capacity() : 0;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown node_type: %d", static_cast<int>(type));
}

// The node must already be a slot site: building the slot for any other node ends in an internal
// error instead of returning false.
bool RTM_DRIX_SLOT_MGR::is_registerable(RTM_DRIX_NODE_TRAIT trait, RNL_NODE_P node) const
{
    const RTM_DRIX_SLOT slot(trait, node, *this);
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_UNKNOWN:
            return false;
        case RTM_NODE_TYPE_FF:
            // A placeholder stands for a register that belongs in the routing, so it does not
            // count as a register site.
            return !slot.is_drix_placeholder();
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_RE:
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_LATCH:
        case RTM_NODE_TYPE_FREE_FF:
            return true;
        case RTM_NODE_TYPE_I_TERMINAL:
        case RTM_NODE_TYPE_O_TERMINAL:
        case RTM_NODE_TYPE_B_TERMINAL:
            // Follows the terminal rule of get_reg_capacity but tests the node passed in, which is
            // the keeper or the anchor depending on the trait.
            return node->is_reg_or_latch();
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown node_type: %d",
                                    static_cast<int>(slot.get_type()));
}

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

void RTM_DRIX_SLOT_MGR::l_node_pass(int begin, int end, const RTM_NODE_CAPACITY& cap, int& max_anchor_id)
{
    // Classifies the ids from begin up to but not including end, beside other chunks. The type and
    // the keeper entry are written at this chunk's own ids, but the anchor entry may lie in
    // another chunk's range, so no two keepers may share an anchor. The tables must already have
    // their full size.
    const RNL_NETLIST* view = m_rnl_netlist;
    for (int id = begin; id < end; ++id) {
        const RNL_NODE_P node = view->find_node(id);
        // Ids need not be dense; those without a node are skipped and stay unknown.
        if (node == nullptr) continue;
        const size_t index = static_cast<size_t>(id);
        // A node keeps the type of an earlier initialisation.
        if (m_node_types[index] != RTM_NODE_TYPE_UNKNOWN) continue;
        const RTM_NODE_TYPE keeper_node_type = get_first_keeper_node_type(node, cap);
        if (keeper_node_type == RTM_NODE_TYPE_UNKNOWN) {
            if (m_node_types[index] != RTM_NODE_TYPE_UNKNOWN)
                MSG_INTERNAL_ERROR::report_varg(
                    "RTM", __FILE__, __LINE__, "non-keeper-site node type %s != UNKNOWN for node %s",
                    RTM_DRIX_SLOT::get_node_type_string(m_node_types[index]), node->get_string_name(view).c_str());
            continue;
        }
        const RTM_NODE_TYPE old_keeper_node_type = m_node_types[index];
        DRIX_CHECK(old_keeper_node_type == RTM_NODE_TYPE_UNKNOWN || old_keeper_node_type == keeper_node_type);
        // Must be stored before the anchor check below, which reads the type back through the
        // keeper.
        m_node_types[index] = keeper_node_type;
        const RNL_NODE_P anchor = get_first_anchor_from_keeper(node, keeper_node_type);
        const RNL_NODE_P anchor_node = anchor;
        const RNL_NODE_P keeper_site = node;
        DRIX_CHECK(anchor_node != nullptr);
        DRIX_CHECK(keeper_site != nullptr);
        const int anchor_id = anchor->get_debug_id();
        m_anchor_to_keeper.set(static_cast<unsigned int>(anchor_id), id);
        m_keeper_to_anchor.set(static_cast<unsigned int>(id), anchor_id);
        // Holds only once the type and the anchor's entry are both written, so it confirms that
        // the new pair can be found from the anchor.
        DRIX_CHECK(is_node_anchor_site(anchor));
        max_anchor_id = std::max(max_anchor_id, anchor_id);
    }
}

void RTM_DRIX_SLOT_MGR::initialize_rtm_drix_slot_info(TDB_NETLIST* tdb_netlist, const RTM_NODE_CAPACITY& cap,
                                                      CDB_ATOM_NETLIST* atom_netlist)
{
    GEN_SCOPED_PROFILE_BIN bin("initialize_rtm_drix_slot_info", "RTM");
    RTM_DBG::msg("Setting node types for all nodes in tdb netlist");
    DRIX_CHECK(tdb_netlist != nullptr);
    // Set before the pass, because finding an FF's anchor looks up its output term in this
    // netlist.
    m_tdb_netlist = tdb_netlist;

    populate_atom_id_to_atom_node_hash(atom_netlist);
    // Flip-flops are gathered by gid only if the netlist contains routing elements. Otherwise this
    // call leaves the gid map as it is.
    const bool res_present = m_rnl_netlist->is_rtm_based() ? m_rnl_netlist->get_rtm_netlist()->is_res_expanded()
                                                           : m_tdb_netlist->has_drix_res();
    if (res_present) populate_re_gid_to_atom_node_hash(atom_netlist);

    auto num_ids = [&]() {
        return m_rnl_netlist->is_rtm_based() ? m_rnl_netlist->get_rtm_netlist()->get_num_nodes()
                                             : m_tdb_netlist->get_node_count();
    };
    const int n = num_ids();
    // At least 1, so the tables are never empty even for a netlist without nodes.
    const unsigned int size = static_cast<unsigned int>(std::max(n, 1));
    // The tables only grow, which keeps the types of an earlier initialisation; l_node_pass skips
    // those nodes. Growing has to finish before the parallel loop, as the chunks write by index.
    if (m_node_types.size() < size) m_node_types.resize(size, RTM_NODE_TYPE_UNKNOWN);
    m_anchor_to_keeper.grow(size);
    m_keeper_to_anchor.grow(size);

    // Static, so the setting is read on the first call and later changes to it have no effect.
    static const bool s_parallel = cfg_is_on("rtm_parallel_initialize_rtm_drix_slot_info", true);
    PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, true);
    if (!s_parallel) claim.start();

    int max_drix_slot_id = -1;
    if (n > 0) {
        // Guards just the shared maximum; the tables are written without it.
        RTM_SPIN_LOCK lock;
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<int>(0, n, 4096),
            [&](const tbb::blocked_range<int>& range) {
                // Each chunk keeps its own maximum and takes the lock once at its end, not once
                // per node. It stays -1 if the chunk finds no slot.
                int chunk_max = -1;
                try {
                    l_node_pass(range.begin(), range.end(), cap, chunk_max);
                } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
                    // Passed on unchanged, so an error the engine has already reported is not
                    // wrapped in a second one by the handler below.
                    throw;
                } catch (const std::exception& e) {
                    // Standard exceptions (the vector maps' range checks) become
                    // the engine's internal error instead of reaching the host.
                    MSG_INTERNAL_ERROR::report(e.what(), "RTM", __FILE__, __LINE__);
                }
                std::lock_guard<RTM_SPIN_LOCK> guard(lock);
                max_drix_slot_id = std::max(max_drix_slot_id, chunk_max);
            },
            tbb::auto_partitioner(), context);
    }

    // This is the size of the id range and not the number of slots found: slot ids are anchor ids,
    // so 100 nodes with 3 slots still give 100.
    m_num_slot_ids = static_cast<unsigned long long>(num_ids());
    DRIX_CHECK(max_drix_slot_id <= static_cast<int>(m_num_slot_ids));
    claim.release();
}
