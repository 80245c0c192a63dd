/*
 * Keeps the reasons why slots, dual-graph nodes and timing nodes must be left alone, and answers
 * lookups on them. A setter fills a local RTM_DONT_TOUCH with one key, the details and a reason
 * bit, then hands it to add_dont_touch, which picks one of three maps by that key and either
 * inserts the record or merges it into the stored one. Lookups find the record by the same key and
 * let is_effective decide. The timing-node map may be used only when m_racad_mode or m_depop_mode
 * is set. Code that clears the last reason of a record has to call remove_dont_touch_if_empty
 * afterwards. The two timing checks at the top work from timing data, not from these maps.
 */
#include "rtm/restrictions/rtm_dont_touch.h"

#include <algorithm>
#include <string>

#include <oneapi/tbb/parallel_sort.h>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_da_util.h"
#include "host/dtrait/dtrait.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/restrictions/rtm_dont_touch_internal.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/recommendations/rtm_shc.h"

RTM_FILE_INIT();

namespace {

// Don't-touch lines that also need the host debug channel.
bool l_channel_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

}  // namespace

// Sorts one slack by its constraint and leaves the outcome in two flags that only ever go from
// false to true. Take a multicycle path that is also a latency-insensitive false path:
// m_constraint_found is set, m_exception_found is not, so the two modes of
// is_dont_touch_sdc_constraints give different answers for it.
bool RTM_DONT_TOUCH_MGR::NON_FALSE_PATH_EXCEPTION_CALLBACK::classify(const STA_SLACK_CALCULATOR_HELPER& h)
{
    // Comes first and touches neither flag, so a clock-to-clock exception does not lock a node by
    // itself, even when the path also carries a multicycle or min/max constraint.
    if (h.is_clk_to_clk_exception()) return true;
    // A max-skew constraint counts here only in latency-insensitive mode or when the configuration
    // asks for it; otherwise it falls through to the false-path tests below.
    if (h.is_minmax_constraint() || h.is_multicycle_constraint() ||
        (h.is_max_skew_constraint() && (m_latency_insensitive_mode || RTM_CFG::RTM_MAX_SKEW_IS_DONT_TOUCH.m_value))) {
        // Set before the latency-insensitive test, so this flag records the constraint whether or
        // not the path can be treated as false.
        m_constraint_found = true;
        const bool r = !h.is_latency_insensitive_false_path();
        if (r) m_exception_found = true;
        return r;
    }
    // Reached only by paths without a counted constraint. It must precede the general false-path
    // test, which would otherwise raise m_exception_found for a path that is meant to be ignored.
    if (h.is_latency_insensitive_false_path()) return true;
    // An ordinary false path raises m_exception_found but not m_constraint_found, so it locks the
    // node in latency-insensitive mode only.
    const bool r = h.is_false_path_constraint();
    if (r) m_exception_found = true;
    return r;
}

// The verdict for a single slack is dropped on purpose: what counts is the pair of flags, which
// gather over every slack of every edge visited with the same callback object. A new node
// therefore needs a new callback.
void RTM_DONT_TOUCH_MGR::NON_FALSE_PATH_EXCEPTION_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    (void)classify(helper);
}

// Chooses one of three tests. The skyhop flow without non_re_mode asks whether any counted
// constraint touches the node; with latency-insensitive support off, the node's subdomains decide
// alone; in the remaining case the question is whether an exception was found that is not a
// latency-insensitive false path. The first and third walk the edge slacks on both sides of the
// node.
bool RTM_DONT_TOUCH_MGR::is_dont_touch_sdc_constraints(const TDB_NODE* node, const TDB_NETLIST* netlist,
                                                       const RTM_KSF* ksf, STA_SLACK_CALCULATOR* calculator,
                                                       bool non_re_mode)
{
    RTM_ASSERT(node != nullptr);
    // ksf may be null, which counts as not being in the skyhop flow. Emulating the flow counts the
    // same as running it.
    const bool skyhop_compile = ksf != nullptr && (ksf->m_is_skyhop_flow || ksf->m_is_skyhop_emulate_enabled);
    bool latency_insensitive_mode;
    if (skyhop_compile && !non_re_mode) {
        latency_insensitive_mode = false;
    } else if (!RTM_CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH.m_value) {
        // Returns before the calculator is looked at, so on this route the caller may pass a null
        // calculator.
        return !is_node_only_in_default_subdomain(node, true);
    } else {
        latency_insensitive_mode = true;
    }
    // From here on slacks are read, so the calculator is required.
    RTM_ASSERT(calculator != nullptr);
    NON_FALSE_PATH_EXCEPTION_CALLBACK callback(latency_insensitive_mode);
    // An edge id of -1 marks the end of the range, here and in the other edge loops of these
    // checks.
    for (TDB_EDGE_ITER it = node->begin_fanout(); it.m_edge_id != -1; ++it)
        calculator->iterate_over_edge_slacks(callback, *it);
    // For a register or latch only synchronous inputs are examined, so a constraint that reaches
    // it just through a clock or asynchronous input does not lock it. Other nodes have all inputs
    // examined.
    const TDB_EDGE_FANIN_TYPE fanins = node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
    for (TDB_EDGE_ITER it = node->fanin_edges().begin(fanins); it.m_edge_id != -1; ++it)
        calculator->iterate_over_edge_slacks(callback, *it);
    (void)netlist;
    // Each mode reads its own flag. With a lone min/max constraint that is not latency-insensitive
    // both flags are set and both modes say true; with a lone ordinary false path only
    // latency-insensitive mode does.
    return latency_insensitive_mode ? callback.m_exception_found : callback.m_constraint_found;
}

