// The update of the per-net route trees at the routing registers of the atom netlist.
#pragma once

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;

// A flip-flop placed at a routing-element gid, with its data input and
// output; false for any other atom.
bool cdb_placed_register_terms(const CDB_ATOM_NODE* a, const CDB_ATOM_ITERM*& d, const CDB_ATOM_OTERM*& q);

// Host side: brings the per-net route trees in line with the routing
// registers of the atom netlist (flip-flops placed at routing-element gids)
// as atom edits leave them, and does nothing on trees already in line:
//   - rejoin: the route led by the element of a register that is deleted or
//     no longer placed there goes back below that element in the route that
//     ended at the register's data input; the data input's leaf goes;
//   - split: a register at a routing-element gid whose data input is driven
//     by an output whose route uses that element gets the element as its
//     data input's leaf, and the route below the element, with the leaves of
//     the sinks the register now drives, becomes its output's route, led by
//     the element;
//   - afterwards a route keeps only the leaves of the sinks its output
//     drives, and deleted outputs keep no route.
// Routes are visited in atom-id and output order. The scans over the whole
// design, and the splits of registers whose routes and elements are apart,
// run on the host's threads; the routes they leave do not depend on how many
// there are.
void cdb_update_routes_at_routing_registers(CDB_RE_ROUTING& routing);
