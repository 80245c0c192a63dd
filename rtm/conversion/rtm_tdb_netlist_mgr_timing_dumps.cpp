// The two timing dumps of the host's current timing netlist: the delays of
// the registers placed at register sites, and the wire delays at register
// sites compared between the route and the finalize stage. Both expand the
// routing elements of the netlist they are given and leave it expanded.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/restrictions/rtm_global_nets.h"

namespace {

using NODE_STRINGS = std::pair<std::string, std::string>;

// The checks that call this have no else branch: the code after them uses the pointer or count
// just tested. Control must therefore not come back from here, and the attribute lets the compiler
// rely on that.
[[noreturn]] void l_error(const std::string& text)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// The process-wide corner count, set for one dump and restored on every way
// out.
class L_CORNER_COUNT_SCOPE
{
public:
    // The initialiser list runs before the body, so the old count is saved before the next line
    // overwrites it. Moving the save into the body after the assignment would make the destructor
    // restore the new count.
    explicit L_CORNER_COUNT_SCOPE(unsigned long count) : m_saved(MC_MICRO_DELAYS::s_num_corners)
    {
        MC_MICRO_DELAYS::s_num_corners = count;
    }
    ~L_CORNER_COUNT_SCOPE() { MC_MICRO_DELAYS::s_num_corners = m_saved; }
    // A copy would restore the same saved count a second time, possibly after another scope had
    // set its own, so copying is ruled out.
    L_CORNER_COUNT_SCOPE(const L_CORNER_COUNT_SCOPE&) = delete;
    L_CORNER_COUNT_SCOPE& operator=(const L_CORNER_COUNT_SCOPE&) = delete;

private:
    unsigned long m_saved;
};

// What both dumps read: the current device, its routing information, and
// the project's corners with the process-wide corner count set to theirs.
struct L_DUMP_CONTEXT
{
    explicit L_DUMP_CONTEXT(CMP_FACADE* facade)
        : device(current_device()),
          die_info(device->get_die_info() != nullptr ? device->get_die_info()->get_dygr_die_info() : nullptr),
          util(device),
          ksf(facade, false),
          corner_mgr(facade, false, &ksf),
          corner_count(corner_mgr.get_num_corners())
    {}
    // Static because it runs while the first member is still being initialised. The pointer is
    // checked here since the very next initialiser calls through it.
    static const DEV_DEVICE* current_device()
    {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        RTM_ASSERT(device != nullptr);
        return device;
    }

    // Members are initialised in the order they are declared here, whatever order the constructor
    // lists. The device must come before the two members built from it, ksf before the corner
    // manager that takes its address, and the corner manager before the count read from it.
    // Reordering these lines would read uninitialised members.
    const DEV_DEVICE* device;
    // Null when the device has no die information. The dumps pass it on unchanged to the location
    // and element lookups.
    const DYGR_DIE_INFO* die_info;
    const DRIX::UTIL util;
    RTM_KSF ksf;
    RTM_CORNER_MGR corner_mgr;
    // Declared last, so it is also destroyed first: the process-wide count is back to its old
    // value before the corner manager goes away.
    const L_CORNER_COUNT_SCOPE corner_count;
};

// The output files of one dump, each created or truncated in the current
// directory. A file that cannot be opened or written gives one debug line;
// the first such text is the dump's error.
class L_DUMP_FILES
{
public:
    // Only the pointer is kept, so the text must outlive the object. Both dumps pass a string
    // literal.
    explicit L_DUMP_FILES(const char* who) : m_who(who) {}

    // The returned pointer is not null even when opening failed. Writes to such a stream are
    // simply dropped, so callers need no check and learn of the failure from close_all. The object
    // owns the stream, and the pointer is good until close_all. Each stream sits behind its own
    // unique_ptr, so growth of the vector does not move it.
    std::fstream* open(const std::string& name)
    {
        auto stream = std::make_unique<std::fstream>(name, std::ios::out | std::ios::trunc);
        // Taken before the move below, which leaves the unique_ptr null.
        std::fstream* raw = stream.get();
        if (!*raw) fail("open", name);
        m_streams.push_back(std::move(stream));
        m_names.push_back(name);
        // The three vectors share one index. The flag records the state at opening, so that
        // close_all can skip a file already reported and not report it again as a write failure.
        m_open_ok.push_back(static_cast<bool>(*raw));
        return raw;
    }
    // Closes every file; false when any could not be opened or written.
    bool close_all()
    {
        // Output is buffered, so a full disk may show only when close flushes the rest; the state
        // is therefore tested after the close. Stream errors are sticky, so a write that failed
        // earlier in the dump is caught by the same test.
        for (size_t i = 0; i < m_streams.size(); ++i) {
            std::fstream& s = *m_streams[i];
            if (!m_open_ok[i]) continue;
            s.close();
            if (!s) fail("write", m_names[i]);
        }
        // This destroys the streams and ends the life of all pointers given out by open. The names
        // and flags stay, so every open must come before this call. A repeated call finds no
        // streams and answers again from the kept error text.
        m_streams.clear();
        return m_error.empty();
    }
    const std::string& error() const { return m_error; }

private:
    // Each failure gets its own debug line, but only the first text is kept, so a later failure
    // does not hide the one that came first. The full path is used because the names are relative
    // to the current directory.
    void fail(const char* what, const std::string& name)
    {
        const std::string text = std::string(m_who) + ": " + what + " failed: " + FIO_PATH(name).fullpath();
        RTM_DBG::msg("%s", text.c_str());
        if (m_error.empty()) m_error = text;
    }

