// A generated BLIF test design: a two-register loop that file-order placement
// spreads over logic blocks, so that every connection of the loop has a
// routing wire with register sites.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"

// r1 -> three LUTs -> r2 -> three LUTs -> r1 on clock clk, with input a and
// outputs y (from r2) and z. Each loop LUT is followed, in file order, by a
// block's worth (`block_sites` - 1) of LUTs of an unrelated chain from a to
// z, so that each loop LUT gets a logic block of its own. The two halves are
// alike: retiming has nothing to gain, and the loop alone limits the period.
//
// `second_half` LUTs (at least 2) run from r2 back to r1: with more than 3
// the loop is unbalanced, and a register must move to balance it.
inline std::string rtm_test_spread_loop_blif(const std::string& r1, const std::string& r2, int block_sites = 10,
                                             int second_half = 3)
{
    std::vector<std::pair<std::string, std::string>> loop = {
        {r1 + " a n2", "11 1"}, {"n2 n3", "0 1"}, {"n3 n4", "0 1"}, {r2 + " a k1", "10 1"}};
    for (int k = 1; k < second_half; ++k)
        loop.push_back(
            {"k" + std::to_string(k) + " " + (k + 1 < second_half ? "k" + std::to_string(k + 1) : "m1"), "0 1"});
    std::string text = ".model loop\n.inputs a clk\n.outputs y z\n";
    std::string previous = "a";
    int filler = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        text += ".names " + loop[i].first + "\n" + loop[i].second + "\n";
        for (int k = 0; i + 1 < loop.size() && k + 1 < block_sites; ++k) {
            const std::string next = "f" + std::to_string(++filler);
            text += ".names " + previous + " " + next + "\n1 1\n";
            previous = next;
        }
    }
    text += ".names " + previous + " z\n1 1\n";
    text += ".latch n4 " + r2 + " re clk 0\n.latch m1 " + r1 + " re clk 0\n.names " + r2 + " y\n1 1\n.end\n";
    return text;
}

// Gives the flip-flop `reg` an asynchronous clear (port 39) driven by the
// input pin `pin`; false when either is missing. For a design's atoms before
// its timing is built.
inline bool rtm_test_add_asynch_clear(CDB_ATOM_NETLIST& atoms, const std::string& reg, const std::string& pin)
{
    CDB_ATOM_NODE* ff = nullptr;
    CDB_ATOM_OTERM* driver = nullptr;
    for (int id = 0; id < atoms.num_atoms(); ++id) {
        CDB_ATOM_NODE* atom = atoms.get_atom(id);
        if (atom == nullptr) continue;
        if (atom->is_ff() && atom->get_string_hpath() == reg) ff = atom;
        if (atom->is_io_ibuf() && atom->get_string_hpath() == pin)
            for (const auto& o : atom->oterms()) driver = o.get();
    }
    if (ff == nullptr || driver == nullptr) return false;
    atoms.connect(driver, atoms.add_iterm(ff, DB_IPORT_ACLR, 0, "clrn"));
    return true;
}
