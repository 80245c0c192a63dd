// The stand-in host's start-up in a Tcl interpreter (`load librtmhost.so
// Rtmhost`): the project it opens with an empty design, and the design
// that rtmhost_open_design puts in its place.
#include <gtest/gtest.h>

#include <tcl.h>

#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/dmgr/dmgr.h"
#include "host/kcu/kcu.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "host/ztcl/ztcl_package.h"

namespace {

// The atom netlist the engine's design lookup reaches from the current
// facade; null where a step of the lookup finds nothing.
const CDB_ATOM_NETLIST* l_looked_up_atoms()
{
    CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
    if (facade == nullptr) return nullptr;
    CDB_CMP_ENTRY* cmp_entry = facade->get_cmp_action_point_instance();
    if (cmp_entry == nullptr || cmp_entry->get_db_entries() == nullptr) return nullptr;
    CDB_CHIP_DB_ENTRY* chip = cmp_entry->get_db_entries()->get_chip_db_entry();
    return chip == nullptr ? nullptr : chip->get_atom_netlist();
}

}  // namespace

TEST(HostTclStartup, ProjectHoldsAnEmptyDesignUntilADesignIsOpened)
{
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance()->get_facade(), nullptr);
    ASSERT_EQ(Rtmhost_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    EXPECT_EQ(ztcl_get_interpreter(), interp);

    // Every design object is there, and empty.
    CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
    ASSERT_NE(facade, nullptr);
    const CDB_ATOM_NETLIST* atoms = l_looked_up_atoms();
    ASSERT_NE(atoms, nullptr);
    EXPECT_EQ(atoms->num_atoms(), 0);
    EXPECT_EQ(facade->get_revision_name(), "top");
    ASSERT_NE(sta_get_db_mgr()->get_tdb_netlist(), nullptr);
    EXPECT_EQ(sta_get_db_mgr()->get_tdb_netlist()->get_node_count(), 0);
    EXPECT_NE(sta_get_db_mgr()->get_timer_engine(), nullptr);
    EXPECT_NE(DMGR_UTILITY::get_current_device(), nullptr);

    // A design that cannot be read leaves the empty one open.
    EXPECT_EQ(Tcl_Eval(interp, "rtmhost_open_design no_such.design.json"), TCL_ERROR);
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance()->get_facade(), facade);
    EXPECT_EQ(l_looked_up_atoms(), atoms);

    // A design replaces it, and a second design the first.
    const std::string s27 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";
    const std::string s298 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s298.blif";
    ASSERT_EQ(Tcl_Eval(interp, ("rtmhost_open_design " + s27).c_str()), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_NE(l_looked_up_atoms(), nullptr);
    const int s27_atoms = l_looked_up_atoms()->num_atoms();
    EXPECT_GT(s27_atoms, 0);
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance()->get_facade()->get_revision_name(), "s27.bench");
    EXPECT_GT(sta_get_db_mgr()->get_tdb_netlist()->get_node_count(), 0);
    ASSERT_EQ(Tcl_Eval(interp, ("rtmhost_open_design " + s298).c_str()), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_NE(l_looked_up_atoms(), nullptr);
    EXPECT_GT(l_looked_up_atoms()->num_atoms(), s27_atoms);

    // A second start-up keeps the open design.
    const CDB_ATOM_NETLIST* s298_atoms = l_looked_up_atoms();
    ASSERT_EQ(Rtmhost_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    EXPECT_EQ(l_looked_up_atoms(), s298_atoms);

    // Finalizing Tcl closes the project.
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();
    EXPECT_EQ(ztcl_get_interpreter(), nullptr);
    EXPECT_EQ(KCU_FRAMEWORK::get_kcu_instance()->get_facade(), nullptr);
    EXPECT_EQ(sta_get_db_mgr()->get_tdb_netlist(), nullptr);
}