    const char* m_who;
    std::vector<std::unique_ptr<std::fstream>> m_streams;
    std::vector<std::string> m_names;
    std::vector<bool> m_open_ok;
    std::string m_error;
};

// A corner or model text as part of a file name.
std::string l_file_part(std::string text)
{
    // A slash would be read as a directory separator when the file is opened. For example, "a/b"
    // becomes "a_b". The parameter is a copy, so the caller's text is untouched.
    for (char& c : text)
        if (c == '/') c = '_';
    return text;
}

// The device's debug text (of its part's base device) in lower case and the
// model's speed-grade text with its leading '-' as '_'; a '/' becomes '_' so
// that the name can stand in a file name.
std::string l_get_full_corner_name(const DEV_DEVICE* device, const TDB_TIMING_MODEL& model)
{
    const int device_enum = device->get_basic_info()->get_device_enum();
    const int base = DEV_PART_MANAGER::get_base_device_of(device_enum);
    // A base of 0 counts as "no base device", and the device's own enum is then used.
    std::string name = dstr_get_debug_string(static_cast<DEV_DEVICE_ENUM>(base != 0 ? base : device_enum));
    // tolower is undefined for negative values other than EOF, and a plain char may be signed,
    // hence the cast to unsigned char first.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string debug_name = DMGR_UTILITY::get_speed_grade_timing_model_string(model, false);
    // The first character is about to be overwritten, so it has to exist and be the dash;
    // otherwise a meaningful character would be lost from the name.
    if (debug_name.empty() || debug_name[0] != '-')
        MSG_INTERNAL_ERROR::report("debug_name[0] == '-'", "RTM", __FILE__, __LINE__);
    // The dash becomes the separator between the two parts. With a device text "ABC" and a model
    // text "-2_x", the result is "abc_2_x".
    debug_name[0] = '_';
    return l_file_part(name + debug_name);
}

std::string l_node_name(const TDB_NODE* node)
{
    std::string name;
    node->get_string_name(name, 0);
    return name;
}

std::string l_location_text(unsigned int gid, const DYGR_DIE_INFO* die_info)
{
    std::string text;
    RTM_DYGR::get_location_user_string(gid, text, die_info, nullptr);
    return text;
}

// {kind, location} of a node standing for a gid (none: the node itself).
template <typename NODE, typename NETLIST>
NODE_STRINGS l_get_node_strings(NODE node, unsigned int gid, const NETLIST* /*netlist*/, const DRIX::UTIL& util,
                                const DYGR_DIE_INFO* die_info)
{
    // Without a gid there is no location to look up, so the pair falls back to a fixed kind and
    // the node's own name.
    if (gid == DEV_ILLEGAL_GLOBAL_ID) return {"TDB_NODE", l_node_name(node)};
    NODE_STRINGS out;
    out.second = l_location_text(gid, die_info);
    const int lab_type = util.get_lab_drix_type(gid);
    // The three logic-block site types get fixed texts; all other gids take the symbol of their
    // device element. The wire collector later compares this kind text with element names, so a
    // change of the texts here also changes which branches it takes.
    if (lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN) {
        out.first = "CARRY";
    } else if (lab_type == DRIX::LAB_DRIX_TYPE::SCLR) {
        out.first = "SCLR";
    } else if (lab_type == DRIX::LAB_DRIX_TYPE::CEN) {
        out.first = "ENA";
    } else {
        const DEV_ELEMENT_ENUM element = RTM_DYGR::get_element_enum(gid, die_info, nullptr);
        // Checked before the symbol lookup, so that a value outside the enum is reported with its
        // number instead of being turned into a name.
        if (element == DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_COUNT) {
            char text[64];
            std::snprintf(text, sizeof text, "Invalid element %d", static_cast<int>(element));
            l_error(text);
        }
        out.first = dsym_enum_to_symbol(element);
    }
    return out;
}

// The four values of a corner; markers where the value holds fewer corners.
MICRO_DELAYS l_corner(const MC_MICRO_DELAYS& value, unsigned long c)
{
    // Callers loop over the process-wide count or over the output files, which may be more than
    // this value holds. Answering with markers here spares them a size check.
    if (c < value.size()) return value[c];
    const int m = MC_MICRO_DELAYS::INVALID_DELAY;
    return MICRO_DELAYS{m, m, m, m};
}

// Each number takes at least four columns, with a wider gap between the pairs: 5, 7, 12, 13 gives
// "   5    7    12   13", twenty characters. Longer numbers widen the text. Four ints of at most
// 11 characters plus four blanks make 48, so the buffer cannot overflow.
std::string l_four(int a, int b, int c, int d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4d %4d  %4d %4d", a, b, c, d);
    return text;
}

// Null when the node has no synchronous edge. Callers that use the result without a test have
// checked the edge count first.
const TDB_EDGE* l_first_synch(const TDB_NODE* node)
{
    const TDB_EDGE_ITER it = node->begin_synch_edges();
    return it == TDB_NODE::end_edges() ? nullptr : *it;
}

// Returns a reference, either into the singleton or to the shared empty set, so the expansion can
// be called the same way when no early-retime object exists.
const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& l_dedicated_iterms()
{
    return RTM_EARLY_RETIME::m_singleton != nullptr ? RTM_EARLY_RETIME::m_singleton->get_dedicated_iterms()
                                                    : dedicated_iterms_empty_set;
}

void l_expand(TDB_NETLIST* netlist, CMP_FACADE* facade, const CDB_ATOM_NETLIST* atom_netlist)
{
    // The helper owns the driver set whose address goes into the next call, so it is a named local
    // that lives until that call has returned.
    const RTM_DT_GLOBAL_NET_HELPER global_nets(atom_netlist);
    RTM_TDB_DRIX_UTILS::update_netlist_with_res(netlist, facade, false, &global_nets.get_global_net_drivers(),
                                                l_dedicated_iterms());
}

// ---------------------------------------------------------------------------
// Wire tables
// ---------------------------------------------------------------------------

struct WIRE_DELAYS
{
    // The texts are two pairs of kind and location, as l_get_node_strings returns them: the first
    // two for one end of the wire, the last two for the other.
    std::string m_text1;
    std::string m_text2;
    std::string m_text3;
    std::string m_text4;
    MC_MICRO_DELAYS m_delays;
    // Set once the record has gone into the output files. The pass over the finalize tables uses
    // it to leave out records already printed beside their route partner.
    bool m_written = false;

