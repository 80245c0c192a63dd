// The timing-database manager and its disk copy: a write and read give back
// every field of an edited netlist, bad copies are refused and leave the
// current netlist, the open design follows the netlists the host makes
// current; the base rebuild through the delay annotator, the timing
// services around a rebuild and the host's "read_sdc".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tcl.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_sdc.h"
#include "host/design/design_session.h"
#include "host/pti/pti_delay_annotator.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_disk_copy.h"
#include "host/tdb/tdb_manager.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_support.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// A term is spelled as node id, port type and index, for example "12/1/0", so the text depends on
// no address. A null term gives "-", which lets callers pass an unconnected side without a test.
template <class TERM>
std::string l_term(const TERM* t)
{
    if (t == nullptr) return "-";
    return std::to_string(t->get_my_node()->get_id()) + "/" + std::to_string(t->get_port_type()) + "/" +
           std::to_string(t->get_index());
}

// Every field of a netlist its public interface shows, one item a line.
std::vector<std::string> l_describe(const TDB_NETLIST& nl, const CDB_ATOM_NETLIST& atoms)
{
    // Records are visited in ascending id order, so two descriptions can be compared line by line.
    // Slots without a record give no line of their own; their ids show in the free lists at the
    // top.
    std::vector<std::string> out;
    std::ostringstream line;
    // Ends the current item and empties the stream for the next one. Several loops below call it
    // after a comma, which makes it part of the single statement of the loop body, so each pass
    // gives its own line.
    auto emit = [&] {
        out.push_back(line.str());
        line.str("");
    };
    // The counters for edits and slack writes are listed too, so a copy has to carry them over and
    // not restart them at the values its own construction would give.
    line << "counts " << nl.get_node_count() << " " << nl.get_edge_count() << " edits " << nl.get_edit_count()
         << " slack writes " << nl.get_wc_slack_write_count() << " retimer " << nl.in_retimer_mode();
    emit();
    // The free ids are printed in the order the store hands them over. The first one is the id
    // that the next new record takes, which the copy test relies on.
    for (int id : nl.node_store().free_ids()) line << "free node " << id, emit();
    for (int id : nl.edge_store().free_ids()) line << "free edge " << id, emit();
    const int nc = nl.get_num_corners();
    for (int c = 0; c < nc; ++c)
        line << "corner " << c << " " << nl.get_corner(c)->get_name() << " "
             << nl.get_corner_manager()->get_model_for_corner(nl.get_corner(c)).get_debug_string(),
            emit();
    line << "ie on current corner " << nl.is_ie_on_current_corner_enabled();
    // The current corner is asked for only when the switch is off and there is at least one
    // corner.
    if (!nl.is_ie_on_current_corner_enabled() && nc > 0)
        line << " current " << nl.get_current_internal_corner()->get_index();
    emit();
    // Loaded models are listed apart from the corners because erase_corner works on models, and a
    // copy has to repeat which of them are loaded.
    for (const TDB_TIMING_MODEL& m : nl.get_corner_manager()->get_loaded_timing_models())
        line << "loaded " << m.get_debug_string(), emit();

    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr) continue;
        line << "node " << id << " " << n->get_name() << " flags " << n->get_flags() << " atom " << n->get_atom_id()
             << " in " << l_term(n->get_iterm()) << " out " << l_term(n->get_oterm()) << " iname "
             << (n->get_iname() ? n->get_iname()->get_short_hpath(0) : "-") << " gid " << nl.get_re_gid_for_node(n)
             << " port " << n->get_device_port_ref();
        for (int c = 0; c < nc; ++c)
            for (int t = 0; t < TDB_NUM_MICRO_DELAY_TYPES; ++t)
                line << " " << n->get_micro_delay(static_cast<TDB_MICRO_DELAY_TYPE>(t), nl.get_corner(c));
        line << " fanin";
        // Edge ids are printed in list order and are not sorted, so a copy that holds the right
        // edges in another order counts as different.
        for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it) line << " " << (*it)->get_id();
        line << " fanout";
        for (TDB_EDGE_ITER it = n->begin_fanout(); it != TDB_NODE::end_edges(); ++it) line << " " << (*it)->get_id();
        emit();
    }
    for (int id = 0; id < nl.get_edge_count(); ++id) {
        const TDB_EDGE* e = nl.get_edge(id);
        if (e == nullptr) continue;
        // The next ids are the links that chain an edge into the lists of its two end nodes.
        // Printing them checks the stored chain itself besides the walk over it above.
        line << "edge " << id << " " << e->get_src_id() << "->" << e->get_dst_id() << " flags " << e->get_flags()
             << " slack " << e->get_wc_slack() << " next " << e->get_next_fanin_id() << " " << e->get_next_fanout_id()
             << " hop " << nl.get_re_hop_for_ic_edge(e);
        for (int c = 0; c < nc; ++c) {
            int d[4];
            e->get_4_delays(d[0], d[1], d[2], d[3], nl.get_corner(c));
            line << " [" << d[0] << " " << d[1] << " " << d[2] << " " << d[3] << "]";
        }
        emit();
    }
    // Cells are reached through the atoms, so an atom whose cell was deleted still gives a line,
    // just "cell" and its id. A copy that brought the cell back would add text to that line.
    for (CDB_ATOM_NODE* a : atoms.nodes()) {
        const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(a->get_id());
        line << "cell " << a->get_id();
        if (cell != nullptr) {
            line << " atom " << (cell->get_atom() ? cell->get_atom()->get_id() : -1) << " nodes";
            for (int id : cell->get_node_ids()) line << " " << id;
            if (const TDB_STA_CELL_INFO* info = cell->get_sta_cell_info())
                for (const TDB_STA_REGISTER_TIMING& r : info->reg)
                    line << " reg " << r.tco_max << " " << r.tco_min << " " << r.tsu << " " << r.th;
        }
        emit();
        for (const auto& t : a->iterms()) {
            // This asks the netlist's map from term to node, the opposite direction of the terms
            // printed with each node. Both directions have to survive; -1 stands for a term
            // without a node.
            const TDB_NODE* n = nl.get_tdb_node_from_iterm(t.get());
            line << "iterm " << l_term(t.get()) << " node " << (n ? n->get_id() : -1) << " leaf hop "
                 << nl.get_re_hop_manager().get_leaf_hop_for_iterm(t.get());
            emit();
        }
        for (const auto& t : a->oterms()) {
            const TDB_NODE* n = nl.get_tdb_node_from_oterm(t.get());
            line << "oterm " << l_term(t.get()) << " node " << (n ? n->get_id() : -1);
            emit();
        }
    }
    const TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    // Each hop is shown twice per corner: the delays kept by the hop manager and the values in the
    // corner's delay table. An override may touch one of them, so comparing a single side would
    // not be enough.
    for (int h = 0; h < hops.num_hops(); ++h) {
        line << "hop " << h << " parent " << hops.get_parent(h) << " gid " << hops.get_gid(h) << " u "
             << hops.get_unateness(h);
        for (int c = 0; c < nc; ++c) {
            int d[4];
            hops.get_hop_delays(h, c, d[0], d[1], d[2], d[3]);
            line << " own [" << d[0] << " " << d[1] << " " << d[2] << " " << d[3] << "]";
            const TDB_RE_HOP_DELAYS& table = nl.get_re_hop_delays(nl.get_corner(c));
            // A hop can lack an entry in the table of a corner. It is tested before the read and
            // written as "none", so a missing entry differs from one that holds zeros.
            if (table.has_re_hop(h))
                for (float v : table.get_re_hop(h)) line << " " << v;
            else
                line << " none";
        }
        emit();
    }
    return out;
}

