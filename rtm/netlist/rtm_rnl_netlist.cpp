/*
 * Gives callers one set of node and edge handles over two kinds of timing graph, the host's and
 * the retiming netlist's. A handle's word holds a pointer plus a tag bit for the retiming kind,
 * and the accessors branch on that kind before reading the object. Walks start at the head edge id
 * of a node's list, and the iterator carries the netlist, the id, a type filter and the kind,
 * handing each step to the native iterator. The view resolves ids, atoms, delays and routing gids
 * in the matching netlist, and translates host edges into its own kind. Most accessors need a
 * present handle, so callers test for that first.
 */
#include "rtm/netlist/rtm_rnl_netlist.h"

#include <cstdio>

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

// The host increment runs on a copy of the first four fields, so the layouts
// must agree.
static_assert(offsetof(RNL_EDGE_ITER, m_netlist) == offsetof(TDB_EDGE_ITER, m_netlist), "iterator layout");
static_assert(offsetof(RNL_EDGE_ITER, m_edge_id) == offsetof(TDB_EDGE_ITER, m_edge_id), "iterator layout");
static_assert(offsetof(RNL_EDGE_ITER, m_type_filter) == offsetof(TDB_EDGE_ITER, m_type_filter), "iterator layout");
static_assert(offsetof(RNL_EDGE_ITER, m_fanin) == offsetof(TDB_EDGE_ITER, m_fanin), "iterator layout");

namespace {

// Cleared from a handle's word to get the retiming pointer back, for example 0x1001 becomes
// 0x1000. This works only while the objects are aligned to at least two bytes, so that no address
// uses the bit itself.
constexpr std::uintptr_t l_tag = 1u;
constexpr unsigned int l_reg_or_latch = TDB_NODE_FLAG_REG | TDB_NODE_FLAG_LATCH;

// The line comes in as an argument because __LINE__ used in here would name this helper instead of
// the check that failed.
[[noreturn]] void l_internal_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// Both arms are void, which makes the check a plain expression usable as a statement. The
// condition is evaluated once, and its source text becomes the report.
#define RNL_CHECK(expr) ((expr) ? static_cast<void>(0) : l_internal_error(#expr, __LINE__))

const TDB_NETLIST* l_tdb(const void* p) { return static_cast<const TDB_NETLIST*>(p); }

const RTM_NETLIST* l_rtm(const void* p) { return static_cast<const RTM_NETLIST*>(p); }

// The netlist a handle of the kind walks in.
const void* l_walk_netlist(bool is_rtm, const RNL_NETLIST* rnl)
{
    // Returned untyped because the iterator has a single netlist field for both kinds; its kind
    // flag decides which cast is valid later.
    return is_rtm ? static_cast<const void*>(rnl->get_rtm_netlist()) : static_cast<const void*>(rnl->get_tdb_netlist());
}

// Host node by id: null for -1, an id out of range, a missing page or a
// deleted slot.
const TDB_NODE* l_host_node(const TDB_NETLIST* tdb, int id)
{
    // Edge ends arrive here unfiltered, so the range test has to come before the lookup: with 5
    // nodes, ids 0 to 4 go on to get_node, while -1 and 5 give null.
    if (tdb == nullptr || id < 0 || id >= tdb->get_node_count()) return nullptr;
    return tdb->get_node(id);
}

// The host node a present retiming handle stands for (host-backed only).
const TDB_NODE* l_backing_node(const RTM_NODE* n) { return n->is_tdb_backed() ? n->get_tdb_node() : nullptr; }

std::string l_id_text(int id)
{
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 is enough.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", id);
    return buf;
}

// The first fan-in edge of a walk on `node`: for a register or latch the
// first edge of `type`, else the first edge of the list with filter 3.
RNL_EDGE_ITER l_begin_fanin_walk(RNL_NODE_P node, const RNL_NETLIST* rnl, TDB_EDGE_FANIN_TYPE type)
{
    const bool rtm = node.is_rtm();
    const void* netlist = l_walk_netlist(rtm, rnl);
    const bool reg_or_latch = node.is_reg_or_latch();
    // The requested type matters for registers and latches only. On any other node the filter is
    // dropped, so the synchronous walk and the plain fan-in walk visit the same edges.
    const TDB_EDGE_FANIN_TYPE filter = reg_or_latch ? type : TDB_EDGE_FANIN_TYPE_ANY;
    int id;
    if (rtm) {
        const RTM_NODE* n = node.get_rtm_node();
        id = n->fanin_edges().head();
        // The head of the list may be of another type. The id is moved to the first match here,
        // because the iterator yields its starting edge as it stands and applies the filter only
        // when it steps.
        if (reg_or_latch) RTM_EDGE_ITER::find_first_fanin_edge_of_type(l_rtm(netlist), id, filter);
    } else {
        id = node.get_tdb_node()->fanin_edges().head();
        if (reg_or_latch) TDB_EDGE_FANIN_ITER::find_first_fanin_edge_of_type(l_tdb(netlist), id, filter);
    }
    return RNL_EDGE_ITER(netlist, id, filter, true, rtm);
}

}  // namespace