// Tells whether the timing database can follow a change to this node: the node must be updatable
// incrementally and none of its data inputs may come from the clock network. The first obstacle
// ends the search, so the debug channel names one cause, not all of them.
bool RTM_DONT_TOUCH_MGR::sta_is_ok_to_modify(const TDB_NODE* node, const TDB_NETLIST* netlist)
{
    RTM_ASSERT(node != nullptr);
    if (!sta_get_db_mgr()->is_node_updatable_incrementally(node)) {
        if (l_channel_verbose())
            RTM_DBG::msg("tdb_node %d (%s) can't be updated incrementally... don't touch", node->get_id(),
                         rtm_tdb_node_name(node).c_str());
        return false;
    }
    // Data fan-ins: of a register or latch its synchronous and asynchronous
    // inputs, of any other node every input.
    const bool keeper = node->is_reg_or_latch();
    for (TDB_EDGE_ITER it = node->begin_fanin(); it.m_edge_id != -1; ++it) {
        const TDB_EDGE* e = *it;
        // The clock pin of a register is expected to hang on the clock network; without this skip
        // every clocked register would be refused.
        if (keeper && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) continue;
        const TDB_NODE* src = e->get_src_node(netlist);
        if (src == nullptr) continue;
        // Edges that RTM_SKIP classes as a clock used as data at something other than a flip-flop
        // are exempt, so this test has to run before the clock-network test that would reject
        // them.
        if (RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(e, netlist)) continue;
        if (sta_is_node_in_clock_network(src)) {
            if (l_channel_verbose())
                RTM_DBG::msg("fanin %d %s of tdb_node %d (%s) is on clock network... don't touch", src->get_id(),
                             rtm_tdb_node_name(src).c_str(), node->get_id(), rtm_tdb_node_name(node).c_str());
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

namespace {

// Statistics entries of the store.
constexpr int STAT_DONT_TOUCH_NODES = 17;
// Both entries count records at the moment they are first stored, whatever their key. Reasons
// merged into a stored record later are not counted.
constexpr int STAT_DONT_TOUCH_USELESS_NODES = 18;

// Turns a reason number into its mask, so type 5 gives 32. The one must be 64 bits wide: shifting
// a plain int by 32 or more is undefined.
constexpr uint64_t l_bit(int type) { return uint64_t{1} << type; }

// Reasons of dual-graph-node kind, and those of timing-node kind in timing
// mode (dual-graph-node kind otherwise).
using DT = RTM_DONT_TOUCH;
constexpr uint64_t s_rdg_node_reasons =
    l_bit(DT::DT_FAILED_EA) | l_bit(DT::DT_CONSTANT) | l_bit(DT::DT_MULTIPLE_SCTS) | l_bit(DT::DT_INTERNAL) |
    l_bit(DT::DT_NON_SLOT_SCC) | l_bit(DT::DT_NON_SLOT_BURIED) | l_bit(DT::DT_READ_ONLY_PARTITION_NODE) |
    l_bit(DT::DT_GLOBAL_NET_DRIVER) | l_bit(DT::DT_GLOBAL_NET_FED) | l_bit(DT::DT_USELESS_NODE) |
    l_bit(DT::DT_LOGIC_MODULE) | l_bit(DT::DT_NON_SLOT_SKYHOPABLE) | l_bit(DT::DT_LACEWORK);
// These reasons have no fixed kind: get_type_group maps them to a timing node in timing mode and
// to a dual-graph node otherwise. A new combinational reason must be listed here, or it would be
// taken for a slot reason.
constexpr uint64_t s_comb_reasons = l_bit(DT::DT_MULTI_REQS_COMB_1) | l_bit(DT::DT_MULTI_REQS_COMB_2) |
                                    l_bit(DT::DT_CROSS_CLK_TRANSFER_COMB) | l_bit(DT::DT_MULTI_CLK_TRANSFERS_COMB);
// The two belong to different kinds: DT_USELESS is in neither list above and so is a slot reason,
// while DT_USELESS_NODE is a dual-graph-node reason.
constexpr uint64_t s_useless_reasons = l_bit(RTM_DONT_TOUCH::DT_USELESS) | l_bit(RTM_DONT_TOUCH::DT_USELESS_NODE);

bool l_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value; }

// Erases key from one of the stores when present, logging first. The key
// is a copy: the record it came from may be the stored one.
template <class MAP, class KEY, class LOG>
bool l_erase_present(MAP& map, KEY key, LOG log)
{
    if (!map.exists(key)) return false;
    // Logging has to come before the erase, because the callback prints a record that may be the
    // very entry about to go.
    log();
    map.erase(key);
    return true;
}

// Compares element by element, so order matters: {3, 5} and {5, 3} are different lists. Callers
// that build clock-transfer lists need one consistent order for equal sets to compare equal.
bool operator==(const KTL_SMALL_VECTOR<unsigned int>& a, const KTL_SMALL_VECTOR<unsigned int>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

const uint64_t RTM_DONT_TOUCH::s_amm_reasons = 0x3FFFEull;
const uint64_t RTM_DONT_TOUCH::s_unremoveable_dt_reasons = 0x7BFFFFFFFEFFFFFull;

// Stores names instead of the edge, so the record can be printed and compared later without it. If
// exactly one end is a keeper, only that end is named; if both or neither are, both are named. For
// a register feeding a gate, m_has_src becomes true and the destination stays unset.
RTM_DONT_TOUCH::REQ::REQ(RNL_EDGE_P edge, int value, const RTM_DRIX_SLOT_MGR& slot_mgr) : m_value(value)
{
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    const RNL_NODE_P src = edge.get_src_node(rnl);
    const RNL_NODE_P dst = edge.get_dst_node(rnl);
    const bool src_keeper = src.is_present() && src.is_keeper();
    const bool dst_keeper = dst.is_present() && dst.is_keeper();
    const bool keep_src = src_keeper || !dst_keeper;
    const bool keep_dst = dst_keeper || !src_keeper;
    // An end that is to be kept may still be absent from the netlist; it then stays unnamed and
    // its flag is not raised.
    if (keep_src && src.is_present()) {
        m_src_name = rtm_get_instance_based_string_for_node(src, slot_mgr, true);
        m_has_src = true;
    }
    if (keep_dst && dst.is_present()) {
        m_dst_name = rtm_get_instance_based_string_for_node(dst, slot_mgr, true);
        m_has_dst = true;
    }
}

std::string RTM_DONT_TOUCH::REQ::get_string() const
{
    return "(" + std::to_string(m_value) + ") " + m_src_name + " -> " + m_dst_name;
}

// Orders by value, then source name, then destination name. A requirement of 2 precedes one of 5
// whatever the names are, and names decide only between equal values. l_order_reqs relies on this
// for ties.
bool RTM_DONT_TOUCH::REQ::operator<(const REQ& o) const
{
    if (m_value != o.m_value) return m_value < o.m_value;
    if (m_src_name != o.m_src_name) return m_src_name < o.m_src_name;
    return m_dst_name < o.m_dst_name;
}

RTM_DONT_TOUCH::RTM_DONT_TOUCH(TYPE type, int drix_slot_id) : m_drix_slot_id(drix_slot_id) { add_type(type); }

// Tests the masks in order of strength: one dual-graph-node reason decides the kind even when
// combinational reasons are present too. What matches neither mask, an empty set included, is slot
// kind. For example, DT_MULTI_REQS_COMB_1 alone gives TDB_NODE_ID_TYPE in timing mode and
// RDG_NODE_ID_TYPE outside it.
RTM_DONT_TOUCH::TYPE_GROUP RTM_DONT_TOUCH::get_type_group(const REASONS& types, bool is_timing_mode)
{
    const uint64_t bits = types.to_ullong();
    if ((bits & s_rdg_node_reasons) != 0) return RDG_NODE_ID_TYPE;
    if ((bits & s_comb_reasons) != 0) return is_timing_mode ? TDB_NODE_ID_TYPE : RDG_NODE_ID_TYPE;
    return DRIX_SLOT_TYPE;
}

RTM_DONT_TOUCH::TYPE_GROUP RTM_DONT_TOUCH::get_type_group(TYPE type, bool is_timing_mode)
{
    REASONS one;
    one.set(type);
    return get_type_group(one, is_timing_mode);
}

// The key outranks the reasons: a record that has a node id keeps that kind whatever bits are set.
// Only a record without a node id is judged by its bits, and then as outside timing mode.
RTM_DONT_TOUCH::TYPE_GROUP RTM_DONT_TOUCH::get_type_group() const
{
    if (m_rdg_node_id != RDG_INVALID_NODE_ID) return RDG_NODE_ID_TYPE;
    if (m_tdb_node_id != TDB_ILLEGAL_ID) return TDB_NODE_ID_TYPE;
    return get_type_group(m_types, false);
}

// Adds one reason and returns false when it is refused, in which case the set is unchanged. Set
// the record's key before adding a second reason, since the kind check depends on it. The first
// reason of an empty record is taken without that check.
bool RTM_DONT_TOUCH::add_type(TYPE type)
{
    // These types skip the kind check and may be repeated, so adding one cannot be refused.
    if (is_amm_type(type)) {
        m_types.set(type);
        return true;
    }
    if (!m_types.none()) {
        // The record's kind and the type's kind must agree; a timing-node
        // record also takes dual-graph-node reasons.
        const TYPE_GROUP mine = get_type_group();
        // Asked with timing mode off, so a combinational reason always comes out as dual-graph
        // kind. That is why the test below has to let a timing-node record accept that kind:
        // otherwise adding a second combinational reason to such a record would be reported as an
        // error.
        const TYPE_GROUP theirs = get_type_group(type, false);
        if (mine != theirs && !(mine == TDB_NODE_ID_TYPE && theirs == RDG_NODE_ID_TYPE))
            MSG_INTERNAL_ERROR::report("m_types.none() || get_type_group() == get_type_group(type) || "
                                       "(get_type_group() == TDB_NODE_ID_TYPE && get_type_group(type) == "
                                       "RDG_NODE_ID_TYPE)",
                                       "RTM", __FILE__, __LINE__);
    }
    // Detail types do not stack.
    const auto either = [this](TYPE a, TYPE b) { return m_types.test(a) || m_types.test(b); };
    // The first requirement reason wins: a record holding DT_MULTI_REQS_REG_1 refuses both
    // DT_MULTI_REQS_REG_1 and DT_MULTI_REQS_REG_2, because req_1 and req_2 can describe only one
    // finding.
    if ((type == DT_MULTI_REQS_REG_1 || type == DT_MULTI_REQS_REG_2) &&
        either(DT_MULTI_REQS_REG_1, DT_MULTI_REQS_REG_2))
        return false;
    if ((type == DT_MULTI_REQS_COMB_1 || type == DT_MULTI_REQS_COMB_2) &&
        either(DT_MULTI_REQS_COMB_1, DT_MULTI_REQS_COMB_2))
        return false;
    // Relies on the cross-clock and multi-clock types being neighbours in the enumeration. Unlike
    // the requirement pairs, only the same type is refused, so one record can hold a cross-clock
    // and a multi-clock reason together.
    if (type >= DT_CROSS_CLK_TRANSFER_REG && type <= DT_MULTI_CLK_TRANSFERS_COMB && m_types.test(type)) return false;
    m_types.set(type);
    return true;
}

// Takes over the other record's reasons, missing ids and missing details, or nothing at all. If
// one reason is refused, the old set comes back and false is returned before ids or details are
// touched. Merging {DT_MULTI_REQS_REG_2} into {DT_MULTI_REQS_REG_1} thus leaves the stored record,
// including its requirement, as it was.
bool RTM_DONT_TOUCH::merge(const RTM_DONT_TOUCH& other)
{
    // The loop sets bits as it goes, so a refusal halfway can only be undone from this copy.
    const REASONS saved = m_types;
    bool refused = false;
    // The bound is inclusive and names the highest type that is carried over. A type numbered
    // above it would be lost in a merge unless the bound moves with it.
    for (int t = 0; t <= DT_OUTSIDE_SKYHOP_HIERARCHY; ++t)
        if (other.m_types.test(t) && !add_type(t)) refused = true;
    if (refused) {
        m_types = saved;
        return false;
    }
    if (m_rdg_node_id == RDG_INVALID_NODE_ID)
        m_rdg_node_id = other.m_rdg_node_id;
    else
        MSG_CHECK_IN(other.m_rdg_node_id == RDG_INVALID_NODE_ID || m_rdg_node_id == other.m_rdg_node_id, "RTM",
                     __FILE__);
    if (m_drix_slot_id == RTM_DRIX_SLOT::INVALID_SLOT_ID)
        m_drix_slot_id = other.m_drix_slot_id;
    else
        MSG_CHECK_IN(other.m_drix_slot_id == RTM_DRIX_SLOT::INVALID_SLOT_ID || m_drix_slot_id == other.m_drix_slot_id,
                     "RTM", __FILE__);
    // Each detail unset here takes the other's (allocated only for one that
    // was set); one set on both sides must agree.
    const DETAIL& theirs = other.detail();
    // A default detail block to compare against, so that an empty detail on the other side does
    // not cause an allocation here.
    const DETAIL none;
    if (!req_1().is_initialized()) {
        if (has_detail() || theirs.m_req_1 != none.m_req_1) mutable_req_1() = theirs.m_req_1;
    } else if (theirs.m_req_1.is_initialized() && req_1() != theirs.m_req_1) {
        MSG_INTERNAL_ERROR::report("!other.m_req_1.is_initialized() || m_req_1 == other.m_req_1", "RTM", __FILE__,
                                   __LINE__);
    }
    if (!req_2().is_initialized()) {
        if (has_detail() || theirs.m_req_2 != none.m_req_2) mutable_req_2() = theirs.m_req_2;
    } else if (theirs.m_req_2.is_initialized() && req_2() != theirs.m_req_2) {
        MSG_INTERNAL_ERROR::report("!other.m_req_2.is_initialized() || m_req_2 == other.m_req_2", "RTM", __FILE__,
                                   __LINE__);
    }
    if (!cross_clk_info().is_initialized()) {
        if (has_detail() || !(theirs.m_cross_clk_info == none.m_cross_clk_info))
            mutable_cross_clk_info() = theirs.m_cross_clk_info;
    } else if (theirs.m_cross_clk_info.is_initialized() && !(cross_clk_info() == theirs.m_cross_clk_info)) {
        MSG_INTERNAL_ERROR::report(
            "!other.m_cross_clk_info.is_initialized() || m_cross_clk_info == other.m_cross_clk_info", "RTM", __FILE__,
            __LINE__);
    }
    if (multi_ct_list().empty()) {
        if (has_detail() || !theirs.m_multi_ct_list.empty()) mutable_multi_ct_list() = theirs.m_multi_ct_list;
    } else if (!theirs.m_multi_ct_list.empty() && !(multi_ct_list() == theirs.m_multi_ct_list)) {
        MSG_INTERNAL_ERROR::report("other.m_multi_ct_list.empty() || m_multi_ct_list == other.m_multi_ct_list", "RTM",
                                   __FILE__, __LINE__);
    }
    return true;
}

// Readers get one shared empty block when the record owns none, so reading a detail never
// allocates and never meets a null pointer. The shared block serves every such record, so it must
// stay unmodified; writes go through the mutable_ accessors.
const RTM_DONT_TOUCH::DETAIL& RTM_DONT_TOUCH::detail() const
{
    static const DETAIL s_none;
    const DETAIL* d = m_detail.get();
    return d != nullptr ? *d : s_none;
}

// The walks over every slot's record read whole cache lines of them.
static_assert(sizeof(RTM_DONT_TOUCH) <= 64, "a don't-touch record fits one cache line");

// The check is against the wrong key only: a slot record passes it and yields RDG_INVALID_NODE_ID,
// so the caller still has to compare the result.
unsigned int RTM_DONT_TOUCH::get_rdg_node_id() const
{
    MSG_CHECK_IN(m_tdb_node_id == TDB_ILLEGAL_ID, "RTM", __FILE__);
    return m_rdg_node_id;
}

int RTM_DONT_TOUCH::get_tdb_node_id() const
{
    MSG_CHECK_IN(m_rdg_node_id == RDG_INVALID_NODE_ID, "RTM", __FILE__);
    return m_tdb_node_id;
}

std::string RTM_DONT_TOUCH::get_reason_string() const
{
    return m_types.none() ? std::string("NONE") : m_types.get_string();
}

// Builds the text as key, reasons, then at most one detail. tdb_netlist and domain_mgr may both be
// null; the text then falls back from names to plain numbers. A timing-node record with id 12 and
// no netlist starts with "tdb_node=12: ".
std::string RTM_DONT_TOUCH::get_string(const RTM_DRIX_SLOT_MGR& slot_mgr, const TDB_NETLIST* tdb_netlist,
                                       const RTM_DOMAIN_MGR* domain_mgr, bool is_timing_mode) const
{
    const std::string reasons = m_types.get_string();
    std::string text;
    if (m_rdg_node_id != RDG_INVALID_NODE_ID) {
        text = "rdg_node=" + std::to_string(m_rdg_node_id) + ": " + reasons;
    } else if (m_tdb_node_id != TDB_ILLEGAL_ID) {
        if (tdb_netlist == nullptr) {
            text = "tdb_node=" + std::to_string(m_tdb_node_id) + ": " + reasons;
        } else {
            // An id beyond the netlist is turned into null so that the check below reports it,
            // instead of the lookup running past the end.
            const TDB_NODE* node =
                m_tdb_node_id < tdb_netlist->get_node_count() ? tdb_netlist->get_node(m_tdb_node_id) : nullptr;
            MSG_CHECK_IN(node, "RTM", __FILE__);
            std::string name;
            node->get_string_name(name, 0);
            text = "tdb_node=" + std::to_string(m_tdb_node_id) + " [" + name + "]: " + reasons;
        }
    } else {
        // Neither node id is set here, so the reasons must be of slot kind. A node reason means
        // its key was never filled in.
        if (get_type_group(m_types, is_timing_mode) != DRIX_SLOT_TYPE)
            MSG_INTERNAL_ERROR::report("m_tdb_node_id != TDB_ILLEGAL_ID", "RTM", __FILE__, __LINE__);
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(m_drix_slot_id);
        text =
            (tdb_netlist != nullptr ? slot.get_detailed_string(slot_mgr) : slot.get_string(slot_mgr)) + ": " + reasons;
    }
    // The chain stops at its first match: a record with both a requirement reason and a
    // clock-transfer reason prints only the requirement.
    if (m_types.test(DT_MULTI_REQS_REG_1) || m_types.test(DT_MULTI_REQS_COMB_1)) {
        text += " [" + req_1().get_string() + "]";
    } else if (m_types.test(DT_MULTI_REQS_REG_2) || m_types.test(DT_MULTI_REQS_COMB_2)) {
        text += " [" + req_1().get_string() + " ///// " + req_2().get_string() + "]";
    } else if (m_types.test(DT_CROSS_CLK_TRANSFER_REG) || m_types.test(DT_CROSS_CLK_TRANSFER_COMB)) {
        const CROSS_CLK_INFO& cross = cross_clk_info();
        const char* cone = cross.m_is_fanout ? "fanout" : "fanin";
        if (domain_mgr == nullptr) {
            text += " ct " + std::to_string(cross.m_cross_ct_id) + " found on its " + cone + " cone";
        } else {
            // The id is stored signed. The cast makes a negative id, such as an unset -1, a huge
            // number, so this single comparison catches both ends of the range.
            if (static_cast<unsigned int>(cross.m_cross_ct_id) >= domain_mgr->get_num_ct())
                MSG_INTERNAL_ERROR::report("m_cross_clk_info.m_cross_ct_id < domain_mgr->get_num_ct()", "RTM", __FILE__,
                                           __LINE__);
            const std::pair<int, int> clocks = domain_mgr->get_clk_pair(static_cast<unsigned int>(cross.m_cross_ct_id));
            text += " [" + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true) + " ---> " +
                    RTM_DOMAIN_MGR::get_clock_name(clocks.second, false) + "] found on its " + cone + " cone";
        }
    } else if (m_types.test(DT_MULTI_CLK_TRANSFERS_REG) || m_types.test(DT_MULTI_CLK_TRANSFERS_COMB)) {
        text += " # cts = " + std::to_string(multi_ct_list().size()) + " -- ";
        // Without a domain manager only the number of transfers is printed, for instance " # cts =
        // 3 -- ".
        if (domain_mgr != nullptr) {
            for (unsigned int ct : multi_ct_list()) {
                MSG_CHECK_IN(ct < domain_mgr->get_num_ct(), "RTM", __FILE__);
                const std::pair<int, int> clocks = domain_mgr->get_clk_pair(ct);
                text += "[" + RTM_DOMAIN_MGR::get_clock_name(clocks.first, true) + " ---> " +
                        RTM_DOMAIN_MGR::get_clock_name(clocks.second, false) + "] ";
            }
        }
    }
    return text;
}

// Compares details by value through the accessors, not by whether each record owns a detail block.
// The user and relaxed masks take part too, so two records with the same reasons can still differ.
bool RTM_DONT_TOUCH::operator==(const RTM_DONT_TOUCH& o) const
{
    return m_types == o.m_types && m_relaxed_types == o.m_relaxed_types &&
           m_user_ignored_types == o.m_user_ignored_types && m_user_preserved_types == o.m_user_preserved_types &&
           m_rdg_node_id == o.m_rdg_node_id && m_tdb_node_id == o.m_tdb_node_id && m_drix_slot_id == o.m_drix_slot_id &&
           m_atom == o.m_atom && req_1() == o.req_1() && req_2() == o.req_2() &&
           cross_clk_info() == o.cross_clk_info() && multi_ct_list() == o.multi_ct_list();
}

// ---------------------------------------------------------------------------
// Store
// ---------------------------------------------------------------------------

RTM_DONT_TOUCH_MGR::RTM_DONT_TOUCH_MGR(RTM_SKIP* skip, RTM_KSF* ksf, RTM_CORNER_MGR* corner_mgr,
                                       const RTM_DRIX_SLOT_MGR& slot_mgr, const CDB_ATOM_NETLIST* atom_netlist,
                                       bool is_prediction, bool is_depopulation, bool is_early_rtm)
    : m_ksf(ksf),
      m_skip(skip),
      m_corner_mgr(corner_mgr),
      m_slot_mgr(slot_mgr),
      m_rnl_netlist(slot_mgr.rnl_netlist()),
      m_atom_netlist(atom_netlist),
      m_racad_mode(is_prediction),
      m_depop_mode(is_depopulation),
      m_is_early_rtm(is_early_rtm),
      m_global_net_helper(atom_netlist)
{
    // Slot don't-touch pass and rules
    if (m_is_early_rtm && RTM_CFG::RTM_EARLY_RETIMER_PR_PARTITION_IS_DONT_TOUCH.m_value) {
        // Asked only in the early run with the partition option on, since no other case queries
        // the design here. Elsewhere m_has_pr_partition keeps its initial value.
        m_has_pr_partition = KHD_DESIGN_UTILS::has_pr_partition(KHD_ROOT::get()->get_design(""));
        if (m_has_pr_partition) RTM_DBG::msg("Design has PR partitions");
    }
    find_all_pll_drivers();
}

// Stores the record under its one key, or merges it into the record already there. A merge that is
// refused is ignored, so the earlier finding stays. It takes no lock of its own; parallel code has
// to enter through add_dont_touch_thread_safe.
void RTM_DONT_TOUCH_MGR::add_dont_touch(RTM_DONT_TOUCH& dt)
{
    const bool timing_mode = m_racad_mode || m_depop_mode;
    RTM_DONT_TOUCH* stored = nullptr;
    enum
    {
        SLOT,
        RDG,
        TDB
    } target = SLOT;
    if (dt.m_rdg_node_id != RDG_INVALID_NODE_ID) {
        // A record carries a single key. One with two would be filed under the first and could not
        // be found under the second.
        MSG_CHECK_IN(dt.m_tdb_node_id == TDB_ILLEGAL_ID, "RTM", __FILE__);
        MSG_CHECK_IN(dt.get_drix_slot_id() == RTM_DRIX_SLOT::INVALID_SLOT_ID, "RTM", __FILE__);
        target = RDG;
    } else if (dt.m_tdb_node_id != TDB_ILLEGAL_ID) {
        MSG_CHECK_IN(m_racad_mode || m_depop_mode, "RTM", __FILE__);
        target = TDB;
    } else {
        const RTM_DONT_TOUCH::TYPE_GROUP kind = RTM_DONT_TOUCH::get_type_group(dt.m_types, timing_mode);
        // No node id is set on this branch, so a dual-graph-node reason always fails this check:
        // it marks a setter that forgot the key.
        if (kind == RTM_DONT_TOUCH::RDG_NODE_ID_TYPE)
            MSG_CHECK_IN(dt.get_rdg_node_id() != RDG_INVALID_NODE_ID, "RTM", __FILE__);
        // A combinational reason without a node id ends up here in timing mode. It is then held to
        // the timing-node key check below instead of slipping into the slot map.
        if (kind == RTM_DONT_TOUCH::TDB_NODE_ID_TYPE) {
            MSG_CHECK_IN(m_racad_mode || m_depop_mode, "RTM", __FILE__);
            target = TDB;
        }
        // A record without a key would be stored under the invalid id.
        if (target == TDB) MSG_CHECK_IN(dt.m_tdb_node_id != TDB_ILLEGAL_ID, "RTM", __FILE__);
        if (target == SLOT) MSG_CHECK_IN(dt.get_drix_slot_id() != RTM_DRIX_SLOT::INVALID_SLOT_ID, "RTM", __FILE__);
    }
    switch (target) {
        case RDG: {
            auto it = m_rdg_node_dont_touches.find(dt.m_rdg_node_id);
            if (it != m_rdg_node_dont_touches.end()) stored = &it->second;
            break;
        }
        case TDB: {
            auto it = m_tdb_node_dont_touches.find(dt.m_tdb_node_id);
            if (it != m_tdb_node_dont_touches.end()) stored = &it->second;
            break;
        }
        case SLOT: {
            auto it = m_slot_dont_touches.find(dt.m_drix_slot_id);
            if (it != m_slot_dont_touches.end()) stored = &it->second;
            break;
        }
    }
    if (stored != nullptr) {
        if (l_verbose())
            RTM_DBG::msg("Additional dont_touch reason: <%s> <%s>",
                         stored->get_string(m_slot_mgr, nullptr, nullptr, false).c_str(),
                         dt.get_string(m_slot_mgr, nullptr, nullptr, false).c_str());
        (void)stored->merge(dt);
        // Leaves before the counters, so a key that gathers several reasons over several calls is
        // counted once.
        return;
    }
    switch (target) {
        case RDG:
            m_rdg_node_dont_touches.insert(dt.m_rdg_node_id, dt);
            break;
        case TDB:
            m_tdb_node_dont_touches.insert(dt.m_tdb_node_id, dt);
            break;
        case SLOT:
            m_slot_dont_touches.insert(dt.m_drix_slot_id, dt);
            break;
    }
    const uint64_t bits = dt.m_types.to_ullong();
    // The two tests are independent: a record that arrives with DT_USELESS_NODE and DT_CONSTANT
    // raises both counters, one with DT_USELESS alone only the second.
    if ((bits & ~s_useless_reasons) != 0) RTM_STATS::INT_STATS[STAT_DONT_TOUCH_NODES].fetch_add(1);
    if ((bits & s_useless_reasons) != 0) RTM_STATS::INT_STATS[STAT_DONT_TOUCH_USELESS_NODES].fetch_add(1);
}

void RTM_DONT_TOUCH_MGR::add_dont_touch_thread_safe(RTM_DONT_TOUCH& dt)
{
    // Held for the whole search, merge or insert, so two threads adding the same key cannot both
    // find it missing. add_dont_touch does not take this lock, so calling it from here cannot
    // deadlock. The lookups further down do not take it either.
    std::lock_guard<RTM_SPIN_LOCK> guard(m_lock);
    add_dont_touch(dt);
}

// Erases the stored record with the same key once no reason is left. True means an entry was
// really removed; a record that still has reasons, or a key that is not stored, gives false. The
// caller may pass the stored record itself, and must not use it after a true result.
bool RTM_DONT_TOUCH_MGR::remove_dont_touch_if_empty(RTM_DONT_TOUCH& dt)
{
    if (!dt.m_types.none()) return false;
    const bool timing_mode = m_racad_mode || m_depop_mode;
    auto log = [&] {
        if (l_verbose() && MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg("Remove DT because empty: %s", dt.get_string(m_slot_mgr, nullptr, nullptr, false).c_str());
    };
    // The key has to choose the map here, because an empty reason set always reads as slot kind.
    if (dt.m_rdg_node_id != RDG_INVALID_NODE_ID) {
        MSG_CHECK_IN(dt.m_tdb_node_id == TDB_ILLEGAL_ID, "RTM", __FILE__);
        MSG_CHECK_IN(dt.get_drix_slot_id() == RTM_DRIX_SLOT::INVALID_SLOT_ID, "RTM", __FILE__);
        return l_erase_present(m_rdg_node_dont_touches, dt.m_rdg_node_id, log);
    }
    if (dt.m_tdb_node_id != TDB_ILLEGAL_ID ||
        RTM_DONT_TOUCH::get_type_group(dt.m_types, timing_mode) == RTM_DONT_TOUCH::TDB_NODE_ID_TYPE) {
        MSG_CHECK_IN(m_racad_mode || m_depop_mode, "RTM", __FILE__);
        MSG_CHECK_IN(dt.m_tdb_node_id != TDB_ILLEGAL_ID, "RTM", __FILE__);
        return l_erase_present(m_tdb_node_dont_touches, dt.m_tdb_node_id, log);
    }
    MSG_CHECK_IN(dt.get_drix_slot_id() != RTM_DRIX_SLOT::INVALID_SLOT_ID, "RTM", __FILE__);
    return l_erase_present(m_slot_dont_touches, dt.m_drix_slot_id, log);
}

// Common path of the dual-graph-node setters. atom may be null for reasons that have no atom to
// name.
void RTM_DONT_TOUCH_MGR::add_rdg_node_type(unsigned int rdg_node_id, int type, const CDB_ATOM_NODE* atom)
{
    RTM_DONT_TOUCH dt;
    dt.m_rdg_node_id = rdg_node_id;
    dt.m_atom = atom;
    dt.add_type(type);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_failed_ea(unsigned int rdg_node_id)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_FAILED_EA, nullptr);
}

void RTM_DONT_TOUCH_MGR::add_constant(unsigned int rdg_node_id)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_CONSTANT, nullptr);
}

void RTM_DONT_TOUCH_MGR::add_constant_thread_safe(unsigned int rdg_node_id)
{
    // Builds the record itself instead of calling add_rdg_node_type, which would go through the
    // unlocked add_dont_touch.
    RTM_DONT_TOUCH dt;
    dt.m_rdg_node_id = rdg_node_id;
    dt.add_type(RTM_DONT_TOUCH::DT_CONSTANT);
    add_dont_touch_thread_safe(dt);
}

void RTM_DONT_TOUCH_MGR::add_multiple_scts(unsigned int rdg_node_id)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_MULTIPLE_SCTS, nullptr);
}