    WIRE_DELAYS(const MC_MICRO_DELAYS& delays, std::string t1, std::string t2, std::string t3, std::string t4)
        : m_text1(std::move(t1)),
          m_text2(std::move(t2)),
          m_text3(std::move(t3)),
          m_text4(std::move(t4)),
          m_delays(delays)
    {}
};

using GID_GID_KEY = std::pair<unsigned int, unsigned int>;
using GID_TEXT_KEY = std::pair<unsigned int, std::string>;
using GID_GID_TABLE = KTL_HASH_LITE<GID_GID_KEY, WIRE_DELAYS, KTL_OPS<GID_GID_KEY, void>>;
using GID_TEXT_TABLE = KTL_HASH_LITE<GID_TEXT_KEY, WIRE_DELAYS, KTL_OPS<GID_TEXT_KEY, void>>;

// The last record stored under a key wins. The tables outlive a single dump call, so running the
// same stage again refreshes the records whose keys come up again and keeps the others.
template <typename TABLE, typename KEY>
void l_store(TABLE& table, KEY key, WIRE_DELAYS record)
{
    auto found = table.find(key);
    if (found != table.end()) {
        found->second = std::move(record);
        return;
    }
    table.insert(std::move(key), std::move(record));
}

// Lives across calls: the route run fills one pair of tables, the finalize run the other, and the
// comparison needs both. The flags tell an empty table that was collected from one that was not
// collected yet.
struct L_WIRE_STATE
{
    GID_GID_TABLE route_wires;
    GID_TEXT_TABLE route_iterms;
    GID_GID_TABLE final_wires;
    GID_TEXT_TABLE final_iterms;
    bool route_done = false;
    bool final_done = false;
};

// One state for the whole process, built at the first call. It is not tied to a netlist or a
// device, so both stages of a comparison must belong to the same design.
L_WIRE_STATE& l_wire_state()
{
    static L_WIRE_STATE s_state;
    return s_state;
}

bool l_collect_with_stars()
{
    // The setting is read once, at the first call. A change of the setting later in the process
    // has no effect.
    static const bool s_stars = cfg_is_on("rtm_collect_wire_with_stars", false);
    return s_stars;
}

// What the collectors share.
struct L_COLLECT
{
    // Only references and plain pointers are held, so an object of this type must not outlive the
    // collecting call that builds it.
    GID_GID_TABLE& wires;
    GID_TEXT_TABLE& iterms;
    const RTM_CORNER_MGR* corner_mgr;
    const DRIX::UTIL& util;
    const DYGR_DIE_INFO* die_info;
    const TDB_NETLIST* netlist;

    // Takes the gid separately because a node may have to be described by an id that is not its
    // own, such as the location of the atom it belongs to.
    NODE_STRINGS strings(const TDB_NODE* node, unsigned int gid) const
    {
        return l_get_node_strings(node, gid, netlist, util, die_info);
    }
    NODE_STRINGS strings(const TDB_NODE* node) const { return strings(node, netlist->get_re_gid_for_node(node)); }
    // Loads with the flag false, as for clock-to-output delays. The setup and hold values are
    // loaded elsewhere with the same function and the flag true.
    MC_MICRO_DELAYS plain(const TDB_EDGE* edge) const
    {
        MC_MICRO_DELAYS value;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(edge, false, value, corner_mgr, netlist);
        return value;
    }
};

// The nearest node from `node` on that belongs to another routing element or
// stands for an input of an atom not placed at a register site; null when
// the walk goes round without finding one.
const TDB_NODE* l_get_first_next_re(const TDB_NODE* node, unsigned int gid, bool forward, const TDB_NETLIST* netlist)
{
    // The loop visits up to node count plus one nodes. In a netlist of 3 nodes, steps runs 3, 2,
    // 1, 0, which is four visits, so at least one node has come up twice. Since the next step
    // depends only on the node, the walk would then circle forever.
    for (int steps = netlist->get_node_count(); steps >= 0; --steps) {
        const unsigned int node_gid = netlist->get_re_gid_for_node(node);
        // The starting node is tested too, so it can be the answer itself. Nodes without a gid, or
        // with the same gid as the start, are walked through.
        if (node_gid != DEV_ILLEGAL_GLOBAL_ID && node_gid != gid) return node;
        const CDB_ATOM_ITERM* iterm = node->get_iterm();
        if (iterm != nullptr && !CUT_ATOM_UTIL::is_drix_marked_reg(iterm->get_my_node())) return node;
        const TDB_EDGE* edge;
        // Only the first edge is followed in either direction, so a branching node is not searched
        // fully. A dead end is an error here, while a loop gives null and is left to the caller.
        if (forward) {
            if (node->fanout_edges_size() < 1) l_error("node->fanout_edges_size(netlist) >= 1");
            edge = *node->begin_fanout();
        } else {
            if (node->deprecated_synch_edges_size() < 1) l_error("node->deprecated_synch_edges_size(netlist) >= 1");
            edge = l_first_synch(node);
        }
        if (edge == nullptr) l_error("edge");
        node = forward ? edge->get_dst_node(netlist) : edge->get_src_node(netlist);
        if (node == nullptr) l_error("node");
    }
    return nullptr;
}

void l_collect_wire_timing_data_for_node(const TDB_NODE* node, unsigned int gid, const L_COLLECT& x)
{
    if (!x.util.is_drix(gid)) l_error("drix_util.is_drix(gid)");
    NODE_STRINGS src = x.strings(node, gid);
    // For these two wire kinds a predecessor must exist, even when the star option is off. With
    // the option on, a wire fed by a WIRE_MUX shows that mux's fanout count as stars: with 3
    // fanouts, "H24" becomes "***H24".
    if (src.first == "H24" || src.first == "V16") {
        const TDB_NODE* prev = l_get_first_next_re(node, gid, false, x.netlist);
        if (prev == nullptr) l_error("prev_node != nullptr");
        const NODE_STRINGS prev_strings = x.strings(prev);
        if (l_collect_with_stars() && prev_strings.first == "WIRE_MUX")
            src.first = std::string(static_cast<size_t>(prev->fanout_edges_size()), '*') + src.first;
    }
    // One record per fanout edge. The delays are those of this first edge alone, while the
    // destination text names the node where the walk ends; edges passed on the way are not added.
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        const TDB_NODE* dest = edge->get_dst_node(x.netlist);
        if (dest == nullptr) l_error("dest_node != nullptr");
        // The walk starts at the direct destination, so a destination that already belongs to
        // another routing element is returned at once.
        dest = l_get_first_next_re(dest, gid, true, x.netlist);
        if (dest == nullptr) l_error("dest_node != nullptr");
        const unsigned int dest_gid = x.netlist->get_re_gid_for_node(dest);
        NODE_STRINGS dst = x.strings(dest, dest_gid);
        WIRE_DELAYS record(x.plain(edge), src.first, src.second, dst.first, dst.second);
        if (dest->get_iterm() != nullptr) {
            l_store(x.iterms, GID_TEXT_KEY(gid, dst.first), std::move(record));
        } else {
            // The gid is half of the key here, so it must be valid. The walk returns a node
            // without a gid only if it is an atom input, and those went to the other table above.
            if (dest_gid == DEV_ILLEGAL_GLOBAL_ID) l_error("dest_gid != DEV_ILLEGAL_GLOBAL_ID");
            l_store(x.wires, GID_GID_KEY(gid, dest_gid), std::move(record));
        }
    }
}