// ---------------------------------------------------------------------------
// Iterator
// ---------------------------------------------------------------------------

RNL_EDGE_P RNL_EDGE_ITER::operator*() const
{
    // End positions carry id -1 and no netlist, so both are tested before the lookup. The cast on
    // the null selects the retiming constructor of the handle.
    if (m_is_rtm != 0) {
        if (m_edge_id == -1 || m_netlist == nullptr) return RNL_EDGE_P(static_cast<const RTM_EDGE*>(nullptr));
        return RNL_EDGE_P(static_cast<const RTM_EDGE*>(l_rtm(m_netlist)->find_edge(m_edge_id)));
    }
    const TDB_NETLIST* tdb = l_tdb(m_netlist);
    // An end or out-of-range position gives an empty handle instead of reaching the host's edge
    // store.
    if (m_edge_id < 0 || tdb == nullptr || m_edge_id >= tdb->get_edge_count()) return RNL_EDGE_P();
    return RNL_EDGE_P(static_cast<const TDB_EDGE*>(tdb->get_edge(m_edge_id)));
}

RNL_EDGE_ITER& RNL_EDGE_ITER::operator++()
{
    if (m_is_rtm == 0) {
        // Stepping is left to the host iterator, built from this one's fields. Only the edge id is
        // copied back, since netlist, filter and direction stay fixed during a walk.
        TDB_EDGE_ITER host(l_tdb(m_netlist), m_edge_id, m_type_filter, m_fanin != 0);
        ++host;
        m_edge_id = host.m_edge_id;
        return *this;
    }
    // Stepping past the end stays at the end, and the null netlist of an end iterator is never
    // handed on.
    if (m_edge_id == -1) return *this;
    RTM_EDGE_ITER it(l_rtm(m_netlist), m_edge_id, m_type_filter, m_fanin != 0);
    ++it;
    m_edge_id = it.m_edge_id;
    return *this;
}

// ---------------------------------------------------------------------------
// Node handle
// ---------------------------------------------------------------------------

const RTM_NODE* RNL_NODE_P::get_rtm_node() const
{
    // Checked before the cast, since a host node's address would otherwise be read as a retiming
    // node.
    RNL_CHECK(is_rtm());
    return reinterpret_cast<const RTM_NODE*>(m_word & ~l_tag);
}

// Needs a present handle, as do the flag and name accessors below: neither branch tests for null.
int RNL_NODE_P::get_debug_id() const { return is_rtm() ? get_rtm_node()->get_id() : get_tdb_node()->get_id(); }

unsigned int RNL_NODE_P::get_flags() const
{
    return is_rtm() ? get_rtm_node()->get_flags() : get_tdb_node()->get_flags();
}

// A host handle is its own backing node and answers true without being dereferenced; a retiming
// node has to be asked.
bool RNL_NODE_P::is_tdb_backed() const { return !is_rtm() || get_rtm_node()->is_tdb_backed(); }

void RNL_NODE_P::get_string_name(const RNL_NETLIST* rnl, std::string& out) const
{
    if (is_rtm()) {
        get_rtm_node()->get_string_name(rnl->get_rtm_netlist(), out);
        return;
    }
    get_tdb_node()->get_string_name(rnl->get_tdb_netlist(), out, 0);
}

std::string RNL_NODE_P::get_string_name(const RNL_NETLIST* rnl) const
{
    std::string out;
    get_string_name(rnl, out);
    return out;
}

