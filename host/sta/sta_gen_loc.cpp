// The host's locate node of a timing-netlist node.
#include "host/sta/sta_gen_loc.h"

#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

MSG_GEN_LOC_NODE* sta_create_gen_loc_node_for_tdb_node(const TDB_NODE* tdb_node)
{
    // Tested before the allocation and before the first use of the pointer.
    if (tdb_node == nullptr) MSG_INTERNAL_ERROR::report("tdb_node", "STA", __FILE__, __LINE__);
    auto* node = new MSG_GEN_LOC_NODE();
    std::string name;
    tdb_node->get_string_name(name, 0);
    node->set_name(name);
    node->set_second_name(name);
    node->set_kind(MSG_GEN_LOC_NODE::KIND_NAME);
    node->set_index(-1);
    // The register test comes first, so it wins if both hold; a node that is neither keeps the
    // type a new locate node starts with.
    if (tdb_node->is_reg_or_latch())
        node->set_atom_type(MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER);
    else if (tdb_node->is_pin())
        node->set_atom_type(MSG_GEN_LOC_NODE::ATOM_TYPE_PIN);
    // The output term is looked up only when there is no input term, so at most one port is set
    // here, and a node with neither term gets no port.
    if (const CDB_ATOM_ITERM* iterm = tdb_node->get_iterm()) {
        node->set_has_input_port(true);
        node->set_input_port(static_cast<DB_INPUT_PORT_TYPE>(iterm->get_port_type()));
    } else if (const CDB_ATOM_OTERM* oterm = tdb_node->get_oterm()) {
        node->set_has_output_port(true);
        node->set_output_port(static_cast<DB_OUTPUT_PORT_TYPE>(oterm->get_port_type()));
    }
    return node;
}
