// Critical-chain locate strings: the locate nodes and connections of a chain,
// carry-skip constructions, labels of buried block registers, the viewer atom
// type, and the renaming of chain tables and locate strings after the atom
// netlist was rewritten.
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/msg/msg_gen_loc.h"
#include "host/rdb/rdb.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/report/rtm_report.h"
#include "rtm/resolution/rtm_atom_mgr.h"

// Turns the entries of negative-cycle paths into locate nodes and connections, and renames
// finished results later. build_loc_critical_chain_string makes one section per path through
// build_loc_path, which collects routing gids until the next placed node and hands them to the
// connection into it. Connections take over their end nodes, so a node that is needed again has to
// be copied. The carry-skip map is shared by the paths of one chain and cleared before the next.
// update_critical_chain_nodes runs separately, on report objects that already hold their tables
// and strings.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using NODE_PTR = std::unique_ptr<MSG_GEN_LOC_NODE>;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

bool l_locate_debug() { return CFG::RTM_LOCATE_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// The largest enum value is what build_locate_node takes as "no port on this side".
constexpr DB_INPUT_PORT_TYPE NO_IN = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
constexpr DB_OUTPUT_PORT_TYPE NO_OUT = dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>();

// Data inputs of a carry-skip pseudo node, by the source's position (from 1).
const int data_input_ports[] = {12, 13, 14, 15, 16, 17, 18};
// Seven, which also limits how many sources of one instance can get a carry-skip construction.
constexpr size_t l_num_data_input_ports = sizeof(data_input_ports) / sizeof(data_input_ports[0]);

// A retiming node finds its host node through the timing netlist, so the result depends on `rnl`
// for such nodes. Callers below treat a null result as an internal error.
const TDB_NODE* l_host_node(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    if (!node.is_rtm()) return node.get_tdb_node();
    return node.get_rtm_node()->get_tdb_node(rnl != nullptr ? rnl->get_tdb_netlist() : nullptr);
}

bool l_is_block_atom(const CDB_ATOM_NODE* atom)
{
    // The null test comes first, so a node without an atom is simply not a block.
    return atom != nullptr && (atom->is_ram() || atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom));
}

// The text after the last '|' (runs of '|' count as one).
std::string l_after_last_bar(const std::string& name)
{
    // Trailing bars are skipped first, so "a|b||" gives "b". A name without a bar is returned
    // whole, and one that is empty or only bars gives an empty string.
    const size_t end = name.find_last_not_of('|');
    if (end == std::string::npos) return std::string();
    const size_t bar = name.find_last_of('|', end);
    return bar == std::string::npos ? name.substr(0, end + 1) : name.substr(bar + 1, end - bar);
}

bool l_ends_with(const std::string& text, const std::string& suffix)
{
    // The size is compared first, since the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void l_replace_all(std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text would match at every position and the loop would not end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues after the inserted text, so a replacement that contains the search text, such
        // as "a" by "aa", is not matched again.
        pos += to.size();
    }
}

}  // namespace

void RTM_REPORT::build_loc_critical_chain_string(const RTM_NC_PATHS& paths, std::string& out)
{
    // Sources are remembered per chain. Entries left from an earlier chain would make its
    // carry-skips look already drawn in this one.
    instance_name_to_carry_skip_hash.clear();
    MSG_GEN_LOC_CRITICAL_CHAIN chain;
    for (const RTM_NC_PATH& path : paths) {
        if (l_locate_debug()) RTM_DBG::msg("Locate: Start critical chain section");
        // The new path is handed to the chain as its next section, so sections keep the order of
        // `paths`.
        chain.add_critical_chain_section(build_loc_path(path));
        if (l_locate_debug()) RTM_DBG::msg("Locate: End critical chain section");
    }
    chain.to_tcl_string(out);
}