const CDB_ATOM_OTERM* RNL_NODE_P::get_oterm() const
{
    // The term is read from the host node, so a retiming node is first resolved to the one behind
    // it. A retiming node without host backing gives null, the same answer as a host node that has
    // no output term.
    const TDB_NODE* t = is_rtm() ? l_backing_node(get_rtm_node()) : get_tdb_node();
    return t == nullptr ? nullptr : t->get_oterm();
}

const CDB_ATOM_ITERM* RNL_NODE_P::get_iterm() const
{
    const TDB_NODE* t = is_rtm() ? l_backing_node(get_rtm_node()) : get_tdb_node();
    return t == nullptr ? nullptr : t->get_iterm();
}

RNL_EDGE_RANGE RNL_NODE_P::fanouts(const RNL_NETLIST* rnl) const
{
    const bool rtm = is_rtm();
    const int head = rtm ? get_rtm_node()->fanout_edges().head() : get_tdb_node()->fanout_edges().head();
    // No search for a first match is needed, because the filter accepts any type and the head is
    // already the first edge. The end is marked by id -1 and has no netlist.
    return {RNL_EDGE_ITER(l_walk_netlist(rtm, rnl), head, TDB_EDGE_FANIN_TYPE_ANY, false, rtm),
            RNL_EDGE_ITER(nullptr, -1, TDB_EDGE_FANIN_TYPE_ANY, false, rtm)};
}

RNL_EDGE_ITER RNL_NODE_P::begin_synch_edges(const RNL_NETLIST* rnl) const
{
    return l_begin_fanin_walk(*this, rnl, TDB_EDGE_FANIN_TYPE_SYNCH);
}

RNL_EDGE_RANGE RNL_NODE_P::synch_edges(const RNL_NETLIST* rnl) const
{
    // The end differs from the start in netlist, filter and direction as well; id -1 is what marks
    // it.
    return {begin_synch_edges(rnl), RNL_EDGE_ITER(nullptr, -1, TDB_EDGE_FANIN_TYPE_ANY, false, is_rtm())};
}