// A logic-block site node fed by an output term stands for the keeper
// behind that term.
const TDB_NODE* l_lab_site_node(const TDB_NODE* node, unsigned int gid, const L_COLLECT& x)
{
    if (!x.util.is_drix(gid)) l_error("drix_util.is_drix(gid)");
    // The pattern looked for is keeper, output term, site node. With no edge or several, or a
    // source that is no output term, the node stands for itself. Once an output term is found,
    // though, a keeper must be behind it.
    if (node->deprecated_synch_edges_size() != 1) return node;
    const TDB_NODE* src = l_first_synch(node)->get_src_node(x.netlist);
    if (src == nullptr || src->get_oterm() == nullptr) return node;
    const TDB_EDGE* edge = l_first_synch(src);
    const TDB_NODE* keeper = edge != nullptr ? edge->get_src_node(x.netlist) : nullptr;
    if (keeper == nullptr || !keeper->is_keeper()) l_error("tdb_node->is_keeper()");
    return keeper;
}

// The routing element a logic-block site's source is fed from.
const TDB_NODE* l_upstream(const TDB_NODE* src, unsigned int& src_gid, const L_COLLECT& x)
{
    // With more than one feeding edge the choice of the upstream element would be arbitrary, so
    // exactly one is demanded.
    if (src->deprecated_synch_edges_size() != 1) l_error("src_node->deprecated_synch_edges_size() == 1");
    const TDB_NODE* up = l_first_synch(src)->get_src_node(x.netlist);
    // Callers pass src_gid uninitialised and use it after the return. A missing upstream node is
    // turned into the illegal id, so the single check below covers both cases and the returned
    // pointer is not null.
    src_gid = up != nullptr ? x.netlist->get_re_gid_for_node(up) : DEV_ILLEGAL_GLOBAL_ID;
    if (src_gid == DEV_ILLEGAL_GLOBAL_ID) l_error("src_gid != DEV_ILLEGAL_GLOBAL_ID");
    return up;
}

void l_collect_wire_timing_data_for_sclr_ena(const TDB_NODE* node, unsigned int gid, const L_COLLECT& x)
{
    // The node may be exchanged for its keeper, but gid stays that of the site, so the text and
    // the table key do not depend on which of the two the main loop came across.
    node = l_lab_site_node(node, gid, x);
    const NODE_STRINGS site = x.strings(node, gid);
    const int synch = node->deprecated_synch_edges_size();
    if (synch < 1 || synch > 2)
        l_error("tdb_node->deprecated_synch_edges_size() >= 1 && tdb_node->deprecated_synch_edges_size() <= 2");
    const TDB_EDGE* edge = nullptr;
    const TDB_NODE* src = nullptr;
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_NODE* s = (*it)->get_src_node(x.netlist);
        // The first edge whose source is itself driven is taken. With two edges, the first from a
        // source without fanin, the second is used. An undriven source could not pass the upstream
        // lookup below.
        if (s != nullptr && !s->fanin_edges_empty()) {
            edge = *it;
            src = s;
            break;
        }
    }
    if (edge == nullptr || src == nullptr) l_error("tdb_edge != nullptr && src_node != nullptr");
    // This start value stays in the record when the edge has a negative maximum delay in the
    // current corner. Without a corner manager, corner 0 decides.
    MC_MICRO_DELAYS delays(0);
    const TDB_CORNER_MANAGER* corners = x.netlist->get_corner_manager();
    const TDB_CORNER* current =
        corners != nullptr ? corners->get_internal_corner(corners->get_current_corner()) : x.netlist->get_corner(0);
    if (edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, current) >= 0) delays = x.plain(edge);
    unsigned int src_gid;
    const TDB_NODE* up = l_upstream(src, src_gid, x);
    const NODE_STRINGS prev = x.strings(up, src_gid);
    l_store(x.wires, GID_GID_KEY(src_gid, gid), WIRE_DELAYS(delays, site.first, site.second, prev.first, prev.second));
}

void l_collect_wire_timing_data_for_carry(const TDB_NODE* node, unsigned int gid, const L_COLLECT& x)
{
    node = l_lab_site_node(node, gid, x);
    const NODE_STRINGS site = x.strings(node, gid);
    // Unlike the clear and enable sites, every incoming edge gets a record. The key holds the
    // feeding element as well, so two inputs fed from different elements give two records, while
    // two fed from the same element share one.
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_NODE* src = (*it)->get_src_node(x.netlist);
        if (src == nullptr) l_error("src_node != nullptr");
        unsigned int src_gid;
        const TDB_NODE* up = l_upstream(src, src_gid, x);
        const NODE_STRINGS prev = x.strings(up, src_gid);
        l_store(x.wires, GID_GID_KEY(src_gid, gid),
                WIRE_DELAYS(x.plain(*it), site.first, site.second, prev.first, prev.second));
    }
}