void RTM_DONT_TOUCH_MGR::add_internal(unsigned int rdg_node_id)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_INTERNAL, nullptr);
}

void RTM_DONT_TOUCH_MGR::add_non_slot_scc(unsigned int rdg_node_id)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_NON_SLOT_SCC, nullptr);
}

void RTM_DONT_TOUCH_MGR::add_non_slot_buried(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_NON_SLOT_BURIED, atom);
}

void RTM_DONT_TOUCH_MGR::add_non_slot_skyhopable(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom)
{
    add_rdg_node_type(rdg_node_id, RTM_DONT_TOUCH::DT_NON_SLOT_SKYHOPABLE, atom);
}

void RTM_DONT_TOUCH_MGR::add_architectural(int drix_slot_id)
{
    RTM_DONT_TOUCH dt(RTM_DONT_TOUCH::DT_ARCHITECTURAL, drix_slot_id);
    add_dont_touch(dt);
}

// Timing-analysis setters

namespace {

// The smaller requirement detail first (equal values: REQ order).
void l_order_reqs(RTM_DONT_TOUCH& dt)
{
    // With a fixed order the same two findings give the same record whichever edge was met first,
    // so merge and operator== can compare req_1 with req_1. Values 5 and 3 are stored as 3 and 5.
    // Both details must be filled in before this runs.
    const RTM_DONT_TOUCH::REQ& r1 = dt.req_1();
    const RTM_DONT_TOUCH::REQ& r2 = dt.req_2();
    if (r2.m_value < r1.m_value || (r2.m_value == r1.m_value && r2 < r1))
        std::swap(dt.mutable_req_1(), dt.mutable_req_2());
}

// The host timing node keying a unified-node record: the node itself in a
// host-based view, the backing host node of a retiming node otherwise (null
// when it has none).
const TDB_NODE* l_key_tdb_node(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    // A node without a backing host node gives null in the retiming view. Callers differ in their
    // answer: the requirement and cross-clock setters check against it,
    // add_multi_clk_transfers_comb just returns.
    if (rnl != nullptr && rnl->is_rtm_based())
        return node.is_tdb_backed() ? node.get_rtm_node()->get_tdb_node() : nullptr;
    return node.is_rtm() ? nullptr : node.get_tdb_node();
}

}  // namespace

