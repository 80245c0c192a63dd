// A design-file fixture of logic-block clock-enable and synchronous-clear
// register sites: flip-flops in one block whose enable and clear inputs come
// from register qe through local input multiplexers (each with a register
// site) and the block's lines into the block's register sites.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/dygr/dygr.h"

// Six flip-flops on one input, a seventh (qe) that will drive their enables
// and clears; a LUT joins them.
inline const char* const s_lab_slots_blif = R"(.model lab_slots
.inputs a en
.outputs z
.latch en qe 0
.latch a q0 0
.latch a q1 0
.latch a q2 0
.latch a q3 0
.latch a q4 0
.latch a q5 0
.names qe q0 q1 q2 q3 q4 z
111111 1
.end
)";

// The fixture's flip-flops: where each sits in block (RTM_TEST_LAB_X, RTM_TEST_LAB_Y), which input
// it gets (enable or synchronous clear) and the multiplexer that feeds it.
struct RTM_TEST_LAB_FF
{
    const char* name;
    int index;
    int port_type;
    int leim;
};
constexpr int RTM_TEST_LAB_X = 1, RTM_TEST_LAB_Y = 0;
inline const RTM_TEST_LAB_FF s_lab_slot_ffs[] = {
    {"q0", 0, DB_IPORT_ENA, 0}, {"q1", 2, DB_IPORT_ENA, 0},  {"q2", 3, DB_IPORT_ENA, 1},
    {"q3", 4, DB_IPORT_ENA, 2}, {"q4", 5, DB_IPORT_SCLR, 3}, {"q5", 6, -1, -1},
};
constexpr int s_lab_slot_num_leims = 4;

inline CDB_ATOM_NODE* rtm_test_lab_atom(const DESIGN& d, const std::string& name)
{
    for (CDB_ATOM_NODE* a : d.atoms->nodes())
        if (a->get_string_hpath() == name) return a;
    return nullptr;
}

// Imports the BLIF text and writes the fixture's design file: the
// flip-flops moved into block (RTM_TEST_LAB_X, RTM_TEST_LAB_Y), enable and clear inputs driven by
// register qe through multiplexers (with register sites) at that block, and
// the block's register sites on those inputs; optionally a register placed
// in a further enable site.
inline void rtm_test_write_lab_slots_design(const std::string& blif_path, const std::string& path,
                                            bool register_in_enable_site = false)
{
    std::ofstream(blif_path) << s_lab_slots_blif;
    std::unique_ptr<DESIGN> d = blif_import(blif_path, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::remove(blif_path.c_str());
    DEV_DEVICE& dev = *d->device;
    CDB_ATOM_NETLIST& nl = *d->atoms;
    CDB_ATOM_OTERM* en = rtm_test_lab_atom(*d, "qe")->oterms().front().get();
    CDB_RE_ROUTE_TREE& tree = nl.get_routing().tree(en);
    ASSERT_FALSE(tree.nodes.empty());
    std::vector<int> leim_nodes;
    // Per multiplexer: the driver, the multiplexer with its register site,
    // then the block's line into the flip-flops.
    for (int k = 0; k < s_lab_slot_num_leims; ++k) {
        tree.nodes.push_back({dev.add_routing_element(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, DEV_RE_KIND_LEIM, true), 0});
        tree.nodes.push_back({dev.add_routing_element(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, DEV_RE_KIND_LIM, false),
                              static_cast<int>(tree.nodes.size()) - 1});
        leim_nodes.push_back(static_cast<int>(tree.nodes.size()) - 1);
    }
    rtm_test_lab_atom(*d, "qe")->set_location_index(
        static_cast<int>(dev.get_ff_site(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, 9)));
    for (const RTM_TEST_LAB_FF& f : s_lab_slot_ffs) {
        CDB_ATOM_NODE* ff = rtm_test_lab_atom(*d, f.name);
        ASSERT_NE(ff, nullptr) << f.name;
        ff->set_location_index(static_cast<int>(dev.get_ff_site(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, f.index)));
        if (f.port_type < 0) continue;
        const bool ena = f.port_type == DB_IPORT_ENA;
        CDB_ATOM_ITERM* t = nl.add_iterm(ff, f.port_type, 0, ena ? "ena" : "sclr");
        nl.connect(en, t);
        tree.sink_leaf[t] = leim_nodes[static_cast<size_t>(f.leim)];
        dev.add_lab_reg_site(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, ena ? DRIX::LAB_DRIX_TYPE::CEN : DRIX::LAB_DRIX_TYPE::SCLR,
                             (ena ? "ena" : "sclr") + std::to_string(f.index));
    }
    if (register_in_enable_site) {
        // A register placed in the enable site of flip-flop 1, fed by qe.
        const unsigned int site =
            dev.add_lab_reg_site(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, DRIX::LAB_DRIX_TYPE::CEN, "ena1");
        CDB_ATOM_NODE* q0 = rtm_test_lab_atom(*d, "q0");
        CDB_ATOM_OTERM* clock = nullptr;
        for (const auto& t : q0->iterms())
            if (t->get_port_type() == DB_IPORT_CLK) clock = t->get_source();
        ASSERT_NE(clock, nullptr);
        CDB_ATOM_NODE* qr = nl.create_atom(CDB_ATOM_KIND_FF, "qr");
        qr->set_location_index(static_cast<int>(site));
        nl.connect(en, nl.add_iterm(qr, DB_IPORT_D, 0, "d"));
        nl.connect(clock, nl.add_iterm(qr, DB_IPORT_CLK, 0, "clk"));
        nl.add_oterm(qr, DB_OPORT_REG_OUT, 0, "q");
    }
    design_write_file(*d, path);
}
