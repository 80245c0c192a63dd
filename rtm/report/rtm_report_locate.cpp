// GUI locate objects: the node and connection builders, register numbers
// and labels, port strings, the locatable-node test and the last path object
// with a critical-chain table.
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dbs/dbs_translator.h"
#include "host/msg/msg.h"
#include "host/msg/msg_gen_loc.h"
#include "host/rdb/rdb.h"
#include "host/sta/sta_gen_loc.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/report/rtm_report.h"

// Builds the nodes and connections that make up a locate string and answers small questions about
// nodes and path folders. Builders return new objects that the caller owns until it passes them to
// a connection or a path. A named node gets its ports first and then its register number and
// label, which are looked up by the name already set on it. A connection can carry routing
// elements, each added as a sub connection from the element to itself.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Level 2 messages also need RTM_LOCATE_VERBOSE at the places that call this.
bool l_debug_level_2() { return MSG_D::debug_messages_enabled("RTM", 2); }

MSG_GEN_LOC_NODE* l_re_node(unsigned int re_gid)
{
    // The illegal id marks a node without a routing element, so callers must filter it out before
    // they come here.
    if (re_gid == DEV_ILLEGAL_GLOBAL_ID) l_internal_error("re_gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
    auto* node = new MSG_GEN_LOC_NODE();
    node->set_kind(MSG_GEN_LOC_NODE::KIND_ROUTING_ELEMENT);
    node->set_gid(re_gid);
    return node;
}

}  // namespace

MSG_GEN_LOC_NODE* RTM_REPORT::build_loc_re_node(unsigned int re_gid) { return l_re_node(re_gid); }

MSG_GEN_LOC_CONNECTION* RTM_REPORT::build_loc_re_connection(unsigned int re_gid)
{
    // Both ends stand for the same routing element, but they are two objects because the
    // connection takes each end over separately.
    MSG_GEN_LOC_NODE* from = l_re_node(re_gid);
    MSG_GEN_LOC_NODE* to = nullptr;
    try {
        to = l_re_node(re_gid);
    } catch (...) {
        // If the second node cannot be built, `from` is not yet part of a connection, so it is
        // freed here before the exception goes on.
        delete from;
        throw;
    }
    return new MSG_GEN_LOC_CONNECTION(from, to);
}

// Leaves the host timing code to fill in the node; register number and label are not set here, so
// a caller that wants them calls set_reg_id_and_label_for_locate_node.
MSG_GEN_LOC_NODE* RTM_REPORT::build_loc_tdb_node(const TDB_NODE* tdb_node)
{
    if (tdb_node == nullptr) l_internal_error("tdb_node", __LINE__);
    MSG_GEN_LOC_NODE* node = sta_create_gen_loc_node_for_tdb_node(tdb_node);
    if (CFG::RTM_LOCATE_VERBOSE.m_value && l_debug_level_2())
        RTM_DBG::msg("Locate: Creating a node: %s|%s", node->get_name().c_str(),
                     get_locate_node_port_string_name(node).c_str());
    return node;
}

MSG_GEN_LOC_NODE* RTM_REPORT::build_locate_node(const std::string& name, MSG_GEN_LOC_NODE::ATOM_TYPES atom_type,
                                                DB_INPUT_PORT_TYPE input_port, DB_OUTPUT_PORT_TYPE output_port,
                                                const std::string& second_name, const std::string& extra_label)
{
    auto* node = new MSG_GEN_LOC_NODE();
    node->set_name(name);
    node->set_kind(MSG_GEN_LOC_NODE::KIND_NAME);
    node->set_atom_type(atom_type);
    node->set_index(-1);
    // The largest enum value means that no port was given. If both ports are passed, the output is
    // applied second and wins, since it clears the input flag; a node built here shows one port at
    // most.
    if (input_port != dsym_get_max_enum<DB_INPUT_PORT_TYPE>()) {
        node->set_has_input_port(true);
        node->set_input_port(input_port);
        node->set_has_output_port(false);
    }
    if (output_port != dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()) {
        node->set_has_output_port(true);
        node->set_output_port(output_port);
        node->set_has_input_port(false);
    }
    node->set_second_name(second_name);
    // Must follow set_name, as the register number is found by the node's name.
    set_reg_id_and_label_for_locate_node(node, extra_label);
    if (CFG::RTM_LOCATE_VERBOSE.m_value && l_debug_level_2())
        RTM_DBG::msg("Locate: Creating a node: %s|%s", node->get_name().c_str(),
                     get_locate_node_port_string_name(node).c_str());
    return node;
}