// The requirement applies to a register, so the slot id is the key. The edge is reduced to names
// while the detail is built and is not kept.
void RTM_DONT_TOUCH_MGR::add_multi_reqs_reg_1(int drix_slot_id, RNL_EDGE_P edge, int requirement)
{
    RTM_DONT_TOUCH dt;
    dt.m_drix_slot_id = drix_slot_id;
    dt.mutable_req_1() = RTM_DONT_TOUCH::REQ(edge, requirement, m_slot_mgr);
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_1);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_multi_reqs_reg_2(int drix_slot_id, RNL_EDGE_P edge1, int requirement1, RNL_EDGE_P edge2,
                                              int requirement2)
{
    RTM_DONT_TOUCH dt;
    dt.m_drix_slot_id = drix_slot_id;
    dt.mutable_req_1() = RTM_DONT_TOUCH::REQ(edge1, requirement1, m_slot_mgr);
    dt.mutable_req_2() = RTM_DONT_TOUCH::REQ(edge2, requirement2, m_slot_mgr);
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_2);
    // Ordered before it is stored, since a later merge compares it with what is already in the
    // map.
    l_order_reqs(dt);
    add_dont_touch(dt);
}

// Timing-mode form, keyed by the host timing node. An absent node is skipped silently, but a
// present one without a host node fails the check. add_dont_touch accepts such a key only when
// m_racad_mode or m_depop_mode is set.
void RTM_DONT_TOUCH_MGR::add_multi_reqs_comb_1(RNL_NODE_P node, RNL_EDGE_P edge, int requirement)
{
    if (!node.is_present()) return;
    const TDB_NODE* tdb_node = l_key_tdb_node(node, m_rnl_netlist);
    MSG_CHECK_IN(tdb_node, "RTM", __FILE__);
    RTM_DONT_TOUCH dt;
    dt.m_tdb_node_id = tdb_node->get_id();
    dt.mutable_req_1() = RTM_DONT_TOUCH::REQ(edge, requirement, m_slot_mgr);
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_1);
    add_dont_touch(dt);
}