// The first line where two descriptions differ, empty when they agree.
std::string l_first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // The loop runs to the longer length. With 5 lines against 6, the sixth is compared with
    // "<end>" and reported, so surplus lines on either side are found.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "<end>";
        const std::string y = i < b.size() ? b[i] : "<end>";
        if (x != y) return "written: " + x + "\nread:    " + y;
    }
    return "";
}

std::string l_read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void l_write_bytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that is closed at the end of this statement, so the bytes are in
    // the file before a caller opens it again. Any earlier content is cut off first.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool l_exists(const std::string& path)
{
    struct stat st;
    // stat succeeds for directories as well as files; the work directory test needs both.
    return ::stat(path.c_str(), &st) == 0;
}

// Edits that reach every part of the netlist a copy must keep: holes in
// the node, edge and cell ids, fan-in lists out of id order, an unloaded
// corner, micro delays, slacks, instance names, a gid, register timing,
// hop overrides and leaf hops, the retimer flag.
void l_edit_everything(TDB_NETLIST& nl, CDB_ATOM_NETLIST& atoms)
{
    // A register node with fan-ins of two types, whose edges are mixed up.
    TDB_NODE* reg = nullptr;
    // The first register with both a clock and a synchronous fan-in is taken. Two types are needed
    // so that the edits below mix edges in more than one part of its fan-in list.
    for (int id = 0; id < nl.get_node_count() && reg == nullptr; ++id) {
        TDB_NODE* n = nl.get_node(id);
        if (n != nullptr && n->is_reg() && n->deprecated_clock_edges_size() > 0 && n->deprecated_synch_edges_size() > 0)
            reg = n;
    }
    // A fatal assertion in a helper returns from the helper and not from the test, so the caller
    // has to ask HasFatalFailure afterwards.
    ASSERT_NE(reg, nullptr);
    // The k-th edge still there.
    auto live_edge = [&nl](int k) {
        // k is counted down only at ids that still hold an edge. With a hole at id 1, live_edge(1)
        // gives the edge with id 2. The numbering is therefore worked out anew at each call and
        // shifts after a delete.
        for (int id = 0; id < nl.get_edge_count(); ++id)
            if (TDB_EDGE* e = nl.get_edge(id))
                if (k-- == 0) return e;
        // The cast gives both return statements the same type, which the lambda needs for its
        // deduced return type.
        return static_cast<TDB_EDGE*>(nullptr);
    };
    nl.create_edge_internal(nl.get_node(0), reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    // The edge first ends at node 2 and is then moved to the register as a clock edge. It joins
    // that list later than its creation, which is how list order and id order come apart.
    TDB_EDGE* moved = nl.create_edge_internal(nl.get_node(1), nl.get_node(2), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.swap_dst_node(moved, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    nl.swap_src_node(live_edge(0), nl.get_node(3));
    // Leaves a hole in the node ids. The edits further down use nodes 6, 8 and 9 and so do not
    // touch the deleted one.
    nl.delete_node(nl.get_node(5));
    nl.delete_edge(live_edge(7));
    reg->set_micro_delay(TDB_MICRO_TSU, 77, nl.get_corner(1));
    reg->set_micro_delay(TDB_MICRO_TH, -12, nl.get_corner(0));
    TDB_EDGE* edited = live_edge(4);
    edited->set_wc_slack(-321);
    // One missing delay stands among real ones, a negative value included, so the copy has to keep
    // the missing mark per delay and not per edge.
    edited->set_4_delays(1, TDB_MISSING_DELAY, 3, -4, nl.get_corner(1));
    edited->set_unateness(CDB_UNATENESS_NEG);
    // Delays too wide for the compact record.
    live_edge(5)->set_4_delays(40000, -40000, TDB_MISSING_DELAY, 2000000000, nl.get_corner(0));

    // The first atom with an instance name is enough. It is kept out of the cell deletion below.
    const CDB_ATOM_NODE* named = nullptr;
    for (CDB_ATOM_NODE* a : atoms.nodes())
        if (named == nullptr && a->get_instance_name() != nullptr) named = a;
    ASSERT_NE(named, nullptr);
    // One node gets the full instance name and another the root of the same path, so the copy has
    // to find names at both ends of the hierarchy.
    nl.get_node(6)->set_iname(named->get_instance_name());
    nl.get_node(8)->set_iname(named->get_instance_name()->get_root_iname());
    nl.register_node_with_re_gid(nl.get_node(9), 424242u);
    // The value needs 37 bits, so a copy that stored the reference in 32 bits would lose its upper
    // part.
    nl.get_node(9)->set_device_port_ref(0x1234567890LL);

    auto info = std::make_unique<TDB_STA_CELL_INFO>();
    // Only the entry at index 1 is filled, with four different numbers. Mixed up entries or
    // swapped fields therefore show in the description.
    info->reg[1] = TDB_STA_REGISTER_TIMING{11, 12, 13, 14};
    // Ownership of the timing record passes to the cell; info is empty after this line.
    nl.get_cell_from_atom_id(reg->get_atom_id())->set_sta_cell_info(std::move(info));
    // Picks the lowest id that belongs neither to the register nor to the named atom. Deleting the
    // register's cell would take the timing record set just above with it.
    int victim = 0;
    while (victim == reg->get_atom_id() || victim == named->get_id()) ++victim;
    nl.delete_cell(victim);

    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    // Hops 1 and 2 are edited next, so at least three have to exist.
    ASSERT_GT(hops.num_hops(), 2);
    // Two kinds of edit are made on different hops: a single delay overridden in one corner, and
    // all four delays of a hop set in the other.
    hops.override_re_hop_delay(1, 1, 2, 1.5e-10f);
    hops.set_hop_delays(2, 0, 5, 6, 7, 8);
    for (CDB_ATOM_NODE* a : atoms.nodes()) {
        for (const auto& t : a->iterms()) {
            if (hops.get_leaf_hop_for_iterm(t.get()) >= 0) {
                hops.erase_iterm_re_hop(t.get());
                // One erased leaf hop is enough, and the jump leaves both loops at once. A break
                // would end only the inner one and go on erasing at the next atom.
                goto erased;
            }
        }
    }
erased:
    for (int id = 0; id < nl.get_edge_count(); ++id) {
        TDB_EDGE* e = nl.get_edge(id);
        if (e != nullptr && nl.get_re_hop_for_ic_edge(e) >= 0) {
            // An invalid id takes the hop away from the first edge that has one. The copy then has
            // to keep an edge without a hop beside others that have theirs.
            nl.override_re_hop_for_ic_edge(e, KGL::INVALID_ID);
            break;
        }
    }
    // The corner is unloaded last because the edits above still write delays through it. Its model
    // is looked up from the corner, since erase_corner takes a model.
    nl.get_corner_manager()->erase_corner(nl.get_corner_manager()->get_model_for_corner(nl.get_corner(1)));
    nl.set_retimer_mode(false);
}

// Each test runs on a session opened anew. The session takes over the design and its timing, and
// the helpers ask the manager again at every call, because a read or a rebuild puts another
// netlist in place.
class HostTdbManager : public ::testing::Test
{
protected:
    void open(const std::string& file = "s298.blif")
    {
        // The timing is built from the design before both are moved into the session. Moving the
        // unique_ptr does not move the design itself, so references to it taken by the timing stay
        // good.
        std::unique_ptr<DESIGN> design = design_load(l_examples + file, {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    }
    void SetUp() override { open(); }
    void TearDown() override { m_session.reset(); }

    // Looked up at each call and not stored, so tests see the netlist that is current now. A
    // pointer kept from before serves only for comparing identity once the netlist was replaced.
    TDB_NETLIST* current() const { return TDB_MANAGER::get()->get_tdb_netlist(); }
    CDB_ATOM_NETLIST& atoms() const { return *m_session->design().atoms; }
    std::vector<std::string> describe(const TDB_NETLIST& nl) const { return l_describe(nl, atoms()); }
    // The open design, the manager and the analysis agree on the current
    // netlist and engine.
    void expect_one_view(const TDB_NETLIST* netlist, const STA_TIMER_ENGINE* engine) const
    {
        // The same netlist is reached by three ways and the engine by two. Code that replaces
        // either has to update all of them, or some callers would go on with the old object. Null
        // is allowed and means that none is current.
        EXPECT_EQ(current(), netlist);
        EXPECT_EQ(sta_get_db_mgr()->get_tdb_netlist(), netlist);
        EXPECT_EQ(m_session->timing().netlist.get(), netlist);
        EXPECT_EQ(sta_get_db_mgr()->get_timer_engine(), engine);
        EXPECT_EQ(m_session->timing().engine.get(), engine);
    }
    // fmax text per clock of a full analysis of the current engine.
    std::vector<std::string> fmax() const
    {
        // An engine has to exist here: after a read or a rebuild, sta_initialize_after_tdb_build
        // must run before this is called.
        STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
        EXPECT_TRUE(engine->perform_analysis(3));
        std::vector<std::string> out;
        for (const STA_CLOCK_RESULT& r : engine->get_clock_results(0)) out.push_back(r.fmax_text);
        return out;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
};

// ---------------------------------------------------------------------------
// The copy
// ---------------------------------------------------------------------------

TEST_F(HostTdbManager, CopyGivesBackEveryFieldOfAnEditedNetlist)
{
    TDB_NETLIST& nl = *current();
    l_edit_everything(nl, atoms());
    // Stops here when the helper could not make its edits, since the comparison would then say
    // little.
    ASSERT_FALSE(HasFatalFailure());
    // Both free lists must have entries, or the checks on holes and on the next id would pass
    // without testing them.
    ASSERT_GT(nl.node_store().num_free(), 0);
    ASSERT_GT(nl.edge_store().num_free(), 0);
    const std::string path = m_session->work_directory() + "/copy.tdb";
    TDB_DISK_COPY::write(nl, path);
    EXPECT_FALSE(l_exists(path + ".tmp"));
    // The read returns a netlist of its own and does not make it current, so the original stays
    // available for comparison.
    const std::unique_ptr<TDB_NETLIST> copy = TDB_DISK_COPY::read(path, &atoms());
    EXPECT_EQ(l_first_difference(describe(nl), describe(*copy)), "");
    // Instance names resolve to the atom netlist's own.
    EXPECT_EQ(copy->get_node(6)->get_iname(), nl.get_node(6)->get_iname());
    EXPECT_EQ(copy->get_node(8)->get_iname(), nl.get_node(8)->get_iname());
    // The copy is a netlist that edits on: ids are handed out as they would
    // have been.
    const int hole = *nl.node_store().free_ids().begin();
    // The id is taken by value before the first create, which uses it up. The original and the
    // copy then each have to give out that same id.
    EXPECT_EQ(copy->create_node("new", 0)->get_id(), hole);
    EXPECT_EQ(nl.create_node("new", 0)->get_id(), hole);
    // Writing the copy again gives the same bytes.
    const std::string again = m_session->work_directory() + "/again.tdb";
    TDB_DISK_COPY::write(*copy, again);
    // The node made on both sides is deleted on both sides before writing. Each netlist has then
    // gone through the same edits, so counters and free ids agree and the files can be compared
    // byte for byte.
    nl.delete_node(nl.get_node(hole));
    copy->delete_node(copy->get_node(hole));
    TDB_DISK_COPY::write(nl, path);
    TDB_DISK_COPY::write(*copy, again);
    EXPECT_EQ(l_read_bytes(path), l_read_bytes(again));
    std::remove(path.c_str());
    std::remove(again.c_str());
}

TEST_F(HostTdbManager, CopiesThatCannotBeReadAreRefusedNamingTheFile)
{
    const std::string path = m_session->work_directory() + "/copy.tdb";
    TDB_DISK_COPY::write(*current(), path);
    const std::string good = l_read_bytes(path);
    ASSERT_GT(good.size(), 100u);
    // Each call starts from the intact bytes, so a case holds one change and not the sum of
    // earlier ones.
    auto flip = [&](size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    struct CASE
    {
        const char* what;
        std::string bytes;
        const char* problem;
    };
    // Changing byte 0 has to be reported as another format, and writing 9 to byte 8 as version 9.
    // The checks on the header thus come before anything in the body is interpreted.
    const CASE cases[] = {
        {"empty", "", "truncated"},
        {"cut in the header", good.substr(0, 10), "truncated"},
        {"cut in the middle", good.substr(0, good.size() / 2), ""},
        {"cut at the end", good.substr(0, good.size() - 1), "truncated"},
        {"trailing bytes", good + "x", "does not end"},
        {"other format", flip(0, 'X'), "not a timing netlist copy"},
        {"other version", flip(8, 9), "unknown version 9"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        l_write_bytes(path, c.bytes);
        try {
            TDB_DISK_COPY::read(path, &atoms());
            // Reached only when the read did not throw. Just the copy's own error type is caught,
            // so an exception of another type fails the test as well.
            ADD_FAILURE() << "read";
        } catch (const TDB_DISK_COPY_ERROR& e) {
            // rfind with position 0 is a test for a prefix: the message has to begin with the path
            // and a colon.
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
    // Terms and atoms are looked up in the atom netlist.
    l_write_bytes(path, good);
    try {
        // The same bytes that read well with the atoms fail without them, because this netlist
        // refers to atoms and terms. The netlist of the next test has none and is read with a null
        // atom netlist.
        TDB_DISK_COPY::read(path, nullptr);
        ADD_FAILURE() << "read without atoms";
    } catch (const TDB_DISK_COPY_ERROR& e) {
        EXPECT_NE(std::string(e.what()).find("is not in the atom netlist"), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
    try {
        TDB_DISK_COPY::read(path, &atoms());
        ADD_FAILURE() << "read a missing file";
    } catch (const TDB_DISK_COPY_ERROR& e) {
        EXPECT_EQ(std::string(e.what()), path + ": cannot be opened");
    }
}

// Any damaged byte either gives an error or a netlist whose lists all end
// at their own nodes' edges.
TEST(HostTdbDiskCopy, DamagedBytesNeverGiveABrokenNetlist)
{
    // The netlist is kept small because the file is written and read up to twice for each of its
    // bytes. It has no atoms, so the reads need no atom netlist.
    TDB_NETLIST nl;
    nl.add_corner("slow");
    std::vector<TDB_NODE*> n;
    for (int i = 0; i < 5; ++i) n.push_back(nl.create_node("n" + std::to_string(i), i == 4 ? TDB_NODE_FLAG_REG : 0));
    nl.create_edge_internal(n[0], n[1], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.create_edge_internal(n[1], n[2], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.create_edge_internal(n[0], n[2], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.create_edge_internal(n[2], n[4], TDB_EDGE_FANIN_TYPE_SYNCH);
    nl.create_edge_internal(n[3], n[4], TDB_EDGE_FANIN_TYPE_CLOCK);
    // A root and one child give the copy a parent link that damage can hit. The override puts the
    // child, hop 1, on the edge from n1 to n2.
    const int root = nl.get_re_hop_manager().create_hop(KGL::INVALID_ID, 7, 0);
    nl.get_re_hop_manager().create_hop(root, 8, 0);
    nl.override_re_hop_for_ic_edge(nl.get_edge(1), 1);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/rtm_tdb_copy_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/copy.tdb";
    TDB_DISK_COPY::write(nl, path);
    const std::string good = l_read_bytes(path);
    int refused = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        // The first value turns a byte of an id or a count into an extreme one. The second is
        // small but just past the end here, since the five nodes and the five edges have the ids 0
        // to 4.
        for (char value : {'\xff', '\x05'}) {
            std::string bytes = good;
            // A byte that already has the value would leave the file undamaged, so the pair is
            // skipped.
            if (bytes[at] == value) continue;
            bytes[at] = value;
            l_write_bytes(path, bytes);
            std::unique_ptr<TDB_NETLIST> copy;
            try {
                copy = TDB_DISK_COPY::read(path, nullptr);
            } catch (const TDB_DISK_COPY_ERROR&) {
                ++refused;
                continue;
            }
            // Counts over the fan-in lists of all nodes. An edge belongs to one such list, so the
            // sum cannot exceed the edge count. If damaged links formed a ring, the walk would
            // stop at this bound instead of running forever.
            int edges = 0;
            for (int id = 0; id < copy->get_node_count(); ++id) {
                const TDB_NODE* node = copy->get_node(id);
                if (node == nullptr) continue;
                for (TDB_EDGE_ITER it = node->begin_fanin(); it != TDB_NODE::end_edges(); ++it) {
                    ASSERT_NE(*it, nullptr) << "byte " << at;
                    ASSERT_EQ((*it)->get_dst_id(), id) << "byte " << at;
                    ASSERT_LE(++edges, copy->get_edge_count()) << "byte " << at;
                }
            }
            for (int h = 0; h < copy->get_re_hop_manager().num_hops(); ++h)
                ASSERT_LT(copy->get_re_hop_manager().get_parent(h), h) << "byte " << at;
        }
    }
    // Shows that the damage did reach the reader's checks. Without it the test would also pass if
    // each damaged file were accepted.
    EXPECT_GT(refused, 0);
    std::remove(path.c_str());
    ::rmdir(dir);
}

// ---------------------------------------------------------------------------
// The manager
// ---------------------------------------------------------------------------

TEST_F(HostTdbManager, ReadMakesTheCopyCurrentOrLeavesNoneWithoutOne)
{
    TDB_MANAGER* mgr = TDB_MANAGER::get();
    const std::string path = mgr->get_disk_copy_path();
    EXPECT_EQ(path.rfind(m_session->work_directory() + "/", 0), 0u);
    const std::vector<std::string> fmax_opened = fmax();
    // Taken after the analysis above, because the description lists slacks and the count of slack
    // writes, which belong to what the copy is to give back.
    const std::vector<std::string> opened = describe(*current());

    // At open there is no copy.
    EXPECT_FALSE(mgr->has_disk_copy());
    mgr->write_tdb_netlist_to_disk();
    EXPECT_TRUE(mgr->has_disk_copy());
    EXPECT_FALSE(l_exists(path + ".tmp"));

    // Edits after the write are gone after the read.
    current()->delete_node(current()->get_node(3));
    // With true the copy becomes the current netlist; with false it is only checked, as the next
    // test shows.
    mgr->read_tdb_netlist_from_disk(true);
    ASSERT_NE(current(), nullptr);
    // The read leaves no engine, since the former one worked on the netlist that was replaced.
    expect_one_view(current(), nullptr);
    EXPECT_EQ(l_first_difference(opened, describe(*current())), "");
    // The session's list of registers has to fit the netlist just read, so it is compared with one
    // built from the same design.
    EXPECT_EQ(m_session->timing().atom_registers, design_build_timing(m_session->design()).atom_registers);
    // Makes an engine for the new netlist. fmax needs one and would otherwise use a null pointer.
    sta_initialize_after_tdb_build(&m_session->facade(), &atoms());
    EXPECT_EQ(fmax(), fmax_opened);

    // Without a copy, none is current.
    mgr->discard_disk_copy();
    // A missing copy is not an error for the read. It drops the current netlist and engine
    // instead, and callers have to expect null afterwards.
    mgr->read_tdb_netlist_from_disk(true);
    expect_one_view(nullptr, nullptr);
    EXPECT_EQ(internal_error_text([&] { mgr->write_tdb_netlist_to_disk(); }),
              "write_tdb_netlist_to_disk: no timing netlist is current");
}

TEST_F(HostTdbManager, ACopyThatCannotBeReadLeavesTheCurrentNetlist)
{
    TDB_MANAGER* mgr = TDB_MANAGER::get();
    mgr->write_tdb_netlist_to_disk();
    const std::string path = mgr->get_disk_copy_path();
    // Keeps only the first 40 bytes, so the file exists but ends too early. This is a different
    // case from no file, which leaves no netlist at all.
    l_write_bytes(path, l_read_bytes(path).substr(0, 40));
    TDB_NETLIST* before = current();
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    // The copy is read completely before the current netlist is given up, so a failure leaves both
    // the netlist and its engine in place.
    const std::string error = internal_error_text([&] { mgr->read_tdb_netlist_from_disk(true); });
    EXPECT_EQ(error.rfind("read_tdb_netlist_from_disk: " + path + ": ", 0), 0u) << error;
    expect_one_view(before, engine);
    // A check-only read says the same and changes nothing either.
    EXPECT_EQ(internal_error_text([&] { mgr->read_tdb_netlist_from_disk(false); }), error);
    expect_one_view(before, engine);
}

TEST_F(HostTdbManager, TheOpenDesignOwnsAWorkDirectoryUntilItCloses)
{
    // Held as a string of its own, because the session that returns it is gone when the directory
    // is checked.
    const std::string dir = m_session->work_directory();
    TDB_MANAGER::get()->write_tdb_netlist_to_disk();
    // The directory holds a file when the session closes, so closing has to remove the content
    // along with the directory.
    ASSERT_TRUE(l_exists(TDB_MANAGER::get()->get_disk_copy_path()));
    // The routed design's netlist is one for the retimer.
    EXPECT_TRUE(current()->in_retimer_mode());
    m_session.reset();
    EXPECT_FALSE(l_exists(dir));
    EXPECT_EQ(TDB_MANAGER::get()->get_work_directory(), "");
    EXPECT_EQ(current(), nullptr);
    // The next design starts without a copy.
    open();
    EXPECT_NE(m_session->work_directory(), "");
    EXPECT_FALSE(TDB_MANAGER::get()->has_disk_copy());
}

// ---------------------------------------------------------------------------
// Base rebuild
// ---------------------------------------------------------------------------

TEST_F(HostTdbManager, AFullAnnotationRebuildsTheNetlistFromTheAtoms)
{
    // The reference is built straight from the design before any edit, so it shows what a rebuild
    // from the atoms should give.
    const DESIGN_TIMING fresh = design_build_timing(m_session->design());
    const TDB_TIMING_MODEL slow = tdb_create_default_timing_model(&m_session->facade(), 0);
    struct CASE
    {
        PTI_DELAY_ANNOTATOR::INVOKE_MODE mode;
        bool retimer_mode;
        bool rebuilds;
    };
    const CASE cases[] = {
        {PTI_DELAY_ANNOTATOR::INVOKE_MODE_FULL, false, true},
        {PTI_DELAY_ANNOTATOR::INVOKE_MODE_LOAD_CORNER, true, true},
        {PTI_DELAY_ANNOTATOR::INVOKE_MODE_LOAD_CORNER, false, true},
        {PTI_DELAY_ANNOTATOR::INVOKE_MODE_INCREMENTAL, false, false},
    };
    // The cases share one session, and each starts from the netlist the previous one left. The
    // case without a rebuild comes last and keeps its netlist with node 2 deleted.
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " retimer " << c.retimer_mode);
        TDB_NETLIST* before = current();
        // Makes the netlist differ from the atoms. After a rebuild the node is back, which the
        // comparison of descriptions would miss if nothing had been changed.
        before->delete_node(before->get_node(2));
        const bool retimer_before = before->in_retimer_mode();
        PTI_DELAY_ANNOTATOR annotator(&m_session->facade(), true);
        annotator.set_retimer_mode(c.retimer_mode);
        EXPECT_TRUE(annotator.start(c.mode, false, &slow, false));
        if (!c.rebuilds) {
            // An incremental run keeps the netlist object, and the annotator's retimer flag does
            // not reach it.
            EXPECT_EQ(current(), before);
            EXPECT_EQ(current()->in_retimer_mode(), retimer_before);
            continue;
        }
        ASSERT_NE(current(), before);
        expect_one_view(current(), nullptr);
        EXPECT_EQ(current()->in_retimer_mode(), c.retimer_mode);
        // The flag is part of the description's first line, so the reference has to be given the
        // same one before the comparison.
        fresh.netlist->set_retimer_mode(c.retimer_mode);
        EXPECT_EQ(l_first_difference(describe(*fresh.netlist), describe(*current())), "");
        // The session holds its cut edges in ascending order. The reference list is sorted first,
        // so that only the set of edges matters.
        std::vector<int> cut = fresh.cut_edges;
        std::sort(cut.begin(), cut.end());
        EXPECT_EQ(m_session->timing().cut_edges, cut);
    }
}

TEST_F(HostTdbManager, AModelNotLoadedIsLoadedAsACornerWithoutARebuild)
{
    TDB_CORNER_MANAGER* corners = current()->get_corner_manager();
    // The model is copied before the corner is erased, since it is needed afterwards to ask for
    // the same corner again.
    const TDB_TIMING_MODEL fast = corners->get_model_for_corner(current()->get_corner(1));
    corners->erase_corner(fast);
    TDB_NETLIST* before = current();
    PTI_DELAY_ANNOTATOR annotator(&m_session->facade(), true);
    // In the test above this mode rebuilds for a model that is loaded. Here the model is not
    // loaded, so the run only adds its corner and the netlist object stays.
    EXPECT_TRUE(annotator.start(PTI_DELAY_ANNOTATOR::INVOKE_MODE_LOAD_CORNER, false, &fast, false));
    EXPECT_EQ(current(), before);
    EXPECT_NE(corners->get_internal_corner(fast), nullptr);
    // A model of no corner of the part, and a project other than the open
    // design's, change nothing.
    const TDB_TIMING_MODEL unknown(3, "not_a_model");
    // An unknown model makes start return false, while a foreign project returns true although
    // nothing is done. The return value alone thus does not say that a netlist was rebuilt.
    EXPECT_FALSE(annotator.start(PTI_DELAY_ANNOTATOR::INVOKE_MODE_FULL, false, &unknown, false));
    CMP_FACADE other;
    PTI_DELAY_ANNOTATOR foreign(&other, true);
    EXPECT_TRUE(foreign.start(PTI_DELAY_ANNOTATOR::INVOKE_MODE_FULL, false, &fast, false));
    EXPECT_EQ(current(), before);
}

// The engine's path: reload without a copy leaves none, and the forced
// annotation with the project's default model builds a netlist again.
TEST_F(HostTdbManager, ForcedAnnotationRebuildsAfterAReloadFoundNoCopy)
{
    // The analysis is taken down before the netlist it works on is replaced. No copy was written
    // in this session, so the read leaves none current.
    sta_delete_timing_structures();
    TDB_MANAGER::get()->read_tdb_netlist_from_disk(true);
    ASSERT_EQ(current(), nullptr);
    // The null last argument names no model, so the default one is used. The mode loads a corner,
    // yet with no netlist at hand it has to build one.
    EXPECT_TRUE(
        rtm_force_dat(&m_session->facade(), PTI_DELAY_ANNOTATOR::INVOKE_MODE_LOAD_CORNER, true, false, nullptr));
    ASSERT_NE(current(), nullptr);
    EXPECT_TRUE(current()->in_retimer_mode());
    TDB_MANAGER::get()->write_tdb_netlist_to_disk();
    EXPECT_TRUE(TDB_MANAGER::get()->has_disk_copy());
}

// ---------------------------------------------------------------------------
// Timing services around a rebuild
// ---------------------------------------------------------------------------

// Records the structural edits it is told of.
class EDIT_RECORDER : public TDB_CALLBACK_INTERFACE
{
public:
    // Calls are kept as text in the order they arrive. The node ids are read during the callback,
    // because the pointer to a deleted edge must not be used afterwards.
    std::vector<std::string> calls;
    void tdb_callback_edge_create(TDB_EDGE* e, TDB_NETLIST*) override
    {
        calls.push_back("create " + std::to_string(e->get_src_id()) + "->" + std::to_string(e->get_dst_id()));
    }
    void tdb_callback_edge_delete(TDB_EDGE* e, TDB_NETLIST*) override
    {
        // Reads both ends of the edge, so the netlist has to report a delete while the record
        // still holds them.
        calls.push_back("delete " + std::to_string(e->get_src_id()) + "->" + std::to_string(e->get_dst_id()));
    }
};

TEST_F(HostTdbManager, TheEngineIsDeletedAndMadeAgainWithTheDesignsConstraints)
{
    // A design with exceptions: a false path between two flip-flops and a
    // multicycle on the clock.
    DESIGN& d = m_session->design();
    std::vector<int> ffs;
    for (CDB_ATOM_NODE* a : d.atoms->nodes())
        if (a->get_kind() == CDB_ATOM_KIND_FF) ffs.push_back(a->get_id());
    ASSERT_GE(ffs.size(), 2u);
    // The kind is left at its default, which stands for a false path; the multicycle below sets
    // its kind explicitly.
    DESIGN_EXCEPTION fp;
    fp.from_atoms = {ffs[0]};
    fp.to_atoms = {ffs[1]};
    DESIGN_EXCEPTION mc;
    mc.kind = STA_EXCEPTION_MULTICYCLE;
    mc.from_clocks = {d.clocks[0].name};
    mc.setup_multiplier = 2;
    // The design is changed while the session's present engine still has the old constraints. They
    // take effect only when an engine is made again.
    d.exceptions = {fp, mc};
    const DESIGN_TIMING built = design_build_timing(d);
    const STA_CONSTRAINTS expected = built.engine->get_constraints();
    // The constraints are derived against the netlist of the same build, so the node ids on both
    // sides can be compared directly.
    const STA_CONSTRAINTS derived = design_build_constraints(d, *built.netlist);
    ASSERT_EQ(derived.exceptions.size(), 2u);
    EXPECT_EQ(derived.exceptions[0].from_nodes, expected.exceptions[0].from_nodes);
    EXPECT_EQ(derived.exceptions[0].to_nodes, expected.exceptions[0].to_nodes);
    EXPECT_EQ(derived.exceptions[1].from_clocks, expected.exceptions[1].from_clocks);
    ASSERT_EQ(derived.clocks.size(), expected.clocks.size());
    EXPECT_EQ(derived.clocks[0].source_node, expected.clocks[0].source_node);
    EXPECT_EQ(derived.clocks[0].period, expected.clocks[0].period);

    TDB_NETLIST* nl = current();
    sta_delete_timing_structures();
    // Only the analysis goes; the netlist stays current.
    expect_one_view(nl, nullptr);
    sta_initialize_after_tdb_build(&m_session->facade(), d.atoms.get());
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    ASSERT_NE(engine, nullptr);
    expect_one_view(nl, engine);
    EXPECT_EQ(engine->get_netlist(), nl);
    // The old engine never had these two exceptions, so they can only come from the design.
    EXPECT_EQ(engine->get_constraints().exceptions.size(), 2u);
    // The reference engine is not the current one, so fmax cannot be used for it. The lambda,
    // called on the spot, runs the same analysis on it.
    EXPECT_EQ(fmax(), [&] {
        EXPECT_TRUE(built.engine->perform_analysis(3));
        std::vector<std::string> out;
        for (const STA_CLOCK_RESULT& r : built.engine->get_clock_results(0)) out.push_back(r.fmax_text);
        return out;
    }());
}

TEST_F(HostTdbManager, TheUpdateAfterReadSdcEditsThroughTheObserversAndCutsLoops)
{
    TDB_NETLIST* nl = current();
    // Two combinational nodes in a chain a -> b; the update adds b -> a,
    // which closes a loop, and deletes an edge of the netlist.
    int a = -1, b = -1;
    // Searches for an edge that is not cut and has no keeper at either end. A keeper on the path
    // would end it, and the added edge would then close no combinational loop.
    for (int id = 0; id < nl->get_edge_count() && a < 0; ++id) {
        const TDB_EDGE* e = nl->get_edge(id);
        if (e == nullptr || e->is_cut()) continue;
        const TDB_NODE* s = nl->get_node(e->get_src_id());
        const TDB_NODE* t = nl->get_node(e->get_dst_id());
        if (!s->is_keeper() && !t->is_keeper()) a = s->get_id(), b = t->get_id();
    }
    ASSERT_GE(a, 0);
    const TDB_EDGE* doomed = nl->get_edge(nl->get_node(b)->fanout_edges().head());
    ASSERT_NE(doomed, nullptr);
    // The id is saved now because the edge is deleted by the update, after which its record cannot
    // be asked.
    const int doomed_dst = doomed->get_dst_id();

    // True queues a new edge and false a deletion. Neither touches the netlist until the update
    // runs.
    sta_queue_netlist_edit_after_read_sdc(true, b, a);
    sta_queue_netlist_edit_after_read_sdc(false, b, doomed_dst);
    // Without a database entry (the session sets one at open) nothing is updated.
    sta_get_db_mgr()->set_db_entry(nullptr);
    // The failing update must leave the queue as it is: both edits are still carried out by the
    // call further down.
    EXPECT_EQ(internal_error_text([] { sta_update_tdb_netlist_after_read_sdc(true, 0, false); }),
              "db->get_db_entry() != nullptr");
    CDB_CHIP_DB_ENTRY* entry =
        m_session->facade().get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
    sta_get_db_mgr()->set_db_entry(entry);
    EDIT_RECORDER recorder;
    nl->attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &recorder, true);
    sta_update_tdb_netlist_after_read_sdc(true, 0, false);
    // The observer is detached before the recorder goes out of scope, since the netlist would
    // otherwise keep a pointer to a local object.
    nl->attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &recorder, false);
    // The edits arrive in the order they were queued. Cutting the loop is a change of flags and
    // adds no call here.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"create " + std::to_string(b) + "->" + std::to_string(a),
                                        "delete " + std::to_string(b) + "->" + std::to_string(doomed_dst)}));
    EXPECT_EQ(nl->find_edge(nl->get_node(b), nl->get_node(doomed_dst)), nullptr);
    // The loop a -> b -> a is cut once.
    const TDB_EDGE* ab = nl->find_edge(nl->get_node(a), nl->get_node(b));
    const TDB_EDGE* ba = nl->find_edge(nl->get_node(b), nl->get_node(a));
    ASSERT_NE(ba, nullptr);
    // Comparing the two flags for inequality means that exactly one edge is cut. Both cut would
    // remove more paths than needed, and none would leave the loop.
    EXPECT_NE(ab->is_cut(), ba->is_cut());
    // Nothing queued: nothing changes.
    const std::vector<std::string> after = describe(*nl);
    sta_update_tdb_netlist_after_read_sdc(true, 0, false);
    EXPECT_EQ(l_first_difference(after, describe(*nl)), "");
}

TEST_F(HostTdbManager, ReadSdcAppliesTheDesignsConstraintsAgain)
{
    Tcl_Interp* interp = Tcl_CreateInterp();
    ztcl_set_interpreter(interp);
    // Hands back the result text and stores the Tcl code in the variable passed in, so both belong
    // to the same call. The code is checked in a statement of its own after that.
    auto run = [&](int& code) {
        code = Tcl_EvalEx(interp, "read_sdc", -1, TCL_EVAL_GLOBAL);
        return std::string(Tcl_GetStringResult(interp));
    };
    int code = 0;
    sta_get_db_mgr()->set_db_entry(nullptr);
    EXPECT_EQ(run(code), "read_sdc: the timing database has no design entry");
    EXPECT_EQ(code, TCL_ERROR);
    sta_get_db_mgr()->set_db_entry(
        m_session->facade().get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry());
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    // Copied as a number, because the constraints of the engine change with the next read_sdc.
    const int period = engine->get_constraints().clocks[0].period;
    auto setup_wns = [&] {
        EXPECT_TRUE(engine->perform_analysis(1));
        return engine->get_clock_results(0).at(0).setup_wns;
    };
    const int before = setup_wns();
    m_session->design().clocks[0].period = period * 2;
    // The falling edge moves with the period: the old period is half of the doubled one, so the
    // clock stays high for half of its cycle.
    m_session->design().clocks[0].fall = period;
    EXPECT_EQ(run(code), "");
    EXPECT_EQ(code, TCL_OK);
    EXPECT_EQ(engine->get_constraints().clocks[0].period, period * 2);
    // The analysis sees the new requirement.
    EXPECT_EQ(setup_wns(), before + period);

    // The failure is meant for one call only, so the second call after it has to succeed again.
    ztcl_fail_next_read_sdc("bad constraints");
    EXPECT_EQ(run(code), "bad constraints");
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(run(code), "");
    EXPECT_EQ(code, TCL_OK);

    // With a file: its constraints go into the design and then to the
    // engine; a bad file is an error naming its line and changes neither.
    const std::string good = testing::TempDir() + "read_sdc_good.sdc";
    const std::string bad = testing::TempDir() + "read_sdc_bad.sdc";
    std::ofstream(good) << "set_input_delay -clock clk 0 [all_inputs]\nset_output_delay -clock clk 0 [all_outputs]\n";
    // The first line is valid and only the second names an unknown port. The checks for empty
    // delays below therefore show that the good line was not kept either.
    std::ofstream(bad) << "set_input_delay -clock clk 0 G0\nset_input_delay -clock clk 0 G999\n";
    auto eval = [&](const std::string& script) {
        code = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        return std::string(Tcl_GetStringResult(interp));
    };
    EXPECT_EQ(eval("read_sdc " + bad), bad + ":2: no port matches 'G999'");
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_TRUE(m_session->design().io_delays.empty());
    EXPECT_TRUE(engine->get_constraints().io_delays.empty());
    EXPECT_EQ(eval("read_sdc " + good), "");
    EXPECT_EQ(code, TCL_OK);
    // s298: three inputs and six outputs, each against clk.
    EXPECT_EQ(m_session->design().io_delays.size(), 9u);
    // The same count in the engine shows that the constraints were passed on from the design and
    // not just stored there.
    EXPECT_EQ(engine->get_constraints().io_delays.size(), 9u);
    // The pin paths now count: the worst setup slack cannot be better.
    EXPECT_LE(setup_wns(), before + period);
    std::remove(good.c_str());
    std::remove(bad.c_str());

    sta_delete_timing_structures();
    // From here on the engine pointer taken above is no longer valid, so only the command itself
    // is tested.
    EXPECT_EQ(run(code), "read_sdc: no timing analysis is set up for the current netlist");
    // The interpreter is unregistered before it is deleted, so that no pointer to a dead one stays
    // behind.
    ztcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(interp);
}

// write_sdc writes the open design's constraints as read_sdc reads them; a
// file it cannot write is an error naming it, and leaves nothing behind.
TEST_F(HostTdbManager, WriteSdcWritesWhatReadSdcReadsBack)
{
    Tcl_Interp* interp = Tcl_CreateInterp();
    ztcl_set_interpreter(interp);
    int code = 0;
    auto eval = [&](const std::string& script) {
        code = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        return std::string(Tcl_GetStringResult(interp));
    };
    DESIGN& design = m_session->design();
    design_apply_sdc(design,
                     "create_clock -name fast -period 3.5 clk\nset_input_delay -clock fast -max 0.5 G0\n"
                     "set_false_path -from G0",
                     "t.sdc");
    // The text form serves as the reference, so clocks, delays and exceptions are compared
    // together after the round trip.
    const std::string want = design_sdc_text(design);
    // The process id keeps test runs at the same time out of each other's directory, whose content
    // is checked at the end.
    const std::string dir = testing::TempDir() + "write_sdc_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    EXPECT_EQ(eval("write_sdc -expand -history " + dir + "/c.sdc"), "");
    EXPECT_EQ(code, TCL_OK);
    // Read back into the design with its constraints gone, they return.
    design.io_delays.clear();
    design.exceptions.clear();
    // Any period other than the 3.5 of the file will do. The 3500 expected below can then come
    // only from reading it back, with 1000 units to one SDC unit.
    design.clocks[0].period = 10000;
    EXPECT_EQ(eval("read_sdc " + dir + "/c.sdc"), "");
    EXPECT_EQ(design_sdc_text(design), want);
    EXPECT_EQ(sta_get_db_mgr()->get_timer_engine()->get_constraints().clocks[0].period, 3500);

    const struct
    {
        std::string script;
        std::string error;
    } refused[] = {
        {"write_sdc " + dir + "/missing/c.sdc",
         "write_sdc: " + dir + "/missing/c.sdc: cannot write the constraints file"},
        {"write_sdc", "wrong # args: should be \"write_sdc ?-expand? ?-history? file\""},
        {"write_sdc -compress x.sdc", "wrong # args: should be \"write_sdc ?-expand? ?-history? file\""},
        {"write_sdc a.sdc b.sdc", "wrong # args: should be \"write_sdc ?-expand? ?-history? file\""},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        // Only the start of the message is compared, which leaves room for a reason after it.
        EXPECT_EQ(eval(r.script).rfind(r.error, 0), 0u) << Tcl_GetStringResult(interp);
        EXPECT_EQ(code, TCL_ERROR);
    }
    // Only the file written is there: no temporary is left.
    std::vector<std::string> left;
    // The listing is taken after the refused commands, so it also covers what a failed write might
    // leave in this directory.
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"c.sdc"});
    std::filesystem::remove_all(dir);
    ztcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(interp);
}

}  // namespace

// An open design carries the timing analysis the fitter left: the clock
// queries answer before any analysis of the caller's, for every register
// and for the clock network.
TEST_F(HostTdbManager, AnOpenDesignAnswersClockQueriesBeforeAnyAnalysisOfItsOwn)
{
    const TDB_NETLIST& nl = *m_session->timing().netlist;
    const STA_CLOCK_UTIL* clocks = sta_get_db_mgr()->get_clock_util();
    ASSERT_NE(clocks, nullptr);
    int registers = 0;
    int network_nodes = 0;
    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* node = nl.get_node(id);
        if (node == nullptr) continue;
        if (node->is_reg()) {
            ++registers;
            // The design has a single clock, so each register has to report exactly the id 0:
            // neither an empty list nor a repeated entry.
            EXPECT_EQ(clocks->get_clock_ids(node), std::vector<int>({0})) << id;
        }
        // Counts the nodes that carry a clock. The test asks only for more than zero, so it does
        // not depend on the exact shape of the network.
        network_nodes += STA_TDC_CLOCK_INTERFACE::has_a_clock(node, nullptr) ? 1 : 0;
    }
    EXPECT_GT(registers, 0);
    EXPECT_GT(network_nodes, 0);
}