RNL_EDGE_ITER RNL_NODE_P::begin_fanin(const RNL_NETLIST* rnl) const
{
    // For a register or latch this leaves out the synchronous edges, which begin_synch_edges
    // walks. For other nodes it covers the whole fan-in.
    return l_begin_fanin_walk(*this, rnl, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
}

int RNL_NODE_P::deprecated_synch_edges_size(const RNL_NETLIST* rnl) const
{
    if (is_rtm()) return get_rtm_node()->deprecated_synch_edges_size(rnl->get_rtm_netlist());
    // The host side counts by walking, so the cost grows with the fan-in. A combinational host
    // node with three fan-in edges returns 3, because its walk is unfiltered.
    int n = 0;
    for (RNL_EDGE_ITER it = begin_synch_edges(rnl); it.m_edge_id != -1; ++it) ++n;
    return n;
}

int RNL_NODE_P::fanout_edges_size(const RNL_NETLIST* rnl) const
{
    if (is_rtm()) return get_rtm_node()->fanout_edges_size(rnl->get_rtm_netlist());
    return get_tdb_node()->fanout_edges_size();
}

// ---------------------------------------------------------------------------
// Edge handle
// ---------------------------------------------------------------------------

const RTM_EDGE* RNL_EDGE_P::get_rtm_edge() const
{
    RNL_CHECK(is_rtm());
    return reinterpret_cast<const RTM_EDGE*>(m_word & ~l_tag);
}

const TDB_EDGE* RNL_EDGE_P::get_tdb_edge(const RNL_NETLIST* rnl) const
{
    // The view's kind decides here, not the handle's. In a host view the handle is unwrapped as it
    // is, null included; in a retiming view the host edge is looked up through the host netlist
    // which the retiming netlist itself refers to.
    if (!rnl->is_rtm_based()) return get_tdb_edge();
    if (!is_present()) return nullptr;
    return get_rtm_edge()->get_tdb_edge(rnl->get_rtm_netlist()->get_tdb_netlist());
}

int RNL_EDGE_P::get_debug_id() const { return is_rtm() ? get_rtm_edge()->get_id() : get_tdb_edge()->get_id(); }

unsigned int RNL_EDGE_P::get_flags() const
{
    return is_rtm() ? get_rtm_edge()->get_flags() : get_tdb_edge()->get_flags();
}

int RNL_EDGE_P::get_src_id() const { return is_rtm() ? get_rtm_edge()->get_src_id() : get_tdb_edge()->get_src_id(); }

int RNL_EDGE_P::get_dst_id() const { return is_rtm() ? get_rtm_edge()->get_dst_id() : get_tdb_edge()->get_dst_id(); }

RNL_NODE_P RNL_EDGE_P::get_src_node(const RNL_NETLIST* rnl) const
{
    const int id = get_src_id();
    if (is_rtm()) {
        // A missing end is caught here for the retiming kind only; in the host branch l_host_node
        // turns -1 into null.
        if (id == -1) return RNL_NODE_P(static_cast<const RTM_NODE*>(nullptr));
        return RNL_NODE_P(static_cast<const RTM_NODE*>(rnl->get_rtm_netlist()->find_node(id)));
    }
    return RNL_NODE_P(l_host_node(rnl->get_tdb_netlist(), id));
}

RNL_NODE_P RNL_EDGE_P::get_dst_node(const RNL_NETLIST* rnl) const
{
    const int id = get_dst_id();
    if (is_rtm()) {
        if (id == -1) return RNL_NODE_P(static_cast<const RTM_NODE*>(nullptr));
        return RNL_NODE_P(static_cast<const RTM_NODE*>(rnl->get_rtm_netlist()->find_node(id)));
    }
    return RNL_NODE_P(l_host_node(rnl->get_tdb_netlist(), id));
}

const CDB_ATOM_ITERM* RNL_EDGE_P::get_src_iterm(const RNL_NETLIST* rnl) const
{
    const RNL_NODE_P src = get_src_node(rnl);
    // get_iterm dereferences the node, so an edge without a resolvable source has to stop here.
    if (!src.is_present()) return nullptr;
    return src.get_iterm();
}

// ---------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------

RNL_NODE_P RNL_NETLIST::find_node(int id) const
{
    // The retiming netlist takes precedence when the view holds both, so the id is read in its
    // numbering, not the host's.
    if (m_rtm_netlist != nullptr) return RNL_NODE_P(static_cast<const RTM_NODE*>(m_rtm_netlist->find_node(id)));
    return RNL_NODE_P(l_host_node(m_tdb_netlist, id));
}

const CDB_ATOM_NODE* RNL_NETLIST::get_atom_from_node(RNL_NODE_P node) const
{
    if (!node.is_present()) return nullptr;
    if (!node.is_rtm()) return tdb_get_atom_from_node(m_tdb_netlist, node.get_tdb_node());
    const RTM_NODE* n = node.get_rtm_node();
    // A host-backed node gets its atom from the host side, through the view's host netlist or,
    // when that is null, through the one behind the retiming netlist. In that second case the view
    // must hold a retiming netlist.
    if (const TDB_NODE* t = l_backing_node(n))
        return tdb_get_atom_from_node(m_tdb_netlist != nullptr ? m_tdb_netlist : m_rtm_netlist->get_tdb_netlist(), t);
    // With no host node behind it, the node can name its atom only with the help of the retiming
    // netlist.
    return m_rtm_netlist == nullptr ? nullptr : n->get_atom(m_rtm_netlist);
}

bool RNL_NETLIST::not_only_in_default_domain(RNL_NODE_P node) const
{
    if (node.is_rtm()) return (node.get_rtm_node()->get_flags() & RTM_NODE::FLAG_NOT_ONLY_IN_DEFAULT_DOMAIN) != 0;
    // The host query asks the opposite question, so it is negated to agree with the retiming flag.
    return !is_node_only_in_default_subdomain(node.get_tdb_node(), false);
}

int RNL_NETLIST::get_edge_delay(RNL_EDGE_P edge, TDB_MAXMIN maxmin, TDB_DELAY_EDGE delay_edge) const
{
    if (edge.is_rtm()) return edge.get_rtm_edge()->get_delay(maxmin, delay_edge, 0, m_rtm_netlist);
    // Host delays depend on a corner: the view's host netlist supplies its current one, and
    // without that netlist the timing analyser's current corner is used.
    const TDB_CORNER* corner =
        m_tdb_netlist != nullptr ? m_tdb_netlist->get_current_internal_corner() : sta_get_current_tdb_corner();
    return edge.get_tdb_edge()->get_delay(maxmin, delay_edge, corner);
}

unsigned int RNL_NETLIST::get_re_gid_for_node(RNL_NODE_P node) const
{
    // The branches below go by the view's netlist, not by the handle, so the two kinds must agree
    // before either pointer is unwrapped.
    RNL_CHECK(node.is_rtm() == is_rtm_based());
    if (m_rtm_netlist != nullptr) return m_rtm_netlist->get_re_gid_for_node(node.get_rtm_node());
    RTM_ASSERT(m_tdb_netlist != nullptr);
    return m_tdb_netlist->get_re_gid_for_node(node.get_tdb_node());
}

void RNL_NETLIST::check_type(const TDB_NODE* node) const
{
    if (!is_rtm_based()) return;
    // Preset so that a null node still gives a readable message.
    std::string name = "<null>";
    if (node != nullptr) node->get_string_name(m_tdb_netlist, name, 0);
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "TDB node %s for RTM-based RNL netlist", name.c_str());
}

