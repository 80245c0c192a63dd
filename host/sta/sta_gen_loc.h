// The host's locate node of a timing-netlist node.
#pragma once

#include "host/msg/msg_gen_loc.h"

class TDB_NODE;

// A new locate node (the caller owns it) of kind 0 named by the node's name
// (format 0), of viewer atom type 2 for a register or latch, 1 for a pin, 0
// otherwise; the port of the node's atom input term (input flag) or else of
// its atom output term (output flag); index -1; the second name is the name.
// Null is a host internal error "tdb_node".
MSG_GEN_LOC_NODE* sta_create_gen_loc_node_for_tdb_node(const TDB_NODE* tdb_node);
