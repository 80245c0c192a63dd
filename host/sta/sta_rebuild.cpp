// Timing services around a rebuild of the timing netlist.
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/sta/sta_timing_setup.h"

// Ties failed conditions to the STA subsystem and to this source file.
#define STA_CHECK(expr) MSG_CHECK_IN(expr, "STA", __FILE__)

namespace {

// Names the nodes by id, not by pointer; the ids are looked up only when the edit is applied, so
// both nodes must be live at that time.
struct QUEUED_EDIT
{
    bool add;
    int src;
    int dst;
    // Used only when adding; a removal finds its edge by the two end nodes.
    TDB_EDGE_FANIN_TYPE type;
};

// The queue is a function-local static, so it is built on first use.
std::vector<QUEUED_EDIT>& l_queued_edits()
{
    static std::vector<QUEUED_EDIT> s_edits;
    return s_edits;
}

}  // namespace

void STA_DB_MGR::install_timer_engine(std::unique_ptr<STA_TIMER_ENGINE> engine)
{
    STA_CHECK(engine == nullptr || engine->get_netlist() == m_netlist);
    // The raw pointer has to be taken here, because both branches below move the engine away.
    m_engine = engine.get();
    m_clock_util = m_engine == nullptr ? nullptr : std::make_unique<STA_CLOCK_UTIL>(m_engine);
    // With a holder set, the holder becomes the owner and the manager keeps just the raw pointer.
    // The holder is called for a null engine too.
    if (m_engine_holder) {
        m_owned_engine.reset();
        m_engine_holder(std::move(engine));
    } else {
        m_owned_engine = std::move(engine);
    }
}

void sta_delete_timing_structures() { sta_get_db_mgr()->install_timer_engine(nullptr); }

void sta_reset_timing_structures(bool) { sta_get_db_mgr()->install_timer_engine(nullptr); }

void sta_initialize_after_tdb_build(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    STA_CHECK(facade != nullptr && atom_netlist != nullptr);
    STA_DB_MGR* db = sta_get_db_mgr();
    TDB_NETLIST* netlist = db->get_tdb_netlist();
    STA_CHECK(netlist != nullptr);
    STA_CONSTRAINTS constraints;
    // Without a constraints source the engine gets default-constructed constraints.
    if (db->get_constraints_source()) constraints = db->get_constraints_source()(*netlist);
    // The old engine goes first: both must not hold the netlist at once.
    db->install_timer_engine(nullptr);
    db->install_timer_engine(std::make_unique<STA_TIMER_ENGINE>(netlist, std::move(constraints)));
}

void sta_update_tdb_netlist_after_read_sdc(bool /*full_update*/, int usage_mode, bool)
{
    STA_CHECK(usage_mode == 0);
    STA_DB_MGR* db = sta_get_db_mgr();
    TDB_NETLIST* netlist = db->get_tdb_netlist();
    STA_CHECK(netlist != nullptr);
    STA_CHECK(db->get_db_entry() != nullptr);
    // The queued edits, each told to the observers by the netlist.
    std::vector<QUEUED_EDIT> edits;
    // Swapping empties the queue before any edit runs, so an edit queued during the loop waits for
    // the next call.
    edits.swap(l_queued_edits());
    // Edits run in queue order, so a removal may name an edge that an earlier entry added.
    for (const QUEUED_EDIT& e : edits) {
        TDB_NODE* src = netlist->get_node(e.src);
        TDB_NODE* dst = netlist->get_node(e.dst);
        STA_CHECK(src != nullptr && dst != nullptr);
        if (e.add) {
            netlist->create_edge_internal(src, dst, e.type);
        } else {
            TDB_EDGE* edge = netlist->find_edge(src, dst);
            STA_CHECK(edge != nullptr);
            netlist->delete_edge(edge);
        }
    }
    // Loops the constraints' edges close are cut like the builder's.
    sta_break_combinational_loops(netlist, TDB_EDGE_FLAG_CUT);
    // Marking follows the queued edits, so it sees the edges as they now stand.
    sta_mark_combinational_loops(netlist);
}

void sta_queue_netlist_edit_after_read_sdc(bool add, int src_node, int dst_node, TDB_EDGE_FANIN_TYPE type)
{
    l_queued_edits().push_back(QUEUED_EDIT{add, src_node, dst_node, type});
}