void RNL_NETLIST::check_type(const RTM_NODE* node) const
{
    if (is_rtm_based()) return;
    // No retiming netlist to name it through: host-backed nodes answer with
    // their host node's name, others with their id.
    std::string name = "<null>";
    if (node != nullptr) {
        // An unbacked node with id 42 is reported as "rtm_node:42".
        if (const TDB_NODE* t = l_backing_node(node))
            t->get_string_name(m_tdb_netlist, name, 0);
        else
            name = "rtm_node:" + l_id_text(node->get_id());
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "RTM node %s for TDB-based RNL netlist", name.c_str());
}

void RNL_NETLIST::check_type(const RTM_EDGE* edge) const
{
    if (is_rtm_based()) return;
    // Without a retiming netlist the ends cannot be resolved.
    const std::string text = edge == nullptr ? "<null>" : l_id_text(edge->get_id()) + ": <null> => <null>";
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "RTM edge %s for TDB-based RNL netlist", text.c_str());
}

void RNL_NETLIST::check_type(const TDB_EDGE* edge) const
{
    if (!is_rtm_based()) return;
    const std::string text = edge_string_name<const TDB_EDGE*, TDB_NETLIST>(edge, m_tdb_netlist);
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "TDB edge %s for RTM-based RNL netlist", text.c_str());
}

RNL_EDGE_P RNL_NETLIST::get_check_edge(const TDB_EDGE* tdb_edge) const
{
    if (m_rtm_netlist == nullptr) return RNL_EDGE_P(tdb_edge);
    const RTM_EDGE* const rtm_null = nullptr;
    // Without expansion of routing elements only the direct mirror is looked up, and a null host
    // edge is an internal error. With expansion, null maps to a null handle and a missing mirror
    // leads to the search below.
    if (!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) {
        RNL_CHECK(tdb_edge != nullptr);
        return RNL_EDGE_P(static_cast<const RTM_EDGE*>(m_rtm_netlist->rtm_edge_from_tdb_edge(tdb_edge)));
    }
    if (tdb_edge == nullptr) return RNL_EDGE_P(rtm_null);
    if (const RTM_EDGE* e = m_rtm_netlist->rtm_edge_from_tdb_edge(tdb_edge)) return RNL_EDGE_P(e);

    // No direct mirror: the synchronous fan-in between the ends' counterparts.
    const TDB_NETLIST* tdb =
        m_rtm_netlist->get_tdb_netlist() != nullptr ? m_rtm_netlist->get_tdb_netlist() : m_tdb_netlist;
    // A host node without a mirror of its own may still be represented by the retiming node at the
    // same routing-element gid. Null means that neither lookup found one.
    auto counterpart = [this, tdb](const TDB_NODE* t) -> const RTM_NODE* {
        if (t == nullptr) return nullptr;
        if (const RTM_NODE* n = m_rtm_netlist->rtm_node_from_tdb_node(t)) return n;
        const unsigned int gid = tdb == nullptr ? DEV_ILLEGAL_GLOBAL_ID : tdb->get_re_gid_for_node(t);
        return gid == DEV_ILLEGAL_GLOBAL_ID ? nullptr : m_rtm_netlist->get_node_for_re_gid(gid);
    };
    const TDB_NODE* tdb_src = l_host_node(tdb, tdb_edge->get_src_id());
    const TDB_NODE* tdb_dst = l_host_node(tdb, tdb_edge->get_dst_id());
    const RTM_NODE* src = counterpart(tdb_src);
    const RTM_NODE* dst = counterpart(tdb_dst);
    const RTM_EDGE* rtm_edge = dst == nullptr ? nullptr : dst->synch_edges_find_edge_with_source(m_rtm_netlist, src);
    // The search covers synchronous fan-in only, so a miss is accepted for clock edges and for
    // asynchronous or combinational edges into a register or latch, which then give a null handle.
    // A miss on any other edge, such as a synchronous one into a register, ends in an internal
    // error.
    if (!((rtm_edge != nullptr) || (tdb_edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) ||
          (tdb_dst != nullptr && tdb_dst->is_reg_or_latch() &&
           (tdb_edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB))))
        l_internal_error("(rtm_edge != nullptr) || (tdb_edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) || "
                         "(tdb_edge->get_dst_node()->is_reg_or_latch() && (tdb_edge->get_fanin_type() == "
                         "TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB))",
                         __LINE__);
    return RNL_EDGE_P(rtm_edge);
}