// The keeper slot gives a first answer and the atom can then refine it. A node that cannot be
// located has no type.
MSG_GEN_LOC_NODE::ATOM_TYPES RTM_REPORT::get_viewer_atom_type(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    if (!is_locatable_node(node)) return MSG_GEN_LOC_NODE::ATOM_TYPE_NONE;
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    if (slot_mgr == nullptr) l_internal_error("slot_mgr", __LINE__);
    MSG_GEN_LOC_NODE::ATOM_TYPES base = MSG_GEN_LOC_NODE::ATOM_TYPE_NONE;
    // An unknown slot type means that the node is not at a keeper site, and then neither the
    // register nor the pin answer applies.
    const bool keeper_site = slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;
    if (node.is_reg_or_latch() && keeper_site) {
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, *slot_mgr);
        // A register placed at an input term or on a routing element is a routing register. This
        // returns at once, so the atom lookup below cannot turn it into an ordinary register.
        if (slot.get_type() == RTM_NODE_TYPE_ITERM || slot.get_type() == RTM_NODE_TYPE_RE)
            return MSG_GEN_LOC_NODE::ATOM_TYPE_ROUTING_REGISTER;
        base = MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER;
    } else if (node.is_pin() && keeper_site) {
        base = MSG_GEN_LOC_NODE::ATOM_TYPE_PIN;
    }
    const CDB_ATOM_NODE* atom = m_flow_state->rnl_netlist()->get_atom_from_node(node);
    // Without an atom, or with one of no special kind, the answer from the slot stands.
    if (atom == nullptr) return base;
    if (atom->is_ff()) return MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER;
    if (atom->is_ram() || atom->is_lutram()) return MSG_GEN_LOC_NODE::ATOM_TYPE_RAM;
    if (CUT_DRIX_UTIL::is_a_mac(atom)) return MSG_GEN_LOC_NODE::ATOM_TYPE_DSP;
    return base;
}

// Adds the name of a pending block register to the label of `node` and uses `block` up. Does
// nothing when no block is pending. The port side of `node` decides whether the block is called
// its input or its output register.
void RTM_REPORT::label_buried_register_block(MSG_GEN_LOC_NODE* node, std::unique_ptr<MSG_GEN_LOC_NODE>& block,
                                             int num_block_regs, const MSG_GEN_LOC_PATH& path)
{
    if (!block) return;
    std::string label;
    // From the second block register of a path on, a label may already exist on another node
    // object with the same name, because nodes are copied into connections. That label is taken as
    // the base so that its text is carried on. Sources are searched before destinations, and the
    // first match ends the search.
    if (num_block_regs >= 2) {
        bool found = false;
        for (size_t i = 0; i < path.get_connection_count() && !found; ++i) {
            const MSG_GEN_LOC_NODE* source = path.get_connection(i)->get_source();
            if (source->get_name() == node->get_name()) {
                label = source->get_label();
                found = true;
            }
        }
        for (size_t i = 0; i < path.get_connection_count() && !found; ++i) {
            const MSG_GEN_LOC_NODE* destination = path.get_connection(i)->get_destination();
            if (destination->get_name() == node->get_name()) {
                label = destination->get_label();
                found = true;
            }
        }
    }
    // A fresh label starts with the short name of the node: "top|ff1" gives "ff1" and a line
    // break.
    if (label.empty()) label = l_after_last_bar(node->get_name()) + "\n";
    const std::string block_name = l_after_last_bar(block->get_label());
    if (node->has_input_port()) {
        // When an output register is already listed, the input register is put in front of it;
        // otherwise it goes at the end. The test for a position above zero leaves a label that
        // starts with the output text to the second case.
        const size_t pos = label.find("Output Register: ");
        if (pos != std::string::npos && pos > 0)
            label.insert(pos, "Input Register: " + block_name + "\n");
        else
            label = label + "\n Input Register: " + block_name;
    } else if (node->has_output_port()) {
        label = label + "\n Output Register: " + block_name;
    } else {
        RTM_DBG::msg("Found a node that has neither input port type or output port type: %s", label.c_str());
        // Without a port there is no side to name, so the node ends up with an empty label.
        label.clear();
    }
    node->set_label(label);
    // The block is consumed, so it will not be added to a later node as well.
    block.reset();
}