void l_collect_bypassed_ff_timing_data_for_node(const TDB_NODE* node, unsigned int gid, const L_COLLECT& x)
{
    const CDB_ATOM_ITERM* iterm = node->get_iterm();
    if (iterm == nullptr) l_error("iterm");
    const int port = iterm->get_port_type();
    // Only the enable, data and clear inputs can be recorded; other ports of the register leave
    // quietly.
    if (port != DB_IPORT_ENA && port != DB_IPORT_D && port != DB_IPORT_SCLR && port != DB_IPORT_SCLR1) return;
    const CDB_ATOM_OTERM* reg_out = iterm->get_my_node()->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    const TDB_NODE* out_node = reg_out != nullptr ? x.netlist->get_tdb_node_from_oterm(reg_out) : nullptr;
    if (out_node == nullptr) return;

    const std::string in_name = l_node_name(node);
    const TDB_EDGE* taken = nullptr;
    const TDB_EDGE* input_edge = nullptr;
    const TDB_EDGE* keeper_out = nullptr;
    // Looks for a way from this input to the register's output. It may be an edge to the output
    // term, an edge to a node that the output node also feeds, or an edge into a keeper that
    // drives the output. The first two end the loop and win; a keeper is only remembered, because
    // a later edge may still give a direct path.
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges() && taken == nullptr; ++it) {
        const TDB_NODE* dst = (*it)->get_dst_node(x.netlist);
        if (dst == nullptr) continue;
        if (dst->get_oterm() != nullptr) {
            // An edge to the output of some other atom would mean the netlist does not have the
            // expected shape, so it is reported with both names rather than recorded.
            if (dst != out_node)
                l_error(rtm_format("1- oterm node mismatch for %s: %s != %s", in_name.c_str(), l_node_name(dst).c_str(),
                                   l_node_name(out_node).c_str()));
            taken = *it;
        } else if (dst->is_keeper() && dst->fanout_edges_size() == 1) {
            const TDB_EDGE* out_edge = *dst->begin_fanout();
            const TDB_NODE* q = out_edge->get_dst_node(x.netlist);
            if (q == nullptr || q->get_oterm() != reg_out)
                l_error(rtm_format("2- oterm node mismatch for %s; %s vs %s", in_name.c_str(),
                                   q != nullptr ? l_node_name(q).c_str() : "<null>", l_node_name(out_node).c_str()));
            input_edge = *it;
            keeper_out = out_edge;
        } else if (dst->synch_edges_find_edge_with_source(out_node) != nullptr) {
            taken = *it;
        }
    }
    MC_MICRO_DELAYS delays;
    if (taken != nullptr) {
        delays = x.plain(taken);
    } else {
        // Neither a direct path nor a keeper was found, so there is nothing to record for this
        // input.
        if (keeper_out == nullptr) return;
        if (input_edge == nullptr) l_error("input_edge != nullptr");
        // The keeper path has two parts: setup and hold on the edge into the keeper, and the delay
        // on the edge out of it. Both go into the estimate. Setting taken to the outgoing edge
        // makes the destination text below name the output and not the keeper.
        taken = keeper_out;
        MC_MICRO_DELAYS tsu_th;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(input_edge, true, tsu_th, x.corner_mgr, x.netlist);
        RTM_TDB_NETLIST_MGR::compute_est_tdq_delays(tsu_th, x.plain(keeper_out), delays, x.corner_mgr);
    }
    const NODE_STRINGS site = x.strings(node, gid);
    const NODE_STRINGS dst = x.strings(taken->get_dst_node(x.netlist));
    l_store(x.iterms, GID_TEXT_KEY(gid, site.first),
            WIRE_DELAYS(delays, site.first, site.second, dst.first, dst.second));
}

void l_collect_wire_timing_data(GID_GID_TABLE& wires, GID_TEXT_TABLE& iterms, const RTM_CORNER_MGR* corner_mgr,
                                const DRIX::UTIL& util, const DYGR_DIE_INFO* die_info, TDB_NETLIST* netlist,
                                const CDB_ATOM_NETLIST* atom_netlist, CMP_FACADE* facade)
{
    // Must come first: the gids asked for below are read from the expanded netlist, and the
    // optional netlist dump is meant to show that state too.
    l_expand(netlist, facade, atom_netlist);
    if (cfg_is_on("rtm_dump_wire_netlists", false))
        RTM_TDB_NETLIST_MGR::dump_tdb_netlist(rtm_is_kfit_route() ? "wire_dump.route" : "wire_dump.final", netlist);
    const L_COLLECT x{wires, iterms, corner_mgr, util, die_info, netlist};
    // Read after the expansion, so the ids cover the netlist as it stands then.
    const int count = netlist->get_node_count();
    for (int id = 0; id < count; ++id) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node == nullptr) continue;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist, node);
        // There is no continue after this: the same node can also carry a gid and then gets a wire
        // record below.
        if (atom != nullptr && rtm_atom_is_lab_ff(atom) && node->get_iterm() != nullptr)
            l_collect_bypassed_ff_timing_data_for_node(node, static_cast<unsigned int>(atom->get_location_index()), x);
        unsigned int gid = netlist->get_re_gid_for_node(node);
        // A keeper without a gid can stand for its logic-block site, so the atom's location is
        // used instead. Nodes that are not keepers, have no location or sit elsewhere are skipped.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            const unsigned int loc =
                atom != nullptr ? static_cast<unsigned int>(atom->get_location_index()) : DEV_ILLEGAL_GLOBAL_ID;
            if (!node->is_keeper() || loc == DEV_ILLEGAL_GLOBAL_ID || util.get_drix_loc_type(loc) != DRIX::LOC_TYPE_LAB)
                continue;
            gid = loc;
        }
        // Logic-block sites are tested first because they have collectors of their own. The last
        // branch takes the other register sites; ids that are neither get no wire record.
        if (util.get_drix_loc_type(gid) == DRIX::LOC_TYPE_LAB) {
            const int drix_lab_type = util.get_lab_drix_type(gid);
            if (drix_lab_type == DRIX::LAB_DRIX_TYPE::SCLR || drix_lab_type == DRIX::LAB_DRIX_TYPE::CEN)
                l_collect_wire_timing_data_for_sclr_ena(node, gid, x);
            else if (drix_lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN)
                l_collect_wire_timing_data_for_carry(node, gid, x);
            else
                l_error("drix_lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN");
        } else if (util.is_drix(gid)) {
            l_collect_wire_timing_data_for_node(node, gid, x);
        }
    }
}