// Form for dual-graph nodes. It needs no timing mode and no backing timing node, because the node
// id is the key.
void RTM_DONT_TOUCH_MGR::add_multi_reqs_comb_1(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom, RNL_EDGE_P edge,
                                               int requirement)
{
    RTM_DONT_TOUCH dt;
    dt.m_rdg_node_id = rdg_node_id;
    dt.m_atom = atom;
    dt.mutable_req_1() = RTM_DONT_TOUCH::REQ(edge, requirement, m_slot_mgr);
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_1);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_multi_reqs_comb_2(RNL_NODE_P node, RNL_EDGE_P edge1, int requirement1, RNL_EDGE_P edge2,
                                               int requirement2)
{
    if (!node.is_present()) return;
    RTM_DONT_TOUCH dt;
    dt.mutable_req_1() = RTM_DONT_TOUCH::REQ(edge1, requirement1, m_slot_mgr);
    dt.mutable_req_2() = RTM_DONT_TOUCH::REQ(edge2, requirement2, m_slot_mgr);
    const TDB_NODE* tdb_node = l_key_tdb_node(node, m_rnl_netlist);
    MSG_CHECK_IN(tdb_node, "RTM", __FILE__);
    dt.m_tdb_node_id = tdb_node->get_id();
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_2);
    l_order_reqs(dt);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_multi_reqs_comb_2(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom, RNL_EDGE_P edge1,
                                               int requirement1, RNL_EDGE_P edge2, int requirement2)
{
    RTM_DONT_TOUCH dt;
    dt.m_rdg_node_id = rdg_node_id;
    dt.m_atom = atom;
    dt.mutable_req_1() = RTM_DONT_TOUCH::REQ(edge1, requirement1, m_slot_mgr);
    dt.mutable_req_2() = RTM_DONT_TOUCH::REQ(edge2, requirement2, m_slot_mgr);
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_2);
    l_order_reqs(dt);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_cross_clk_transfer_reg(int drix_slot_id, unsigned int ct, bool found_in_fanout)
{
    RTM_DONT_TOUCH dt;
    dt.m_drix_slot_id = drix_slot_id;
    // Stored signed; get_string casts it back to unsigned before it uses the id. found_in_fanout
    // only chooses between "fanout" and "fanin" in the printed text.
    dt.mutable_cross_clk_info().m_cross_ct_id = static_cast<int32_t>(ct);
    dt.mutable_cross_clk_info().m_is_fanout = found_in_fanout;
    dt.add_type(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_REG);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_cross_clk_transfer_comb(RNL_NODE_P node, unsigned int ct, bool found_in_fanout)
{
    if (!node.is_present()) return;
    const TDB_NODE* tdb_node = l_key_tdb_node(node, m_rnl_netlist);
    MSG_CHECK_IN(tdb_node, "RTM", __FILE__);
    RTM_DONT_TOUCH dt;
    dt.m_tdb_node_id = tdb_node->get_id();
    dt.mutable_cross_clk_info().m_cross_ct_id = static_cast<int32_t>(ct);
    dt.mutable_cross_clk_info().m_is_fanout = found_in_fanout;
    dt.add_type(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_cross_clk_transfer_comb(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom,
                                                     unsigned int ct, bool found_in_fanout)
{
    RTM_DONT_TOUCH dt;
    dt.m_rdg_node_id = rdg_node_id;
    dt.m_atom = atom;
    dt.mutable_cross_clk_info().m_cross_ct_id = static_cast<int32_t>(ct);
    dt.mutable_cross_clk_info().m_is_fanout = found_in_fanout;
    dt.add_type(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_multi_clk_transfers_reg(int drix_slot_id, KTL_SMALL_VECTOR<unsigned int>& cts)
{
    RTM_DONT_TOUCH dt;
    dt.m_drix_slot_id = drix_slot_id;
    dt.mutable_multi_ct_list() = cts;
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_REG);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_multi_clk_transfers_comb(RNL_NODE_P node, KTL_SMALL_VECTOR<unsigned int>& cts)
{
    if (!node.is_present()) return;
    const TDB_NODE* tdb_node = l_key_tdb_node(node, m_rnl_netlist);
    // Unlike in the other combinational setters, a node without a host timing node is passed over
    // here without a report.
    if (tdb_node == nullptr) return;
    RTM_DONT_TOUCH dt;
    dt.m_tdb_node_id = tdb_node->get_id();
    dt.mutable_multi_ct_list() = cts;
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB);
    add_dont_touch(dt);
}

void RTM_DONT_TOUCH_MGR::add_multi_clk_transfers_comb(unsigned int rdg_node_id, const CDB_ATOM_NODE* atom,
                                                      KTL_SMALL_VECTOR<unsigned int>& cts)
{
    RTM_DONT_TOUCH dt;
    dt.m_rdg_node_id = rdg_node_id;
    dt.m_atom = atom;
    dt.mutable_multi_ct_list() = cts;
    dt.add_type(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB);
    add_dont_touch(dt);
}

bool RTM_DONT_TOUCH_MGR::dont_touch_exists(const RTM_DRIX_SLOT& slot) const { return dont_touch_exists(slot.get_id()); }

// The argument's signedness picks the map: an int is a slot id, an unsigned int a dual-graph node
// id. get_dont_touch(7) and get_dont_touch(7u) therefore look up unrelated things, and a stray
// conversion compiles without complaint. The result points at the stored record, so changes made
// through it are changes to the store; null means no record.
RTM_DONT_TOUCH* RTM_DONT_TOUCH_MGR::get_dont_touch(int slot_id)
{
    auto it = m_slot_dont_touches.find(slot_id);
    return it == m_slot_dont_touches.end() ? nullptr : &it->second;
}

const RTM_DONT_TOUCH* RTM_DONT_TOUCH_MGR::get_dont_touch(int slot_id) const
{
    auto it = m_slot_dont_touches.find(slot_id);
    return it == m_slot_dont_touches.end() ? nullptr : &it->second;
}

RTM_DONT_TOUCH* RTM_DONT_TOUCH_MGR::get_dont_touch(unsigned int rdg_node_id)
{
    auto it = m_rdg_node_dont_touches.find(rdg_node_id);
    return it == m_rdg_node_dont_touches.end() ? nullptr : &it->second;
}

const RTM_DONT_TOUCH* RTM_DONT_TOUCH_MGR::get_dont_touch(unsigned int rdg_node_id) const
{
    auto it = m_rdg_node_dont_touches.find(rdg_node_id);
    return it == m_rdg_node_dont_touches.end() ? nullptr : &it->second;
}

RTM_DONT_TOUCH* RTM_DONT_TOUCH_MGR::get_dont_touch(const RTM_DRIX_SLOT& slot) { return get_dont_touch(slot.get_id()); }

// Gives the caller a record of its own instead of a pointer into the map. When nothing is stored,
// out keeps its old contents, so test the return value first.
bool RTM_DONT_TOUCH_MGR::find_dont_touch(int slot_id, RTM_DONT_TOUCH& out) const
{
    const RTM_DONT_TOUCH* dt = get_dont_touch(slot_id);
    if (dt == nullptr) return false;
    out = *dt;
    return true;
}

bool RTM_DONT_TOUCH_MGR::find_dont_touch(unsigned int rdg_node_id, RTM_DONT_TOUCH& out) const
{
    const RTM_DONT_TOUCH* dt = get_dont_touch(rdg_node_id);
    if (dt == nullptr) return false;
    out = *dt;
    return true;
}

// Having a record is not enough: it must also be effective. Code that wants to know about any
// stored record has to use the lookup instead.
bool RTM_DONT_TOUCH_MGR::is_dont_touch(int slot_id) const
{
    const RTM_DONT_TOUCH* dt = get_dont_touch(slot_id);
    return dt != nullptr && dt->is_effective();
}

bool RTM_DONT_TOUCH_MGR::is_dont_touch(unsigned int rdg_node_id) const
{
    const RTM_DONT_TOUCH* dt = get_dont_touch(rdg_node_id);
    return dt != nullptr && dt->is_effective();
}

bool RTM_DONT_TOUCH_MGR::is_dont_touch(const RTM_DRIX_SLOT& slot) const { return is_dont_touch(slot.get_id()); }

bool RTM_DONT_TOUCH_MGR::dont_touch_exists_tdb_comb_node(int tdb_node_id) const
{
    // Outside the timing modes a query is a caller's mistake, not merely an empty answer, as
    // add_dont_touch keeps such records out of this map.
    MSG_CHECK_IN(m_racad_mode || m_depop_mode, "RTM", __FILE__);
    return m_tdb_node_dont_touches.exists(tdb_node_id);
}

const RTM_DONT_TOUCH* RTM_DONT_TOUCH_MGR::get_dont_touch_tdb_comb_node(int tdb_node_id) const
{
    MSG_CHECK_IN(m_racad_mode || m_depop_mode, "RTM", __FILE__);
    auto it = m_tdb_node_dont_touches.find(tdb_node_id);
    return it == m_tdb_node_dont_touches.end() ? nullptr : &it->second;
}

bool RTM_DONT_TOUCH_MGR::is_dont_touch_tdb_comb_node(const TDB_NODE* node) const
{
    MSG_CHECK_IN(m_racad_mode || m_depop_mode, "RTM", __FILE__);
    const RTM_DONT_TOUCH* dt = get_dont_touch_tdb_comb_node(node->get_id());
    return dt != nullptr && dt->is_effective();
}

// Sends a node to the map that can hold it: keeper sites to the slot map in every mode, other
// nodes to the timing-node map. Outside the timing modes a non-keeper node always gives false,
// even if its dual-graph node has a record.
bool RTM_DONT_TOUCH_MGR::is_node_dont_touch(RNL_NODE_P node) const
{
    if (m_slot_mgr.is_node_keeper_site(node)) return is_dont_touch(m_slot_mgr.get_id_from_keeper_site(node));
    if (!m_racad_mode && !m_depop_mode) return false;
    const TDB_NODE* tdb_node = nullptr;
    // The view decides how the host node is reached. In a retiming view a node without a backing
    // host node leaves the pointer null and fails the check below.
    if (m_rnl_netlist->is_rtm_based())
        tdb_node = node.is_tdb_backed() ? node.get_rtm_node()->get_tdb_node() : nullptr;
    else
        tdb_node = node.get_tdb_node();
    MSG_CHECK_IN(tdb_node != nullptr, "RTM", __FILE__);
    return is_dont_touch_tdb_comb_node(tdb_node);
}

// Replaces the contents of out with the effective slots in ascending order. Sorting makes the
// result independent of the order in which the map is walked.
void RTM_DONT_TOUCH_MGR::get_dont_touch_drix_slots(std::vector<int>& out) const
{
    out.clear();
    for (const auto& entry : m_slot_dont_touches)
        if (entry.second.is_effective()) out.push_back(entry.first);
    tbb::parallel_sort(out.begin(), out.end());
}

void RTM_DONT_TOUCH_MGR::get_dont_touch_rdg_node_ids(std::vector<unsigned int>& out) const
{
    out.clear();
    for (const auto& entry : m_rdg_node_dont_touches)
        if (entry.second.is_effective()) out.push_back(entry.first);
    tbb::parallel_sort(out.begin(), out.end());
}

template <>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_node_edges<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node,
                                                                           const RNL_NETLIST* netlist) const
{
    // Fan-outs are tried first and the first hit ends the search. A node with no edges on either
    // side gives false.
    const RNL_EDGE_RANGE fanouts = node.fanouts(netlist);
    for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it)
        if (is_dont_touch_edge(*it)) return true;
    // Synchronous fan-ins of a register or latch, every fan-in otherwise.
    const RNL_EDGE_RANGE fanins = node.synch_edges(netlist);
    for (RNL_EDGE_ITER it = fanins.first; it != fanins.second; ++it)
        if (is_dont_touch_edge(*it)) return true;
    return false;
}

template <>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_node_edges<const TDB_NODE*, TDB_NETLIST>(const TDB_NODE* node,
                                                                                const TDB_NETLIST* netlist) const
{
    // Wraps the host netlist in a temporary view so that the edge rules exist once, in the
    // specialisation above. The view lives on the stack and is needed only for this call.
    const RNL_NETLIST view(netlist, nullptr);
    return is_dont_touch_node_edges<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P(node), &view);
}

template <>
bool RTM_DONT_TOUCH_MGR::is_dont_touch_node_edges<const RTM_NODE*, RTM_NETLIST>(const RTM_NODE* node,
                                                                                const RTM_NETLIST* netlist) const
{
    // The retiming netlist given by the caller is paired with the manager's own host netlist, or
    // with none if the manager has no view.
    const RNL_NETLIST view(m_rnl_netlist != nullptr ? m_rnl_netlist->get_tdb_netlist() : nullptr, netlist);
    return is_dont_touch_node_edges<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P(node), &view);
}