// Returns a new path that the caller owns. Entries fall into three groups: routing elements add to
// `re_gids`, buried registers of RAM, LUT RAM or MAC atoms only change a label, and other
// locatable nodes become nodes with connections. An empty path is an internal error, because the
// first entry decides the kind.
MSG_GEN_LOC_PATH* RTM_REPORT::build_loc_path(const RTM_NC_PATH& path)
{
    if (path.empty()) l_internal_error("!path.empty()", __LINE__);
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    if (slot_mgr == nullptr) l_internal_error("slot_mgr", __LINE__);

    auto loc_path = std::make_unique<MSG_GEN_LOC_PATH>();
    // The last placed node: a connection's destination, or (not connected
    // yet) `p_own`.
    MSG_GEN_LOC_NODE* p = nullptr;
    // Holds the last node while no connection owns it. Once a connection does, this is empty and
    // `p` points into `loc_path`, which keeps the node alive.
    NODE_PTR p_own;
    // Routing elements seen since the last placed node, waiting for the next connection.
    std::vector<unsigned int> re_gids;
    std::string bypassed_name;
    bool bypassed = false;
    // A block register that came before any placed node waits here for the first one.
    NODE_PTR block;
    // Counts over the whole path and is not reset when a block is used, because
    // label_buried_register_block needs to know whether earlier labels may exist.
    int num_block_regs = 0;

    auto connect = [&](NODE_PTR from, NODE_PTR to, const std::vector<unsigned int>& gids) -> MSG_GEN_LOC_NODE* {
        // The address is read before release() gives the node to the connection, since it is what
        // the caller keeps as the new last node.
        MSG_GEN_LOC_NODE* destination = to.get();
        MSG_GEN_LOC_CONNECTION* connection = build_loc_connection(from.release(), to.release(), gids);
        loc_path->add_connection(connection);
        return destination;
    };
    auto copy = [](const MSG_GEN_LOC_NODE* node) { return NODE_PTR(node->copy()); };
    // C becomes P: placed (a connection's destination) or kept here.
    auto set_p_placed = [&](MSG_GEN_LOC_NODE* node) {
        p = node;
        p_own.reset();
    };
    auto set_p_own = [&](NODE_PTR node) {
        // The assignment frees a node held from before, so `p` has to be set again right after it.
        p_own = std::move(node);
        p = p_own.get();
    };
    const std::vector<unsigned int> no_ids;

    for (const RTM_NC_PATH_ENTRY& entry : path) {
        const RNL_NODE_P node = entry.get_rnl_node();
        // 1.
        if (!node.is_present()) continue;
        const unsigned int re_gid = rnl->get_re_gid_for_node(node);
        // A node with a routing element is never placed itself; it only describes the way to the
        // next placed node.
        if (re_gid != DEV_ILLEGAL_GLOBAL_ID) {
            // 2.
            re_gids.push_back(re_gid);
        } else if (is_locatable_node(node)) {
            const CDB_ATOM_NODE* atom = rnl->get_atom_from_node(node);
            if (slot_mgr->is_buried_reg(node) && l_is_block_atom(atom)) {
                // 4.
                const TDB_NODE* tdb_node = l_host_node(node, rnl);
                if (tdb_node == nullptr) l_internal_error("tdb_node != nullptr", __LINE__);
                // Built from the host node but labelled with the full retiming name, whose last
                // part is what later appears in the register text.
                block.reset(build_loc_tdb_node(tdb_node));
                block->set_label(node.get_string_name(rnl));
                ++num_block_regs;
                // If a node was placed before, the block belongs to it and is used at once.
                // Otherwise it stays in `block` until the first node arrives.
                if (p != nullptr) label_buried_register_block(p, block, num_block_regs, *loc_path);
                // Leaves the collected gids and the bypass state alone, so the next placed node
                // sees them as if this entry were not there.
                continue;
            }
            // 5.
            const TDB_NODE* tdb_node = l_host_node(node, rnl);
            if (tdb_node == nullptr) l_internal_error("tdb_node != nullptr", __LINE__);
            NODE_PTR c(build_loc_tdb_node(tdb_node));
            c->set_atom_type(get_viewer_atom_type(node));
            set_reg_id_and_label_for_locate_node(c.get(), "");
            NODE_PTR x_in, x_out;
            // Reads the type that was just set, so it must stay after set_atom_type.
            const bool type3 = c->get_atom_type() == MSG_GEN_LOC_NODE::ATOM_TYPE_ROUTING_REGISTER;
            if (type3) {
                // A routing register is drawn with an entry and an exit node of the same name, so
                // that a connection can enter on one side and leave on the other.
                x_in.reset(build_locate_node(c->get_name(), MSG_GEN_LOC_NODE::ATOM_TYPE_ROUTING_REGISTER,
                                             static_cast<DB_INPUT_PORT_TYPE>(20), NO_OUT, "", ""));
                x_out.reset(build_locate_node(c->get_name(), MSG_GEN_LOC_NODE::ATOM_TYPE_ROUTING_REGISTER, NO_IN,
                                              static_cast<DB_OUTPUT_PORT_TYPE>(10), "", ""));
            }
            if (p == nullptr) {
                // Done before `c` is moved or copied, so the label goes along with it.
                label_buried_register_block(c.get(), block, num_block_regs, *loc_path);
                // A routing register in first place needs only its exit side. Any other first node
                // has nothing to connect to yet and is kept aside.
                if (type3)
                    set_p_placed(connect(std::move(c), std::move(x_out), re_gids));
                else
                    set_p_own(std::move(c));
            } else {
                // The last node may already belong to a connection as its destination, so the next
                // connection starts from a copy.
                NODE_PTR p_copy = copy(p);
                const bool c_in = c->has_input_port();
                const bool c_out = c->has_output_port();
                // An output on port 0 or 8 counts only if the two nodes have different names, so
                // staying inside one instance is not a carry-skip.
                const bool within_lab =
                    c_out && (c->get_output_port() == 0 || c->get_output_port() == 8) && p->get_name() != c->get_name();
                // Entering on port 2 from a node whose output is not port 0. When that output is
                // port 0, the construction below still applies but leaves out its first two
                // connections.
                const bool between_labs =
                    c_in && c->get_input_port() == 2 && (!p->has_output_port() || p->get_output_port() != 0);
                if (type3) {
                    // Three connections: the last node to the entry, the entry to the register,
                    // and the register to the exit. Only the first carries the gids, as the other
                    // two stay inside the register. The exit becomes the last node.
                    connect(std::move(p_copy), copy(x_in.get()), re_gids);
                    NODE_PTR c_copy = copy(c.get());
                    connect(std::move(x_in), std::move(c), no_ids);
                    set_p_placed(connect(std::move(c_copy), std::move(x_out), no_ids));
                } else if ((c_in && c->get_input_port() == 2) || within_lab || between_labs) {
                    // Carry-skip construction.
                    if (l_locate_debug())
                        RTM_DBG::msg("Locate: %s, is_carry_skip_within_lab = %d, is_carry_skip_between_labs = %d",
                                     c->get_name().c_str(), within_lab ? 1 : 0, between_labs ? 1 : 0);
                    const std::string& c_name = c->get_name();
                    const std::string& p_name = p->get_name();
                    size_t k = 0;
                    bool plain = false, nothing = false;
                    // The map lists, for each target instance, the names of the sources already
                    // connected to it. The position in that list selects the data input of the
                    // pseudo node.
                    auto it = instance_name_to_carry_skip_hash.find(c_name);
                    if (it == instance_name_to_carry_skip_hash.end() || it->second.empty()) {
                        if (l_locate_debug())
                            RTM_DBG::msg("Locate: instance_name_to_carry_skip_hash[%s] was NOT found", c_name.c_str());
                        // The first source leaves k at 0, so the construction uses
                        // data_input_ports[1], which is 13.
                        instance_name_to_carry_skip_hash[c_name] = {p_name};
                    } else {
                        if (l_locate_debug())
                            RTM_DBG::msg("Locate: instance_name_to_carry_skip_hash[%s] was found", c_name.c_str());
                        std::vector<std::string>& sources = it->second;
                        bool exists = false;
                        for (const std::string& s : sources) exists = exists || s == p_name;
                        if (exists) {
                            if (l_locate_debug())
                                RTM_DBG::msg("Locate: carryskip_input_already_exists for %s", p_name.c_str());
                            // A known source was already drawn, so with fewer than seven sources
                            // it is not drawn again. With seven or more, a plain connection is
                            // made instead.
                            if (sources.size() < l_num_data_input_ports)
                                nothing = true;
                            else
                                plain = true;
                        } else {
                            // Read before the push, so k is the position of the new name: the
                            // second source gets 1 and with it port 14.
                            k = sources.size();
                            sources.push_back(p_name);
                        }
                    }
                    // Keeps data_input_ports[k + 1] inside the array. The sixth source has k = 5
                    // and gets the last port, 18; the seventh has k = 6, and 6 + 1 reaches the
                    // size of 7, so it is connected plainly.
                    if (!nothing && !plain && k + 1 >= l_num_data_input_ports) plain = true;
                    if (nothing) {
                        // Nothing is drawn, but the walk still has to go on from `c`.
                        set_p_own(std::move(c));
                    } else if (plain) {
                        set_p_placed(connect(std::move(p_copy), std::move(c), re_gids));
                    } else {
                        // The pseudo node is named after the target instance, so the constructions
                        // of all its sources meet in one node, each on a data input of its own.
                        const std::string skip_name = c_name + "_CARRYSKIP";
                        const auto skip_type = MSG_GEN_LOC_NODE::ATOM_TYPE_CARRY_SKIP;
                        // All seven nodes are built while `c` is still held here, because n6 and
                        // n7 read its name and type and `c` is moved away at the end.
                        NODE_PTR n1(build_locate_node(p_name, p->get_atom_type(), NO_IN, NO_OUT, "", ""));
                        NODE_PTR n2(build_locate_node(p_name, p->get_atom_type(), NO_IN,
                                                      static_cast<DB_OUTPUT_PORT_TYPE>(0), "", ""));
                        NODE_PTR n3(build_locate_node(skip_name, skip_type,
                                                      static_cast<DB_INPUT_PORT_TYPE>(data_input_ports[k + 1]), NO_OUT,
                                                      "", ""));
                        NODE_PTR n4(build_locate_node(skip_name, skip_type, NO_IN, NO_OUT, "", ""));
                        NODE_PTR n5(build_locate_node(skip_name, skip_type, NO_IN, static_cast<DB_OUTPUT_PORT_TYPE>(0),
                                                      "", ""));
                        NODE_PTR n6(build_locate_node(c_name, c->get_atom_type(), static_cast<DB_INPUT_PORT_TYPE>(2),
                                                      NO_OUT, "", ""));
                        NODE_PTR n7(build_locate_node(c_name, c->get_atom_type(), NO_IN, NO_OUT, "", ""));
                        // Leads from the last node through its instance to output 0. If it already
                        // sits on output 0 this part is not needed, and the chain starts at n2.
                        if (within_lab || between_labs) {
                            NODE_PTR n1_copy = copy(n1.get());
                            connect(std::move(p_copy), std::move(n1), no_ids);
                            connect(std::move(n1_copy), copy(n2.get()), no_ids);
                        }
                        // From here the chain runs output 0, data input, pseudo node, its output
                        // 0, and input 2 of the target. A node that ends one connection and starts
                        // the next is passed once as a copy and once as itself.
                        connect(std::move(n2), copy(n3.get()), no_ids);
                        connect(std::move(n3), copy(n4.get()), no_ids);
                        connect(std::move(n4), copy(n5.get()), no_ids);
                        NODE_PTR n6_copy = copy(n6.get());
                        connect(std::move(n5), std::move(n6), no_ids);
                        // Here `c` is an output of the target, so two more connections lead
                        // through the instance to it. This makes eight in all, against six for
                        // between-labs alone and four when neither flag is set.
                        if (within_lab) {
                            NODE_PTR n7_copy = copy(n7.get());
                            connect(std::move(n6_copy), std::move(n7), no_ids);
                            set_p_placed(connect(std::move(n7_copy), std::move(c), no_ids));
                        } else {
                            // The chain already ended at input 2 of the target, so `c` is not
                            // connected but is kept as the start of the next connection.
                            set_p_own(std::move(c));
                        }
                    }
                } else {
                    // Plain connection.
                    if (bypassed) {
                        // Reached when the last entry handled by the loop was a bypassed register,
                        // so the type set from the atom is replaced.
                        c->set_atom_type(MSG_GEN_LOC_NODE::ATOM_TYPE_BYPASSED_REGISTER);
                        const size_t n = loc_path->get_connection_count();
                        MSG_GEN_LOC_NODE* previous =
                            n > 0 ? loc_path->get_connection(n - 1)->get_destination() : nullptr;
                        // If the latest connection ended on input port 20, that end and both nodes
                        // of the new connection are marked too. The two new nodes also take the
                        // name of the bypassed register, so that they are shown as one element.
                        if (previous != nullptr && previous->has_input_port() && previous->get_input_port() == 20) {
                            previous->set_atom_type(MSG_GEN_LOC_NODE::ATOM_TYPE_BYPASSED_REGISTER);
                            p_copy->set_atom_type(MSG_GEN_LOC_NODE::ATOM_TYPE_BYPASSED_REGISTER);
                            p_copy->set_name(bypassed_name);
                            c->set_name(bypassed_name);
                        }
                    }
                    set_p_placed(connect(std::move(p_copy), std::move(c), re_gids));
                }
            }
            // The gids belong to the way into this node. Without the clear they would appear again
            // on the next connection.
            re_gids.clear();
        }
        // 6.
        if (slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_FF && !node.is_keeper()) {
            // The entry has a flip-flop slot but holds no register, so its name is remembered for
            // the node that follows. Any other entry that gets this far clears the flag again.
            bypassed_name = node.get_string_name(rnl);
            bypassed = true;
        } else {
            bypassed = false;
        }
    }

    // The first entry alone decides the kind. Short is tested before long, and critical matters
    // only together with long.
    const RTM_NC_PATH_ENTRY& first = path.front();
    if (first.m_is_short)
        loc_path->set_kind(MSG_GEN_LOC_PATH::KIND_SHORT);
    else if (first.m_is_long && first.m_is_critical)
        loc_path->set_kind(MSG_GEN_LOC_PATH::KIND_LONG_CRITICAL);
    else if (first.m_is_long)
        loc_path->set_kind(MSG_GEN_LOC_PATH::KIND_LONG);
    else
        loc_path->set_kind(MSG_GEN_LOC_PATH::KIND_OTHER);
    return loc_path.release();
}