// One record, line c of it into file c. Null delays print -999 throughout.
void l_write_wire_timing_data(const char* tag, const WIRE_DELAYS& r, const MC_MICRO_DELAYS* difference,
                              const MC_MICRO_DELAYS* route, const MC_MICRO_DELAYS* final,
                              const std::vector<std::fstream*>& files)
{
    // Null means that the stage has no such record, and prints as -999. A value that is present
    // but holds fewer corners prints the invalid marker from l_corner instead.
    auto group = [](const MC_MICRO_DELAYS* value, unsigned long c) {
        if (value == nullptr) return l_four(-999, -999, -999, -999);
        const MICRO_DELAYS d = l_corner(*value, c);
        return l_four(d.min_rise, d.min_fall, d.max_rise, d.max_fall);
    };
    for (unsigned long c = 0; c < files.size(); ++c) {
        char line[512];
        // The temporary strings made by group live until the end of this full statement, so their
        // c_str pointers hold for the call. The tag with its brackets and blank takes eight
        // columns.
        std::snprintf(line, sizeof line, "[%5s] %10s %45s  %10s %45s   %s    %s    %s\n", tag, r.m_text1.c_str(),
                      r.m_text2.c_str(), r.m_text3.c_str(), r.m_text4.c_str(), group(difference, c).c_str(),
                      group(route, c).c_str(), group(final, c).c_str());
        *files[c] << line;
    }
}

// A marker on either side makes the difference invalid, as subtracting it would give a number that
// looks like a real delay. Otherwise 120 in finalize and 100 in route give 20, so a positive
// result means the wire got slower.
int l_difference(int f, int r)
{
    const auto invalid = [](int v) {
        return v == MC_MICRO_DELAYS::INVALID_DELAY || v == MC_MICRO_DELAYS::UNBOUNDED_DELAY;
    };
    if (invalid(f) || invalid(r)) return MC_MICRO_DELAYS::INVALID_DELAY;
    // The subtraction is done in long long, because the difference of two ints can lie outside the
    // range of int, which would be undefined behaviour.
    return static_cast<int>(static_cast<long long>(f) - r);
}

// Finalize minus route, corner by corner, with the marker rule.
MC_MICRO_DELAYS l_difference(const MC_MICRO_DELAYS& f, const MC_MICRO_DELAYS& r)
{
    MC_MICRO_DELAYS out;
    // The bound is the process-wide count, so this must run while the dump's context is alive.
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c) {
        const MICRO_DELAYS a = l_corner(f, c);
        const MICRO_DELAYS b = l_corner(r, c);
        out[c] = MICRO_DELAYS{l_difference(a.min_rise, b.min_rise), l_difference(a.min_fall, b.min_fall),
                              l_difference(a.max_rise, b.max_rise), l_difference(a.max_fall, b.max_fall)};
    }
    return out;
}

// Goes through the route records and looks up each key in the finalize table. A match is printed
// as DELTA with all three groups and marked on the finalize side; a record without a partner is
// printed as ROUTE. Finalize records without a partner stay unmarked for l_write_final_only.
template <typename TABLE>
void l_write_tables(TABLE& route, TABLE& final, const std::vector<std::fstream*>& files)
{
    for (auto it = route.begin(); it != route.end(); ++it) {
        WIRE_DELAYS& r = it->second;
        r.m_written = true;
        auto found = final.find(it->first);
        if (found != final.end()) {
            WIRE_DELAYS& f = found->second;
            f.m_written = true;
            const MC_MICRO_DELAYS difference = l_difference(f.m_delays, r.m_delays);
            l_write_wire_timing_data("DELTA", r, &difference, &r.m_delays, &f.m_delays, files);
        } else {
            l_write_wire_timing_data("ROUTE", r, nullptr, &r.m_delays, nullptr, files);
        }
    }
}

// Must run after l_write_tables on the same table. Before it no record would be marked, and
// matched wires would be printed a second time as FINAL.
template <typename TABLE>
void l_write_final_only(TABLE& final, const std::vector<std::fstream*>& files)
{
    for (auto it = final.begin(); it != final.end(); ++it) {
        WIRE_DELAYS& f = it->second;
        if (f.m_written) continue;
        f.m_written = true;
        l_write_wire_timing_data("FINAL", f, nullptr, nullptr, &f.m_delays, files);
    }
}