void RTM_DONT_TOUCH_MGR::dump(TDB_NETLIST* tdb_netlist, RTM_DOMAIN_MGR* domain_mgr) const
{
    RTM_DBG::msg("DON'T TOUCH LIST:");
    RTM_DBG::msg("  drix_slot_dont_touch:");
    for (const auto& entry : m_slot_dont_touches)
        RTM_DBG::msg("    %s", entry.second.get_string(m_slot_mgr, tdb_netlist, domain_mgr, false).c_str());
    RTM_DBG::msg("  rdg_node_dont_touch:");
    for (const auto& entry : m_rdg_node_dont_touches)
        RTM_DBG::msg("    %s", entry.second.get_string(m_slot_mgr, tdb_netlist, domain_mgr, false).c_str());
    if (m_racad_mode) {
        RTM_DBG::msg("  tdb_node_dont_touch:");
        for (const auto& entry : m_tdb_node_dont_touches)
            RTM_DBG::msg("    %s", entry.second.get_string(m_slot_mgr, tdb_netlist, domain_mgr, true).c_str());
    }
}

// ---------------------------------------------------------------------------
// Shared by the rule files
// ---------------------------------------------------------------------------

void rtm_dt_add_type_strict(RTM_DONT_TOUCH& dt, RTM_DONT_TOUCH::TYPE type)
{
    // Kept in a variable so that add_type runs whatever RTM_ASSERT expands to. A refusal, such as
    // a second requirement reason, counts as an error here, whereas merge accepts it quietly.
    const bool type_added = dt.add_type(type);
    RTM_ASSERT(type_added);
}