// Goes through `folder` and its subfolders. For each path object with a chain table, it replaces
// timing netlist names by the names the atom manager finds, in the table cells and in the locate
// string.
void RTM_REPORT::update_critical_chain_nodes(RDB_FOLDER_OBJECT* folder, RTM_ATOM_MGR* atom_mgr)
{
    if (folder == nullptr) l_internal_error("folder", __LINE__);
    if (atom_mgr == nullptr) l_internal_error("atom_mgr", __LINE__);
    const bool verbose = CFG::RTM_LOCATE_VERBOSE.m_value;
    for (size_t i = 0; i < folder->get_object_count(); ++i) {
        RDB_OBJECT* object = folder->get_object(i);
        if (object->get_type() == RDB_OBJECT_TYPE_FOLDER) {
            // Subfolders are handled by recursion, so path objects at any depth are reached.
            update_critical_chain_nodes(static_cast<RDB_FOLDER_OBJECT*>(object), atom_mgr);
            continue;
        }
        if (object->get_type() != RDB_OBJECT_TYPE_PATH_OBJECT) continue;
        auto* path_object = static_cast<RDB_PATH_OBJECT*>(object);
        // 1.
        std::string locate = path_object->get_gen_loc_path_str();
        if (verbose) RTM_DBG::msg("BC LOCATE BEFORE is %s", locate.c_str());
        // 2.
        RDB_TABLE_OBJECT* table = path_object->get_critical_chain_table();
        // Without rows there are no names to look up, and the heading search below needs row 0.
        if (table == nullptr || table->get_number_of_rows() == 0) continue;
        size_t column = 0;
        bool found = false;
        for (size_t c = 0; c < table->get_number_of_columns(); ++c) {
            // The column is found by its heading in row 0. The loop has no early exit, so the last
            // column with this heading is used.
            if (table->get_cell_text(0, c) == "Element") {
                column = c;
                found = true;
            }
        }
        // A table without an "Element" column has no names to rename.
        if (!found) continue;
        // 3.
        for (size_t r = 0; r < table->get_number_of_rows(); ++r) {
            const std::string text = table->get_cell_text(r, column);
            HDB_INSTANCE_NAME* iname = nullptr;
            // A name the atom manager does not know leaves its cell and the locate string
            // unchanged. The extra null test guards the calls on `iname` that follow.
            if (atom_mgr->get_hdb_name_from_tdb_string_name(text, iname) && iname != nullptr) {
                const std::string hpath = iname->get_short_hpath(0);
                RDB_TABLE_LOCATION_SCHEMA_ELEMENT* cell = rdb_create_table_element_from_iname(iname);
                cell->set_text(hpath);
                table->set_cell(r, column, cell);
                // The quotes are part of the search text, so only whole names match: replacing
                // "a|b" does not touch "a|b|c". Both names go through the same Tcl transformation
                // before they are compared or inserted.
                const std::string old_quoted = "\"" + ztcl_transform_string(text) + "\"";
                const std::string new_quoted = "\"" + ztcl_transform_string(hpath) + "\"";
                l_replace_all(locate, old_quoted, new_quoted);
                // Stored after each replacement, while `locate` keeps all earlier ones, so the
                // object ends up with the changes of every row.
                path_object->set_gen_loc_path_str(locate);
                if (verbose) {
                    RTM_DBG::msg("UPDATING TDB_NODE = %s to ATOM_NODE_NAME=%s", old_quoted.c_str(), new_quoted.c_str());
                    RTM_DBG::msg("BC LOCATE AFTER is %s", locate.c_str());
                }
            }
            // Register pins are listed as the register name plus a suffix, so the name is looked
            // up again without its last two characters.
            for (const char* suffix : {".d", ".q"}) {
                if (!l_ends_with(text, suffix)) continue;
                HDB_INSTANCE_NAME* base = nullptr;
                if (!atom_mgr->get_hdb_name_from_tdb_string_name(text.substr(0, text.size() - 2), base) ||
                    base == nullptr)
                    continue;
                // Skips the dot and puts a bar in its place: "r.d" is looked up as "r", and the
                // cell shows the found path followed by "|d".
                const std::string new_suffix = std::string("|") + (suffix + 1);
                const std::string hpath = base->get_short_hpath(0);
                RDB_TABLE_LOCATION_SCHEMA_ELEMENT* cell = rdb_create_table_element_from_iname(base);
                cell->set_text(hpath + new_suffix);
                table->set_cell(r, column, cell);
                RTM_DBG::msg("UPDATING TDB_NODE = %s to ATOM_NODE_NAME=%s%s", text.c_str(), hpath.c_str(),
                             new_suffix.c_str());
            }
        }
    }
}