template <typename TABLE>
void l_clear_marks(TABLE& table)
{
    for (auto it = table.begin(); it != table.end(); ++it) it->second.m_written = false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Register-site timing dump
// ---------------------------------------------------------------------------

bool RTM_TDB_NETLIST_MGR::dump_drix_reg_timing_data(TDB_NETLIST* netlist, CDB_ATOM_NETLIST* atom_netlist,
                                                    CMP_FACADE* facade, std::string* error)
{
    RTM_ASSERT(netlist != nullptr);
    // Built before any delay value is loaded, since the loops further down are bounded by the
    // corner count it sets. It lasts to the end of the function and restores the old count on
    // every return.
    L_DUMP_CONTEXT context(facade);
    const DEV_DEVICE* device = context.device;
    const DYGR_DIE_INFO* die_info = context.die_info;
    const DRIX::UTIL& util = context.util;
    RTM_CORNER_MGR& corner_mgr = context.corner_mgr;

    l_expand(netlist, facade, atom_netlist);
    if (cfg_is_on("rtm_dump_drix_reg_netlists", false)) dump_tdb_netlist("drix_reg_dump", netlist);

    L_DUMP_FILES out("dump_drix_reg_timing_data");
    {
        const TDB_TIMING_MODEL all = tdb_create_default_timing_model(facade, 0);
        const TDB_TIMING_MODEL lab = tdb_create_default_timing_model(facade, 1);
        const TDB_TIMING_MODEL lram = RTM_CORNER_MGR::get_slow_cold(facade);
        // The stream is used without a test. If it could not be opened, the text is lost and
        // close_all reports it at the end.
        std::fstream* list = out.open("corner_list");
        *list << "FDI_CELL_DELAY_ALL " << l_get_full_corner_name(device, all) << "\n"
              << "FDI_CELL_DELAY_LAB_ONLY " << l_get_full_corner_name(device, lab) << "\n"
              << "FDI_CELL_DELAY_LRAM_ONLY " << l_get_full_corner_name(device, lram) << "\n";
    }
    char header[256];
    std::snprintf(header, sizeof header, "%10s %45s %9s %9s %9s %9s %10s %45s\n", "DRIX ENUM", "DRIX LOC", "TSU R/F",
                  "TH R/F", "TCO MIN", "TCO MAX", "PREV ENUM", "PREV LOC");
    std::vector<std::fstream*> files;
    // File i belongs to corner i. The rows are later written by corner number into this vector, so
    // the order must not change.
    for (unsigned long i = 0; i < corner_mgr.get_num_corners(); ++i) {
        std::fstream* file = out.open("drix_reg_delays." + l_get_full_corner_name(device, corner_mgr.get_model(i)));
        *file << header;
        files.push_back(file);
    }

    const int count = netlist->get_node_count();
    for (int id = 0; id < count; ++id) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node == nullptr) continue;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist, node);
        // Only keepers of placed register-site atoms are dumped. Other nodes of the same atom,
        // such as its terms, are passed over, so that a register is not listed once per node.
        if (atom == nullptr || !node->is_keeper() || !CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
            continue;
        handle_drix_reg_timing_data_node(node, atom, files, &corner_mgr, netlist, util, die_info);
    }
    // A file that failed does not stop the dump: the remaining files are still written, and the
    // result is known only here. The error text is set only on failure, and the caller may pass
    // null for it.
    const bool ok = out.close_all();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

// Gathers the numbers of one register: clock-to-output from the single edge leaving the keeper,
// and setup and hold from each incoming edge with a driven source. It then hands them over for
// printing.
void RTM_TDB_NETLIST_MGR::handle_drix_reg_timing_data_node(const TDB_NODE* keeper, const CDB_ATOM_NODE* atom,
                                                           std::vector<std::fstream*>& files,
                                                           RTM_CORNER_MGR* corner_mgr, TDB_NETLIST* netlist,
                                                           const DRIX::UTIL& util, const DYGR_DIE_INFO* die_info)
{
    const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
    if (gid == DEV_ILLEGAL_GLOBAL_ID) l_error("gid != DEV_ILLEGAL_GLOBAL_ID");
    if (keeper->fanout_edges_size() != 1) l_error("tdb_node->fanout_edges_size() == 1");
    const TDB_EDGE* out_edge = *keeper->begin_fanout();
    MC_MICRO_DELAYS tco;
    load_mc_micro_delays(out_edge, false, tco, corner_mgr, netlist);
    const TDB_NODE* q_node = out_edge->get_dst_node(netlist);
    const int lab_type = util.get_lab_drix_type(gid);
    const bool lab_site = lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN || lab_type == DRIX::LAB_DRIX_TYPE::CEN ||
                          lab_type == DRIX::LAB_DRIX_TYPE::SCLR;
    // Only carry, enable and clear sites may have several inputs. Any other register site must
    // have exactly one.
    if (!lab_site && keeper->deprecated_synch_edges_size() != 1)
        l_error("(lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN || lab_type == DRIX::LAB_DRIX_TYPE::CEN || lab_type == "
                "DRIX::LAB_DRIX_TYPE::SCLR) || (tdb_node->deprecated_synch_edges_size() == 1)");
    std::vector<MC_MICRO_DELAYS> tsu_th;
    std::vector<const TDB_NODE*> sources;
    for (TDB_EDGE_ITER it = keeper->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_NODE* src = (*it)->get_src_node(netlist);
        // An undriven source has no feeding side to print. Skipping it before either push keeps
        // the two vectors the same length, so entry i of both belongs to the same input.
        if (src == nullptr || src->fanin_edges_empty()) continue;
        MC_MICRO_DELAYS value;
        load_mc_micro_delays(*it, true, value, corner_mgr, netlist);
        tsu_th.push_back(value);
        sources.push_back(src);
    }
    dump_drix_reg_timing_data_node(keeper, gid, tsu_th, sources, tco, q_node, files, corner_mgr, netlist, util,
                                   die_info);
}