// Judges by the node itself and not by the netlist view, as l_key_tdb_node does. Null covers both
// an absent node and a retiming node without a host node.
const TDB_NODE* rtm_dt_tdb_node_of(RNL_NODE_P node)
{
    if (!node.is_present()) return nullptr;
    if (!node.is_rtm()) return node.get_tdb_node();
    return node.is_tdb_backed() ? node.get_rtm_node()->get_tdb_node() : nullptr;
}

// ---------------------------------------------------------------------------
// Skyhop reasons, combined reasons, timing-node copy-out and the trait
// ---------------------------------------------------------------------------

bool RTM_DONT_TOUCH::test_non_shc_type(TYPE type) const
{
    // The shift binds tighter than the mask, so this moves the bit of the asked type down to
    // position 0 and tests it. With a mask of 8, type 3 gives 1 and type 2 gives 0. The reason
    // must also be set on this record.
    return m_types.test(type) && (RTM_SHC::s_non_shc_dt_reasons >> static_cast<int>(type) & 1u) != 0;
}

uint64_t RTM_DONT_TOUCH::get_non_shc_types() const { return m_types.to_ullong() & RTM_SHC::s_non_shc_dt_reasons; }

bool RTM_DONT_TOUCH_MGR::find_dont_touch_tdb_comb_node(int tdb_node_id, RTM_DONT_TOUCH& out) const
{
    const RTM_DONT_TOUCH* dt = get_dont_touch_tdb_comb_node(tdb_node_id);
    if (dt == nullptr) return false;
    out = *dt;
    return true;
}

