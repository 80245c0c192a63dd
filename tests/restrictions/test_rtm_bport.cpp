// Boundary-port atoms on a small hierarchical atom netlist: a driver in the
// top level feeds, through a hierarchy port, a load inside the level.
#include <gtest/gtest.h>

#include <string>

#include "host/cdb/cdb_atom.h"
#include "rtm/restrictions/rtm_bport.h"

namespace {

struct LEVEL
{
    CDB_ATOM_NETLIST nl;
    // The driver's output enters the level through a port; the load reads
    // the port's inner side. The port's inner side may have no load.
    CDB_ATOM_NODE* crossing(const std::string& name, int global_kind, bool inner_load,
                            CDB_ATOM_NODE** driver_out = nullptr)
    {
        CDB_ATOM_NODE* driver = nl.create_atom(CDB_ATOM_KIND_LUT, name + "_driver");
        CDB_ATOM_OTERM* out = nl.add_oterm(driver, DB_OPORT_COMBOUT, 0, "out");
        CDB_ATOM_NODE* port = nl.create_atom(CDB_ATOM_KIND_INPUT, "level|" + name + "_port");
        CDB_ATOM_ITERM* outer = nl.add_iterm(port, DB_IPORT_PADIN, 0, "pin");
        CDB_ATOM_OTERM* inner = nl.add_oterm(port, DB_OPORT_COMBOUT, 0, "pout");
        nl.connect(out, outer);
        nl.set_hier_boundary(outer, inner);
        if (driver_out != nullptr) *driver_out = driver;
        if (!inner_load) return nullptr;
        CDB_ATOM_NODE* load = nl.create_atom(CDB_ATOM_KIND_LUT, "level|" + name + "_load");
        CDB_ATOM_ITERM* in = nl.add_iterm(load, DB_IPORT_DATAIN, 0, "in");
        in->set_global_kind(global_kind);
        nl.connect(inner, in);
        return load;
    }
};

}  // namespace

TEST(RtmBport, AtomsOnHierarchyPortsByGlobalKind)
{
    LEVEL level;
    struct CASE
    {
        int kind;
        bool boundary;
    };
    const CASE cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, false}, {31, false}};
    std::vector<std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*>> atoms;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* driver = nullptr;
        CDB_ATOM_NODE* load = level.crossing("k" + std::to_string(c.kind), c.kind, true, &driver);
        atoms.emplace_back(driver, load);
    }
    // A port with no inner load, and an unconnected input term.
    CDB_ATOM_NODE* lonely = nullptr;
    level.crossing("lonely", 0, false, &lonely);
    CDB_ATOM_NODE* open = level.nl.create_atom(CDB_ATOM_KIND_LUT, "open");
    level.nl.add_iterm(open, DB_IPORT_DATAIN, 0, "in");

    const RTM_BPORT bport(&level.nl);
    for (size_t i = 0; i < atoms.size(); ++i) {
        const int kind = cases[i].kind;
        const bool b = cases[i].boundary;
        // The load reads through the port: input set; the driver's loads are
        // all in another level: output set only.
        EXPECT_EQ(bport.input_boundary_atoms().exists(atoms[i].second->get_id()), b) << kind;
        EXPECT_FALSE(bport.output_boundary_atoms().exists(atoms[i].second->get_id())) << kind;
        EXPECT_EQ(bport.output_boundary_atoms().exists(atoms[i].first->get_id()), b) << kind;
        EXPECT_FALSE(bport.input_boundary_atoms().exists(atoms[i].first->get_id())) << kind;
        EXPECT_EQ(bport.on_bport(atoms[i].first), b) << kind;
    }
    EXPECT_FALSE(bport.on_bport(lonely));
    EXPECT_FALSE(bport.on_bport(open));
    EXPECT_FALSE(bport.on_bport(nullptr));
}

TEST(RtmBport, EmptyNetlistGivesEmptySets)
{
    CDB_ATOM_NETLIST nl;
    const RTM_BPORT bport(&nl);
    EXPECT_TRUE(bport.input_boundary_atoms().empty());
    EXPECT_TRUE(bport.output_boundary_atoms().empty());
}
