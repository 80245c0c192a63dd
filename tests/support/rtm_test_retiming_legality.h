// Whether one atom netlist is a retiming of another, read from the structure
// alone: for designs the cycle simulator refuses (combinational loops).
//
// A connection runs from an output of an atom that is no flip-flop to a data
// input of one that is no flip-flop, through the data inputs of flip-flops
// (a bypassed flip-flop is a wire); its weight is the number of registers on
// it. The other netlist is a retiming when it has the same connections, each
// of weight w' = w + r(driver) - r(sink) for one lag r per atom, the ports
// sharing one lag (latencies from inputs to outputs are kept). Constant
// drivers (LUTs without inputs) give no connection: a constant passes any
// register. Control inputs of flip-flops end no connection.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"

// Weights of a netlist's connections, by (driver name, sink name|port).
inline std::map<std::pair<std::string, std::string>, int> rtm_test_connection_weights(const CDB_ATOM_NETLIST& nl)
{
    std::map<std::pair<std::string, std::string>, int> out;
    for (const CDB_ATOM_NODE* a : nl.nodes()) {
        if (a->is_ff() || (a->is_lutcell_comb() && a->iterms().empty())) continue;
        std::vector<std::pair<const CDB_ATOM_NODE*, int>> stack{{a, 0}};
        while (!stack.empty()) {
            const auto [u, w] = stack.back();
            stack.pop_back();
            for (const auto& o : u->oterms())
                for (const CDB_ATOM_ITERM* s : o->fanout()) {
                    if (s->get_port_type() == DB_IPORT_CLK) continue;
                    const CDB_ATOM_NODE* v = s->get_my_node();
                    if (!v->is_ff()) {
                        out[{a->get_string_hpath(), v->get_string_hpath() + "|" + s->get_port_name()}] = w;
                    } else if (s->get_port_type() == DB_IPORT_D) {
                        stack.emplace_back(v, w + (CUT_DRIX_UTIL::is_ff_bypassed(v) ? 0 : 1));
                    }
                }
        }
    }
    return out;
}

// Success when `after` is a retiming of `before`; the failure names a
// connection that is missing or whose weight no lag explains.
inline testing::AssertionResult rtm_test_is_retiming_of(const CDB_ATOM_NETLIST& before, const CDB_ATOM_NETLIST& after)
{
    std::set<std::string> ports;  // one lag: the empty name
    for (const CDB_ATOM_NODE* a : before.nodes())
        if (a->is_io_ibuf() || a->is_io_obuf()) ports.insert(a->get_string_hpath());
    const auto w0 = rtm_test_connection_weights(before);
    const auto w1 = rtm_test_connection_weights(after);
    for (const auto& c : w1)
        if (w0.count(c.first) == 0)
            return testing::AssertionFailure() << "new connection " << c.first.first << " -> " << c.first.second;
    // Lags relative to a root per group: parent[x] = (p, r(x) - r(p)).
    std::map<std::string, std::pair<std::string, int>> parent;
    std::function<std::pair<std::string, int>(const std::string&)> find = [&](const std::string& x) {
        const auto it = parent.find(x);
        if (it == parent.end() || it->second.first == x) {
            if (it == parent.end()) parent[x] = {x, 0};
            return std::make_pair(x, 0);
        }
        const auto up = find(it->second.first);
        std::pair<std::string, int>& link = parent[x];
        link = {up.first, link.second + up.second};
        return link;
    };
    for (const auto& c : w0) {
        const auto found = w1.find(c.first);
        if (found == w1.end())
            return testing::AssertionFailure() << "lost connection " << c.first.first << " -> " << c.first.second;
        const auto lag_of = [&](const std::string& name) { return ports.count(name) != 0 ? std::string() : name; };
        const std::string u = lag_of(c.first.first);
        const std::string v = lag_of(c.first.second.substr(0, c.first.second.rfind('|')));
        const int diff = found->second - c.second;  // r(u) - r(v)
        const auto [ru, ou] = find(u);
        const auto [rv, ov] = find(v);
        if (ru != rv) {
            parent[rv] = {ru, ou - diff - ov};
        } else if (ou - ov != diff) {
            return testing::AssertionFailure() << "connection " << c.first.first << " -> " << c.first.second << " goes from "
                                               << c.second << " to " << found->second
                                               << " registers, which no lag of its ends gives";
        }
    }
    return testing::AssertionSuccess();
}