// ---------------------------------------------------------------------------
// Printed edge names
// ---------------------------------------------------------------------------

namespace {

// Shared by the three edge kinds, with output such as "12: a => <null>". name_of is called only
// for an end that is present, so it may dereference it. Both calls get the same string, so it must
// replace the content, not append to it.
template <class NODE_NAME>
void l_edge_text(int id, bool has_src, bool has_dst, NODE_NAME&& name_of, std::string& out)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", id);
    out = buf;
    out += ": ";
    std::string name;
    if (has_src) {
        name_of(true, name);
        out += name;
    } else {
        out += "<null>";
    }
    out += " => ";
    if (has_dst) {
        name_of(false, name);
        out += name;
    } else {
        out += "<null>";
    }
}

}  // namespace

template <>
void edge_string_name<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge, const TDB_NETLIST* netlist, std::string& out)
{
    if (edge == nullptr) {
        out = "<null>";
        return;
    }
    const TDB_NODE* src = edge->get_src_node(netlist);
    const TDB_NODE* dst = edge->get_dst_node(netlist);
    l_edge_text(
        edge->get_id(), src != nullptr, dst != nullptr,
        [&](bool source, std::string& name) { (source ? src : dst)->get_string_name(name, 0); }, out);
}

template <>
void edge_string_name<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge, const RTM_NETLIST* netlist, std::string& out)
{
    if (edge == nullptr) {
        out = "<null>";
        return;
    }
    const RTM_NODE* src = edge->get_src_node(netlist);
    const RTM_NODE* dst = edge->get_dst_node(netlist);
    l_edge_text(
        edge->get_id(), src != nullptr, dst != nullptr,
        [&](bool source, std::string& name) { (source ? src : dst)->get_string_name(netlist, name); }, out);
}

template <>
void edge_string_name<RNL_EDGE_P, RNL_NETLIST>(RNL_EDGE_P edge, const RNL_NETLIST* rnl, std::string& out)
{
    // Tested first, because reading the id or the ends of an absent edge would dereference null.
    if (!edge.is_present()) {
        out = "<null>";
        return;
    }
    const RNL_NODE_P src = edge.get_src_node(rnl);
    const RNL_NODE_P dst = edge.get_dst_node(rnl);
    l_edge_text(
        edge.get_debug_id(), src.is_present(), dst.is_present(),
        [&](bool source, std::string& name) { (source ? src : dst).get_string_name(rnl, name); }, out);
}

// ---------------------------------------------------------------------------
// Timing nodes
// ---------------------------------------------------------------------------

bool rtm_is_timing_node(const TDB_NODE* node)
{
    if (node == nullptr) return false;
    // The flag test settles the common case cheaply; the clock query runs only for nodes that fail
    // it, and only with the option on.
    if ((node->get_flags() & TDB_NODE_KEEPER_MASK) != 0) return true;
    if (!RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value) return false;
    STA_TDC_CLOCK_INTERFACE clock_interface;
    return clock_interface.has_a_clock(node, nullptr);
}

bool rtm_is_timing_node(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    (void)rnl;
    if (!node.is_present()) return false;
    if (!node.is_rtm()) return rtm_is_timing_node(node.get_tdb_node());
    // A retiming node is judged by its host node alone, so one without host backing is not a
    // timing node, whatever its own flags say.
    const TDB_NODE* t = l_backing_node(node.get_rtm_node());
    return t != nullptr && rtm_is_timing_node(t);
}