// Takes over `from` and `to`, so the caller must have given them up and may reuse only copies.
// `re_gids` lists the routing elements between them and may be empty.
MSG_GEN_LOC_CONNECTION* RTM_REPORT::build_loc_connection(MSG_GEN_LOC_NODE* from, MSG_GEN_LOC_NODE* to,
                                                         const std::vector<unsigned int>& re_gids)
{
    auto* connection = new MSG_GEN_LOC_CONNECTION(from, to);
    try {
        const bool verbose = CFG::RTM_LOCATE_VERBOSE.m_value;
        if (verbose)
            RTM_DBG::msg("Locate: Creating a connection from %s|%s to %s|%s", from->get_name().c_str(),
                         get_locate_node_port_string_name(from).c_str(), to->get_name().c_str(),
                         get_locate_node_port_string_name(to).c_str());
        for (const unsigned int gid : re_gids) {
            connection->add_sub_connection(build_loc_re_connection(gid));
            if (verbose && l_debug_level_2()) RTM_DBG::msg("Locate:     Sub connection on gid: %u", gid);
        }
        if (verbose) connection->set_verbose(true);
    } catch (...) {
        // The connection already holds both nodes and the sub connections added so far, so
        // deleting it is the only cleanup needed.
        delete connection;
        throw;
    }
    return connection;
}

void RTM_REPORT::set_reg_id_and_label_for_locate_node(MSG_GEN_LOC_NODE* node, const std::string& extra_label)
{
    if (!m_register_numbers.empty()) {
        auto it = m_register_numbers.find(node->get_name());
        // A name without a number is normal and leaves the node's id as it was.
        if (it != m_register_numbers.end()) node->set_reg_id(it->second);
    }
    std::string label = node->get_label();
    if (!extra_label.empty()) label += extra_label;
    // In verbose mode an unlabelled node shows its name, so that it can be recognised.
    if (CFG::RTM_LOCATE_VERBOSE.m_value && label.empty()) label = node->get_name();
    node->set_label(label);
    node->set_second_name(node->get_name());
}

// Serves the debug messages. An input port is preferred over an output port, and a null node gives
// an empty string.
std::string RTM_REPORT::get_locate_node_port_string_name(const MSG_GEN_LOC_NODE* node) const
{
    if (node == nullptr) return std::string();
    const int max_in = static_cast<int>(dsym_get_max_enum<DB_INPUT_PORT_TYPE>());
    const int max_out = static_cast<int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>());
    // An absent port is mapped to the enum's maximum, so the tests below treat it like a port
    // explicitly set to that value.
    const int in = node->has_input_port() ? static_cast<int>(node->get_input_port()) : max_in;
    const int out = node->has_output_port() ? static_cast<int>(node->get_output_port()) : max_out;
    if (in == max_in && out == max_out) return "MAX_INPUT_&&_OUTPUT";
    const DBS_TRANSLATOR translator;
    if (in >= 0 && in < max_in) return translator.get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(in));
    if (out >= 0 && out < max_out) return translator.get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(out));
    return std::string();
}

bool RTM_REPORT::is_locatable_node(RNL_NODE_P node) const
{
    if (!node.is_present()) l_internal_error("node", __LINE__);
    // A retiming node reaches the terms of the host node it stands for.
    if (node.get_iterm() != nullptr || node.get_oterm() != nullptr) return true;
    // A node without an input or output term still counts when it is a keeper.
    return node.is_keeper();
}

RDB_PATH_OBJECT* RTM_REPORT::get_last_path_object_with_critical_chain_table(int ct) const
{
    // The sign is tested before the cast, because a negative ct would turn into a huge index.
    if (ct < 0 || static_cast<size_t>(ct) >= m_ct_path_folders.size()) return nullptr;
    const RDB_PATH_FOLDER_OBJECT* folder = m_ct_path_folders[static_cast<size_t>(ct)];
    if (folder == nullptr) return nullptr;
    RDB_PATH_OBJECT* last = nullptr;
    for (size_t i = 0; i < folder->get_object_count(); ++i) {
        RDB_OBJECT* object = folder->get_object(i);
        // The type is checked before the static_cast, as a folder can also hold tables and other
        // objects.
        if (object->get_type() != RDB_OBJECT_TYPE_PATH_OBJECT) continue;
        auto* path = static_cast<RDB_PATH_OBJECT*>(object);
        // There is no early exit, so a later match replaces an earlier one. The result still
        // belongs to the folder.
        if (path->get_critical_chain_table() != nullptr) last = path;
    }
    return last;
}
