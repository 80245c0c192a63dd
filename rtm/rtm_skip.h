// Skip rules: which netlist edges the retimer ignores, and the one printed
// form of an edge used by every log line and message.
#pragma once

#include <string>

class TDB_EDGE;
class TDB_NETLIST;
class RTM_EDGE;
class RTM_NETLIST;

// "<null>" for no edge; otherwise "ID: SRC => DST" with the end nodes' names
// ("<null>" for a missing end). Host names in the default hierarchy-path
// format, retiming names by RTM_NODE::get_string_name.
template <class EDGE, class NETLIST>
void edge_string_name(EDGE edge, const NETLIST* netlist, std::string& out);
template <class EDGE, class NETLIST>
std::string edge_string_name(EDGE edge, const NETLIST* netlist);

template <>
void edge_string_name<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge, const TDB_NETLIST* netlist,
                                                    std::string& out);
template <>
void edge_string_name<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge, const RTM_NETLIST* netlist,
                                                    std::string& out);

// The skip rules object. Static edge classifiers need no object.
class RTM_SKIP
{
public:
    // A synchronous edge from a clock input of a non-flip-flop atom into a
    // register of the same atom: a clock used as data inside the atom. False
    // unless one of the clock-as-data options is on.
    template <class EDGE, class NETLIST>
    static bool is_non_ff_clk_as_data_edge(EDGE edge, const NETLIST* netlist);
};

template <>
bool RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge,
                                                                        const TDB_NETLIST* netlist);

template <class EDGE, class NETLIST>
std::string edge_string_name(EDGE edge, const NETLIST* netlist)
{
    std::string out;
    edge_string_name<EDGE, NETLIST>(edge, netlist, out);
    return out;
}
