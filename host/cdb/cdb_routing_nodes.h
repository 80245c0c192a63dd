// Keeping a routing's built nodes in line with route trees that were remade
// or erased, without building the nodes of every net again.
#pragma once

#include <vector>

class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;

// The output terms' trees were remade or erased since the nodes were built.
// Their old nodes go, and the remade trees get nodes below their old source
// nodes (keeping their places among the tops) as a build makes them: the
// nodes then read as after CDB_RE_ROUTING_BASE::rebuild_nodes (the same
// tops, children and sink mappings in the same order; node ids differ).
// Where that cannot be had so (an editor has changed the nodes, a term's
// old source node was no top or led a routing-register pair, a remade tree
// had no source node, a routing register's route continues the route
// above it, no tree is gone), or where the terms are more than a quarter
// of the routed nets (a build then costs less), all nodes are built again. Nothing is done on nodes not yet
// built: they are built on first use.
void cdb_update_routing_nodes(CDB_RE_ROUTING& routing, const std::vector<const CDB_ATOM_OTERM*>& terms);