void RTM_TDB_NETLIST_MGR::dump_drix_reg_timing_data_node(const TDB_NODE* keeper, unsigned int gid,
                                                         const std::vector<MC_MICRO_DELAYS>& tsu_th_mc_delays_vec,
                                                         std::vector<const TDB_NODE*> sources,
                                                         const MC_MICRO_DELAYS& tco, const TDB_NODE* /*q_node*/,
                                                         std::vector<std::fstream*>& files,
                                                         RTM_CORNER_MGR* /*corner_mgr*/, TDB_NETLIST* netlist,
                                                         const DRIX::UTIL& util, const DYGR_DIE_INFO* die_info)
{
    // The caller has dropped undriven sources, so the list can be empty even though the keeper has
    // incoming edges. Such a register is an error, not an empty row.
    if (tsu_th_mc_delays_vec.size() < 1) l_error("tsu_th_mc_delays_vec.size() >= 1");
    const int lab_type = util.get_lab_drix_type(gid);
    const bool lab_site = lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN || lab_type == DRIX::LAB_DRIX_TYPE::CEN ||
                          lab_type == DRIX::LAB_DRIX_TYPE::SCLR;
    // The caller counted the edges; this counts what is left of them after undriven sources were
    // dropped.
    if (!lab_site && tsu_th_mc_delays_vec.size() != 1)
        l_error("(lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN || lab_type == DRIX::LAB_DRIX_TYPE::CEN || lab_type == "
                "DRIX::LAB_DRIX_TYPE::SCLR) || tsu_th_mc_delays_vec.size() == 1");
    const NODE_STRINGS site = l_get_node_strings(keeper, gid, netlist, util, die_info);
    const bool lab_location = util.get_drix_loc_type(gid) == DRIX::LOC_TYPE_LAB;

    // The feeding side of each source, the same in every corner.
    std::vector<NODE_STRINGS> prev;
    for (const TDB_NODE* src : sources) {
        // In a logic block the source node is described by its own term and that atom's location.
        // Elsewhere the source is only a pin, and the node one step further up is described.
        if (lab_location) {
            if (const CDB_ATOM_ITERM* iterm = src->get_iterm()) {
                prev.emplace_back(
                    dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type(), 1),
                    l_location_text(static_cast<unsigned int>(iterm->get_my_node()->get_location_index()), die_info));
            } else if (const CDB_ATOM_OTERM* oterm = src->get_oterm()) {
                prev.emplace_back(
                    dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(oterm->get_port_type(), 1),
                    l_location_text(static_cast<unsigned int>(oterm->get_my_node()->get_location_index()), die_info));
            } else {
                // The placeholder keeps prev as long as the list of sources. Leaving the entry out
                // would shift the texts of all later rows.
                prev.emplace_back("UNKNOWN", "UNKNOWN");
            }
        } else {
            if (src->deprecated_synch_edges_size() != 1) l_error("src_node->deprecated_synch_edges_size() == 1");
            const TDB_NODE* up = l_first_synch(src)->get_src_node(netlist);
            if (up == nullptr) l_error("src_node != nullptr");
            prev.push_back(l_get_node_strings(up, netlist->get_re_gid_for_node(up), netlist, util, die_info));
        }
    }
    // Bounded by both counts, so a corner without a file is not written. A register with two
    // inputs gives two rows per file, each with the same clock-to-output values.
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners && c < files.size(); ++c) {
        const MICRO_DELAYS t = l_corner(tco, c);
        const std::string tco_text = l_four(t.min_rise, t.min_fall, t.max_rise, t.max_fall);
        for (size_t i = 0; i < tsu_th_mc_delays_vec.size(); ++i) {
            const MICRO_DELAYS s = l_corner(tsu_th_mc_delays_vec[i], c);
            // The maximum pair goes first here, unlike for clock-to-output, because the header
            // puts setup before hold: setup is held in the max fields and hold in the min fields.
            // Max 30/32 and min 5/6 print as "  30   32     5    6".
            const std::string tsu_text = l_four(s.max_rise, s.max_fall, s.min_rise, s.min_fall);
            char line[512];
            std::snprintf(line, sizeof line, "%10s %45s %s    %s %10s %45s\n", site.first.c_str(), site.second.c_str(),
                          tsu_text.c_str(), tco_text.c_str(), prev[i].first.c_str(), prev[i].second.c_str());
            *files[c] << line;
        }
    }
}

// ---------------------------------------------------------------------------
// Wire timing dump
// ---------------------------------------------------------------------------

bool RTM_TDB_NETLIST_MGR::dump_wire_timing_data(TDB_NETLIST* netlist, CDB_ATOM_NETLIST* atom_netlist,
                                                CMP_FACADE* facade, std::string* error)
{
    RTM_ASSERT(netlist != nullptr);
    L_DUMP_CONTEXT context(facade);
    const DEV_DEVICE* device = context.device;
    const DYGR_DIE_INFO* die_info = context.die_info;
    const DRIX::UTIL& util = context.util;
    RTM_CORNER_MGR& corner_mgr = context.corner_mgr;

    L_WIRE_STATE& state = l_wire_state();
    // The running stage decides which pair of tables is filled. The flag is set only after the
    // collection has come to its end.
    if (rtm_is_kfit_route()) {
        l_collect_wire_timing_data(state.route_wires, state.route_iterms, &corner_mgr, util, die_info, netlist,
                                   atom_netlist, facade);
        state.route_done = true;
    } else {
        RTM_ASSERT(rtm_is_kfit_finalize());
        l_collect_wire_timing_data(state.final_wires, state.final_iterms, &corner_mgr, util, die_info, netlist,
                                   atom_netlist, facade);
        state.final_done = true;
    }
    // With one stage collected there is nothing to compare yet, so the call succeeds without
    // creating files. In a usual sequence the route call returns here and the finalize call goes
    // on to write.
    if (!state.route_done || !state.final_done) return true;

    L_DUMP_FILES out("dump_wire_timing_data");
    char header[256];
    // The eight leading blanks stand over the bracketed tag of the rows, and each heading of 20
    // columns over one group of four values.
    std::snprintf(header, sizeof header, "        %10s %45s  %10s %45s   %20s    %20s    %20s\n", "SRC ENUM", "SRC LOC",
                  "DST ENUM", "DST LOC", "DELTA MIN RF MAX RF", "ROUTE MIN RF MAX RF", "FINAL MIN RF MAX RF");
    std::vector<std::fstream*> files;
    // The records of both stages are written by corner number into these files, so the route and
    // finalize runs must have the same corners in the same order.
    for (unsigned long i = 0; i < corner_mgr.get_num_corners(); ++i) {
        std::fstream* file = out.open("wire_delays." + l_get_full_corner_name(device, corner_mgr.get_model(i)));
        *file << header;
        files.push_back(file);
    }
    // Marks of an earlier writing run whose files failed are void.
    l_clear_marks(state.final_wires);
    l_clear_marks(state.final_iterms);
    // Both comparing passes come before the two finalize-only passes, which depend on the marks
    // set here.
    l_write_tables(state.route_wires, state.final_wires, files);
    l_write_tables(state.route_iterms, state.final_iterms, files);
    l_write_final_only(state.final_wires, files);
    l_write_final_only(state.final_iterms, files);
    if (!out.close_all()) {
        // The tables and flags stay for a run that can write them.
        if (error != nullptr) *error = out.error();
        return false;
    }
    // Emptied only once all files are written. Records left behind would appear in the next
    // comparison as wires of a route run they do not belong to.
    state.route_wires.clear();
    state.route_iterms.clear();
    state.final_wires.clear();
    state.final_iterms.clear();
    // With both flags down, the next comparison again needs a route and a finalize collection of
    // its own.
    state.route_done = false;
    state.final_done = false;
    return true;
}