// Collects every effective reason around one end of a constraint edge: the node's own record and
// the slot records of all its incoming and outgoing edges. If the node has mask 2 and one slot has
// mask 16, the result is 18. unfixable becomes true once a single record has an effective reason
// that the user asked to preserve.
uint64_t RTM_DONT_TOUCH_MGR::get_combined_dt_reasons(const RBF_EDGE* edge, bool& unfixable,
                                                     const RTM_DUAL_GRAPH* dual_graph) const
{
    unfixable = false;
    uint64_t combined = 0;
    RTM_ASSERT(edge != nullptr && dual_graph != nullptr);
    const RDG_NODE_ID host_node_id = dual_graph->get_host_node_id();
    // One end may be the host node, which is no real location; the other end is used then. If
    // neither end is the host, the source is taken.
    const RDG_NODE_ID rdg_node_id =
        edge->get_src_node_id() != host_node_id ? edge->get_src_node_id() : edge->get_dst_node_id();
    RTM_ASSERT(rdg_node_id != host_node_id);
    auto add = [&](const RTM_DONT_TOUCH* dt) {
        if (dt == nullptr) return;
        const uint64_t reasons = dt->get_effective_types();
        // Only effective reasons are merged, and the preserve test uses that same set, so a
        // preserved reason that is not effective does not make the edge unfixable.
        combined |= reasons;
        if ((reasons & dt->m_user_preserved_types) != 0) unfixable = true;
    };
    // The cast selects the dual-graph overload. The edge loop below passes a slot id and reaches
    // the slot map.
    add(get_dont_touch(static_cast<unsigned int>(rdg_node_id)));
    if (!(rdg_node_id < static_cast<RDG_NODE_ID>(dual_graph->get_num_nodes())))
        MSG_INTERNAL_ERROR::report("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", "RTM", __FILE__, __LINE__);
    const RDG_NODE& node = dual_graph->get_node(rdg_node_id);
    auto add_edges = [&](unsigned int begin, unsigned int end) {
        for (unsigned int k = begin; k < end; ++k) {
            // The begin and end values are positions in the combined edge list, not edge ids, and
            // end is exclusive. Each has to be translated before the edge can be read.
            const unsigned int edge_id = dual_graph->get_combined_edge_from_offset(k);
            if (!dual_graph->is_valid_edge_id(edge_id))
                MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
            add(get_dont_touch(dual_graph->get_edge(edge_id).get_drix_slot_id()));
        }
    };
    add_edges(node.in_begin(), node.in_end());
    add_edges(node.out_begin(), node.out_end());
    return combined;
}

// Writes the slot reasons onto atoms in two passes, first resetting the trait and then setting it.
// Dual-graph-node and timing-node records are not exported.
void RTM_DONT_TOUCH_MGR::log_dont_touch_info_to_trait(CDB_ATOM_NETLIST* atom_netlist) const
{
    const bool verbose = ::cfg_is_on("fitter_log_criticality_verbose", false);
    const DTRAIT::DETAIL::DEFINITION def = CUT_DA_UTIL::get_rtm_dont_touch_trait_def();
    RTM_ASSERT(def.is_valid());
    DTRAIT::TRAIT_TABLE& table = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    // Outside category 7 the host refuses to change read-only atoms: leave
    // them alone instead of ending the run.
    const bool any_atom = def->name.get_category() == 7;
    auto writable = [&](const CDB_ATOM_NODE* atom) {
        if (any_atom || atom->is_modifiable()) return true;
        if (l_verbose())
            RTM_DBG::msg("Skipping read-only atom %s for the dont_touch trait", atom->get_string_hpath().c_str());
        return false;
    };
    // Clears the atoms first, so an atom whose slot no longer has a reason does not keep a value
    // from an earlier call. With a null netlist this pass is skipped and values are only added or
    // overwritten.
    if (atom_netlist != nullptr)
        for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
            if (writable(atom)) table.reset_value(def, atom);
    for (const auto& entry : m_slot_dont_touches) {
        const RTM_DONT_TOUCH& dt = entry.second;
        if (dt.m_types.none()) continue;
        const CDB_ATOM_NODE* atom = m_slot_mgr.get_slot_from_slot_id(entry.first).get_atom_node(m_slot_mgr);
        if (atom == nullptr || !writable(atom)) continue;
        // The full reason word is written, not the effective part that get_combined_dt_reasons
        // uses. Bit positions are the type numbers, so types 2 and 5 together give 4 + 32 = 36.
        const unsigned long long code = dt.m_types.to_ullong();
        table.set_value(def, atom, static_cast<long long>(code));
        if (verbose)
            RTM_DBG::msg("Tag atom %s with DT: %s, code=%llu", atom->get_string_hpath().c_str(),
                         dt.get_reason_string().c_str(), code);
    }
}
