// Hierarchy names: buses from indexed names, hierarchy paths, the facts the
// design derives for its names (port flags, source components, synthesized
// origins, IP instances), their design-file round trip, and the atom facts
// read from atom traits and parameters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/hdb/hdb.h"
#include "host/hdb/hdb_ip.h"
#include "tests/support/rtm_test_input_error.h"

namespace {

// Writes a scratch file and returns its path; the caller removes it. The process id in the name
// keeps test processes that run at the same time from overwriting each other's files. The stream
// is a temporary, so it is flushed and closed at the end of its statement and the file is complete
// when the path is returned.
std::string l_write(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "hn_" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

// Keeps the order of the input, so comparing the result with a literal list checks the order of
// bus members as well as their identity.
std::vector<std::string> l_paths(const std::vector<const HDB_INSTANCE_NAME*>& names)
{
    std::vector<std::string> out;
    for (const HDB_INSTANCE_NAME* n : names) out.push_back(n->get_short_hpath(0));
    return out;
}

}  // namespace

// Follows one table through derive_buses and then through links set by hand. The later steps count
// members left by the earlier ones, so the blocks cannot be reordered.
TEST(HostHierarchyNames, IndexedNamesFormBusesPerParent)
{
    HDB_NAME_TABLE t;
    for (const char* p : {"top|x[3]", "top|x[0]", "top|x[10]", "top|m[2][1]", "top|m[0][0]", "top|m[2][0]", "top|y",
                          "top|z[a]", "top|q[]", "top|s|x[1]", "top|n[-2]", "top|n[1]"})
        t.get_or_create(p);
    // No bus name was put in above. This call creates top|x, top|m, top|m[2] and the like from the
    // indexed names, which is why the lookups below must come after it.
    t.derive_buses();

    const HDB_INSTANCE_NAME* x = t.find("top|x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->get_parent(), t.find("top"));
    EXPECT_EQ(x->get_bus_iname(), nullptr);
    EXPECT_EQ(t.find("top|x[3]")->get_bus_iname(), x);
    // Members by numeric index, not by text.
    EXPECT_EQ(l_paths(x->get_members()), (std::vector<std::string>{"top|x[0]", "top|x[3]", "top|x[10]"}));
    EXPECT_EQ(x->get_num_dimensions(), 1);
    // The bounds are the highest and lowest index present, whatever gaps lie between: 3, 0 and 10
    // give (10, 0).
    EXPECT_EQ(x->get_dimension(0), std::make_pair(10, 0));
    // An index the name has no dimension for is one signal.
    EXPECT_EQ(x->get_dimension(1), std::make_pair(0, 0));
    EXPECT_EQ(x->get_dimension(-1), std::make_pair(0, 0));

    // Two levels: m[2][1] -> m[2] -> m; m's bounds per level.
    const HDB_INSTANCE_NAME* m = t.find("top|m");
    const HDB_INSTANCE_NAME* m2 = t.find("top|m[2]");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(t.find("top|m[2][1]")->get_bus_iname(), m2);
    EXPECT_EQ(m2->get_bus_iname(), m);
    EXPECT_EQ(l_paths(m->get_members()), (std::vector<std::string>{"top|m[0]", "top|m[2]"}));
    EXPECT_EQ(l_paths(m2->get_members()), (std::vector<std::string>{"top|m[2][0]", "top|m[2][1]"}));
    ASSERT_EQ(m->get_num_dimensions(), 2);
    // The first level has the indexes 0 and 2, which gives (2, 0). The second level is taken over
    // both m[0] and m[2], whose indexes 0 and 1 give (1, 0), although m[0] alone has just the
    // index 0.
    EXPECT_EQ(m->get_dimension(0), std::make_pair(2, 0));
    EXPECT_EQ(m->get_dimension(1), std::make_pair(1, 0));
    EXPECT_EQ(m2->get_num_dimensions(), 0);  // only the outermost name carries bounds

    // The same base name under another parent is another bus.
    EXPECT_EQ(t.find("top|s|x[1]")->get_bus_iname(), t.find("top|s|x"));
    EXPECT_EQ(t.find("top|s|x")->get_members().size(), 1u);
    // A minus sign is part of a valid index, so n[-2] and n[1] span 1 down to -2.
    EXPECT_EQ(t.find("top|n")->get_dimension(0), std::make_pair(1, -2));
    // A name without an index, one with a letter as index and one with empty brackets stay plain
    // names: they join no bus and gain no members.
    for (const char* p : {"top|y", "top|z[a]", "top|q[]"}) {
        EXPECT_EQ(t.find(p)->get_bus_iname(), nullptr) << p;
        EXPECT_TRUE(t.find(p)->get_members().empty()) << p;
    }

    // Deriving again gives the same links, no duplicates.
    const size_t size = t.size();
    t.derive_buses();
    EXPECT_EQ(t.size(), size);
    EXPECT_EQ(x->get_members().size(), 3u);

    // Linking by hand keeps the member order and moves a member.
    HDB_INSTANCE_NAME* x5 = t.get_or_create("top|x[5]");
    x5->set_bus_iname(x);
    EXPECT_EQ(l_paths(x->get_members()), (std::vector<std::string>{"top|x[0]", "top|x[3]", "top|x[5]", "top|x[10]"}));
    // A name is a member of one bus at a time: linking it elsewhere takes it out of x, so x is
    // back at three members and the other bus grows to two.
    x5->set_bus_iname(t.find("top|s|x"));
    EXPECT_EQ(x->get_members().size(), 3u);
    EXPECT_EQ(t.find("top|s|x")->get_members().size(), 2u);
    // A null bus unlinks the name and takes it out of the old bus's member list too.
    x5->set_bus_iname(nullptr);
    EXPECT_EQ(t.find("top|s|x")->get_members().size(), 1u);
}

// A path names one instance, whatever levels spell it: a synthesized name
// whose text holds '|' takes the path of the deeper name it spells.
TEST(HostHierarchyNames, PathsAreTextWhateverTheLevels)
{
    HDB_NAME_TABLE t;
    HDB_INSTANCE_NAME* r = t.get_or_create("top|r");
    bool created = false;
    // The suffix is added to r's own unit name and the result is placed beside r, under top. The
    // unit name becomes r|x, and its full path reads the same as that of a child x under r.
    HDB_INSTANCE_NAME* s = HDB_INSTANCE_NAME::create_synthesized_name(r, "|x", false, false, &created);
    ASSERT_TRUE(created);
    EXPECT_EQ(s->get_parent(), t.find("top"));
    EXPECT_EQ(s->get_unit_name_str(), "r|x");
    EXPECT_EQ(t.find("top|r|x"), s);
    // Asking for the path returns the synthesized name instead of creating a second object with a
    // child x under r, which would leave two names for one path.
    EXPECT_EQ(t.get_or_create("top|r|x"), s);
    // Below it by path, not by its parent.
    HDB_INSTANCE_NAME* below = t.get_or_create("top|r|x|y");
    // The parent is the name whose path is top|r|x, even though that name is a single level under
    // top; the path still comes out with its four parts.
    EXPECT_EQ(below->get_parent(), s);
    EXPECT_EQ(below->get_short_hpath(0), "top|r|x|y");
    // The taken path makes a unique name step on; a deeper spelling of a
    // free path is made.
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(r, "|x", true, false, nullptr)->get_short_hpath(0),
              "top|r|x_1");
    // Without the request for a unique name, the existing name is returned instead of one with a
    // number added.
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(r, "|x", false, false, nullptr), s);
    // Paths with an empty level at either end, and the empty path, match nothing; in particular
    // the empty path does not give the root.
    EXPECT_EQ(t.find("top|r|"), nullptr);
    EXPECT_EQ(t.find("top|"), nullptr);
    EXPECT_EQ(t.find("|top"), nullptr);
    EXPECT_EQ(t.find(""), nullptr);
    // The five are top, top|r, top|r|x, top|r|x|y and top|r|x_1. Failed lookups add nothing and
    // the root is not counted.
    EXPECT_EQ(t.size(), 5u);
}

// Many names over several levels, made in one order and looked up in another;
// buses get serial numbers in path order, whatever the order of their members.
TEST(HostHierarchyNames, ManyNamesAndBusSerialsInPathOrder)
{
    HDB_NAME_TABLE t;
    std::vector<std::pair<std::string, const HDB_INSTANCE_NAME*>> made;
    for (int i = 0; i < 3000; ++i) {
        // 7 and 50 share no factor, so 3000 steps pass through all 350 pairs of u and v. That
        // gives the expected size: 7 names at the first level, 350 at the second and 3000 leaves.
        const std::string path = "u" + std::to_string(i % 7) + "|v" + std::to_string(i % 50) + "|w" + std::to_string(i);
        made.emplace_back(path, t.get_or_create(path));
    }
    EXPECT_EQ(t.size(), 7u + 7u * 50u + 3000u);
    // Comparing pointers, not just paths, shows that a name stays the same object at the same
    // address while thousands of others are added after it.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        ASSERT_EQ(t.find(it->first), it->second) << it->first;
        EXPECT_EQ(it->second->get_short_hpath(0), it->first);
        EXPECT_EQ(t.get_or_create(it->first), it->second);
    }
    EXPECT_EQ(t.size(), 7u + 7u * 50u + 3000u);
    // Each level's text occurs somewhere in the table, but w2 lies under u2|v2, so a match has to
    // be on the whole path.
    EXPECT_EQ(t.find("u1|v1|w2"), nullptr);

    for (const char* p : {"z[1]", "b[2][0]", "a[0]", "b[0][0]"}) t.get_or_create(p);
    t.derive_buses();
    // The name b comes last although its path sorts before z: its members b[0] and b[2] are
    // themselves buses made by this derivation. Path order holds among the innermost buses a,
    // b[0], b[2] and z.
    const char* by_serial[] = {"a", "b[0]", "b[2]", "z", "b"};
    // Starts at 1 because each name's serial is compared with that of the name before it.
    for (size_t i = 1; i < sizeof(by_serial) / sizeof(by_serial[0]); ++i) {
        ASSERT_NE(t.find(by_serial[i]), nullptr) << by_serial[i];
        EXPECT_LT(t.find(by_serial[i - 1])->get_serial(), t.find(by_serial[i])->get_serial()) << by_serial[i];
    }
}

TEST(HostHierarchyNames, HierarchyPathFromRoot)
{
    HDB_NAME_TABLE t;
    const HDB_INSTANCE_NAME* r = t.get_or_create("top|a|b|r");
    const HDB_INSTANCE_NAME* a = t.find("top|a");
    std::string path = "stale";
    // The third argument says whether the starting name itself is part of the result: with top as
    // start, true gives top|a|b|r and false gives a|b|r. The old content of path is replaced.
    r->get_hierarchy_path(r->get_root_iname(), path, true, 2);
    EXPECT_EQ(path, "top|a|b|r");
    r->get_hierarchy_path(r->get_root_iname(), path, false, 2);
    EXPECT_EQ(path, "a|b|r");
    r->get_hierarchy_path(a, path, true, 2);
    EXPECT_EQ(path, "a|b|r");
    r->get_hierarchy_path(a, path, false, 2);
    EXPECT_EQ(path, "b|r");
    // A root that is no ancestor: the whole path.
    r->get_hierarchy_path(t.get_or_create("other"), path, true, 2);
    EXPECT_EQ(path, "top|a|b|r");
    // A null start is handled like one that is no ancestor and gives the whole path.
    r->get_hierarchy_path(nullptr, path, true, 2);
    EXPECT_EQ(path, "top|a|b|r");
    // When start and name are the same, the result is that one name, not an empty path.
    t.find("top")->get_hierarchy_path(t.find("top"), path, true, 2);
    EXPECT_EQ(path, "top");
}

// Top-level names hang under the table's root, which no path shows.
TEST(HostHierarchyNames, TopLevelNamesHaveTheHierarchyRootAsParent)
{
    HDB_NAME_TABLE t;
    const HDB_INSTANCE_NAME* root = t.get_hierarchy_root();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->is_hierarchy_root());
    EXPECT_EQ(root->get_parent(), nullptr);
    EXPECT_EQ(root->get_name_table(), &t);
    const HDB_INSTANCE_NAME* r = t.get_or_create("r");
    const HDB_INSTANCE_NAME* b = t.get_or_create("top|b");
    const HDB_INSTANCE_NAME* top = t.find("top");
    EXPECT_EQ(r->get_parent(), root);
    EXPECT_EQ(top->get_parent(), root);
    EXPECT_TRUE(r->is_top_level());
    EXPECT_FALSE(b->is_top_level());
    // The names are r, top and top|b; top was created on the way to top|b, and the root is left
    // out of the count.
    EXPECT_EQ(t.size(), 3u);
    // For each name: its full path, its path below the top-level name, and the top-level name it
    // lies under.
    struct CASE
    {
        const HDB_INSTANCE_NAME* name;
        const char* short_path;
        const char* path_to_root;
        const HDB_INSTANCE_NAME* top_level;
    };
    // For top|b the path to the root is b, and for a top-level name it is empty. The top-level
    // name of r is r itself and not the hierarchy root; only the hierarchy root's own row yields
    // the root.
    const CASE cases[] = {{r, "r", "", r}, {top, "top", "", top}, {b, "top|b", "b", top}, {root, "", "", root}};
    for (const CASE& c : cases) {
        EXPECT_EQ(c.name->get_short_hpath(0), c.short_path);
        EXPECT_EQ(c.name->get_hpath_to_root(), c.path_to_root);
        EXPECT_EQ(c.name->get_root_iname(), c.top_level);
        std::string path;
        // Even when the root is included it adds neither text nor a leading |, so the result
        // equals the short path.
        c.name->get_hierarchy_path(root, path, true, 2);
        EXPECT_EQ(path, c.short_path);
    }
    // Synthesized names beside a top-level name stay top-level.
    bool created = false;
    // A unique name was asked for, but r~dup is still free, so no number is added.
    const HDB_INSTANCE_NAME* s = HDB_INSTANCE_NAME::create_synthesized_name(r, "~dup", true, false, &created);
    ASSERT_TRUE(created);
    EXPECT_EQ(s->get_short_hpath(0), "r~dup");
    EXPECT_EQ(s->get_parent(), root);
    EXPECT_EQ(t.find("r~dup"), s);
    // A name of no table without a parent is top-level on its own.
    const HDB_INSTANCE_NAME loose("loose");
    EXPECT_TRUE(loose.is_top_level());
    EXPECT_EQ(loose.get_short_hpath(0), "loose");
}

TEST(HostHierarchyNames, DesignDerivesNameFactsAndKeepsThemInItsFile)
{
    // The model sub is used twice, so its contents are flattened under the instances sub_0 and
    // sub_1, numbered from 0. The inputs d[0] and d[2] leave out index 1 on purpose, to give a bus
    // with a gap.
    const std::string blif = l_write("h.blif", ".model top\n.inputs d[0] d[2] clk\n.outputs o\n"
                                               ".subckt sub x=d[0] y=w\n.subckt sub x=d[2] y=v\n"
                                               ".names w v u\n11 1\n.latch u o re clk 0\n.end\n"
                                               ".model sub\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n");
    std::unique_ptr<DESIGN> d = blif_import(blif, BLIF_IMPORT_OPTIONS(), nullptr);
    std::remove(blif.c_str());
    ASSERT_EQ(d->instances.size(), 2u);
    EXPECT_EQ(d->instances["sub_0"].component, "sub");
    EXPECT_EQ(d->instances["sub_1"].component, "sub");

    // Replaces the whole record of sub_1, including the component sub that the import had set. The
    // io entry is created by the subscript further down and has no counterpart in the BLIF text.
    DESIGN_INSTANCE fifo;
    fifo.component = "scfifo";
    fifo.is_ip = true;
    fifo.ip = HDB_IP_BASIC_INFO("scfifo", "FIFO", "a FIFO", "me", "memory", "scfifo_e");
    d->instances["sub_1"] = fifo;
    d->instances["sub_0"].synthesized_from = "sub_1";
    d->instances["io"].bidir = true;

    // The file keeps what the design states.
    const std::string file = l_write("h.design.json", design_write_text(*d));
    std::unique_ptr<DESIGN> back = design_read_file(file);
    std::remove(file.c_str());
    // Writing the design again after reading it must give the same text, so a field lost in either
    // direction shows up without comparing the fields one by one.
    EXPECT_EQ(design_write_text(*back), design_write_text(*d));

    // The facts are derived from the design that was read back, so all the checks below also
    // depend on the file having carried them. The returned names must be kept, because
    // design_forget_ip_instances needs them at the end.
    const std::vector<const HDB_INSTANCE_NAME*> catalogued = design_assign_instance_names(*back);
    const HDB_NAME_TABLE& names = back->atoms->get_name_table();
    const HDB_INSTANCE_NAME* d0 = names.find("d[0]");
    // The name flagged as output port is o~out, apart from the latch output o.
    const HDB_INSTANCE_NAME* o = names.find("o~out");
    ASSERT_NE(d0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(d0->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT));
    EXPECT_FALSE(d0->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT));
    EXPECT_TRUE(o->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT));
    EXPECT_TRUE(names.find("io")->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_BIDIR));
    // Top-level atoms hang under the root, which stands for the top model.
    EXPECT_EQ(d0->get_parent(), names.get_hierarchy_root());
    ASSERT_NE(names.get_hierarchy_root()->get_source_component(), nullptr);
    // The root has no path text of its own, but it still reports the design's name as its source
    // component.
    EXPECT_EQ(*names.get_hierarchy_root()->get_source_component(), back->name);
    EXPECT_EQ(d0->get_short_hpath(0), "d[0]");
    const HDB_INSTANCE_NAME* u = names.find("u");
    ASSERT_NE(u, nullptr);
    EXPECT_FALSE(u->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT | HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT |
                                   HDB_INSTANCE_NAME::PORT_FLAG_BIDIR));
    // Top-level inputs d[0] and d[2] form the bus d[2:0].
    ASSERT_NE(names.find("d"), nullptr);
    EXPECT_EQ(d0->get_bus_iname(), names.find("d"));
    EXPECT_EQ(names.find("d")->get_dimension(0), std::make_pair(2, 0));
    // Source components and the synthesized origin.
    const HDB_INSTANCE_NAME* s0 = names.find("sub_0");
    const HDB_INSTANCE_NAME* s1 = names.find("sub_1");
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s0->get_source_component(), nullptr);
    EXPECT_EQ(*s0->get_source_component(), "sub");
    EXPECT_EQ(*s1->get_source_component(), "scfifo");
    // The design holds the origin as a path, sub_1; the name table holds it as a pointer to that
    // very name.
    EXPECT_EQ(s0->get_synthesized_from(), s1);
    EXPECT_EQ(s1->get_synthesized_from(), nullptr);
    EXPECT_EQ(u->get_source_component(), nullptr);
    // The IP instance is catalogued until the design forgets it.
    ASSERT_EQ(catalogued.size(), 1u);
    EXPECT_EQ(catalogued[0], s1);
    ASSERT_TRUE(HDB_IP::is_iname_ip_instance(s1, false));
    EXPECT_EQ(HDB_IP::get_basic_ip_info(s1, false)->get_display_name(), "FIFO");
    EXPECT_EQ(HDB_IP::get_basic_ip_info(s1, false)->get_entity_name(), "scfifo_e");
    EXPECT_FALSE(HDB_IP::is_iname_ip_instance(s0, false));
    // The catalogue is shared by the whole process and not owned by the design, so the entries
    // have to be withdrawn while the names in back still exist.
    design_forget_ip_instances(catalogued);
    EXPECT_FALSE(HDB_IP::is_iname_ip_instance(s1, false));
}

TEST(HostHierarchyNames, BadInstanceSectionsAndTraitsAreRejected)
{
    // The text of an empty design is the valid base for the cases. Each case puts an instances
    // section in front of the assignments key and repeats that key, so the JSON stays well formed
    // and the error can come from the instances alone.
    const std::string good = design_write_text(*design_empty());
    struct CASE
    {
        const char* what;
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"dangling origin", "\"assignments\"",
         "\"instances\":[{\"path\":\"a\",\"synthesized_from\":\"nowhere\"}],\"assignments\"",
         "instance 'a' is synthesized from 'nowhere', which names no instance"},
        {"duplicate", "\"assignments\"", "\"instances\":[{\"path\":\"a\"},{\"path\":\"a\"}],\"assignments\"",
         "duplicate instance 'a'"},
        {"empty level", "\"assignments\"", "\"instances\":[{\"path\":\"a||b\"}],\"assignments\"",
         "instance path 'a||b' is not a hierarchy path"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = good;
        const size_t at = text.find(c.from);
        // Stops here if the key is not found, since replace would throw on a position of npos.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.from).size(), c.to);
        const std::string path = l_write("bad.design.json", text);
        // The expected message starts with the path of the file that was read, followed by the
        // case's own text.
        rtm_test_expect_input_error([&] { design_read_file(path); }, path + ": " + c.error);
        std::remove(path.c_str());
    }
    // An origin naming another stated instance reads.
    std::string text = good;
    // 13 is the length of the key with its two quotes. Instance a names b before b appears in the
    // list, so an origin may refer to a later entry.
    text.replace(text.find("\"assignments\""), 13,
                 "\"instances\":[{\"path\":\"a\",\"synthesized_from\":\"b\"},{\"path\":\"b\"}],\"assignments\"");
    const std::string path = l_write("ok.design.json", text);
    EXPECT_EQ(design_read_file(path)->instances.at("a").synthesized_from, "b");
    std::remove(path.c_str());
}

TEST(HostHierarchyNames, AtomFactsFromTraitsAndParameters)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    CDB_ATOM_NODE* pff = nl.create_atom(CDB_ATOM_KIND_FF, "pff");
    pff->set_trait(CDB_ATOM_TRAIT_PERIPHERY_FF, true);
    CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "lut");
    lut->set_trait(CDB_ATOM_TRAIT_PERIPHERY_FF, true);  // only a flip-flop is one
    CDB_ATOM_NODE* scm = nl.create_atom(CDB_ATOM_KIND_LUT, "scm");
    scm->set_trait(CDB_ATOM_TRAIT_SCM, true);
    // The atom is created as a LUT, and the trait decides the reported type: get_atom_type gives
    // the PLL value in spite of the kind.
    CDB_ATOM_NODE* pll = nl.create_atom(CDB_ATOM_KIND_LUT, "pll");
    pll->set_trait(CDB_ATOM_TRAIT_PLL, true);
    CDB_ATOM_NODE* io12 = nl.create_atom(CDB_ATOM_KIND_INPUT, "io12");
    io12->set_trait(CDB_ATOM_TRAIT_IO_12_LANE, true);
    EXPECT_FALSE(CUT_ATOM_UTIL::is_periphery_ff(ff));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_periphery_ff(pff));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_periphery_ff(lut));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_periphery_ff(nullptr));
    EXPECT_TRUE(CUT_DRIX_UTIL::is_a_scm(scm));
    EXPECT_FALSE(CUT_DRIX_UTIL::is_a_scm(ff));
    EXPECT_TRUE(pll->is_pll());
    EXPECT_EQ(pll->get_atom_type(), CDB_ATOM_PLL_ENUM);
    EXPECT_FALSE(ff->is_pll());
    EXPECT_TRUE(io12->is_io_12_lane());

    // A null field means the parameter is not set on the atom at all, which is a different case
    // from the text "false". ECC counts as unpipelined when either port enables it and the
    // pipeline stage is not "true". The rom row has port A on and no pipeline parameter, so true
    // is expected; the true_dual_port row has both ports on but the stage enabled, so false is
    // expected.
    struct RAM_CASE
    {
        const char* mode;
        const char* ecc_a;
        const char* ecc_b;
        const char* pipelined;
        bool unpipelined_ecc;
        const char* text;
    } rams[] = {
        {nullptr, nullptr, nullptr, nullptr, false, "Single Port"},
        {"rom", "true", nullptr, nullptr, true, "ROM"},
        {"simple_dual_port", nullptr, "true", "false", true, "Simple Dual Port"},
        {"true_dual_port", "true", "true", "true", false, "True Dual Port"},
        {"single_port", "false", "false", nullptr, false, "Single Port"},
    };
    int k = 0;
    for (const RAM_CASE& c : rams) {
        // The counter gives each RAM atom a name of its own within the one netlist.
        CDB_ATOM_NODE* ram = nl.create_atom(CDB_ATOM_KIND_RAM, "ram" + std::to_string(k++));
        // Setting only what the row states leaves the defaults to the code under test; the first
        // row sets nothing and still reads as Single Port.
        if (c.mode != nullptr) ram->set_param("operation_mode", c.mode);
        if (c.ecc_a != nullptr) ram->set_param("port_a_enable_ecc", c.ecc_a);
        if (c.ecc_b != nullptr) ram->set_param("port_b_enable_ecc", c.ecc_b);
        if (c.pipelined != nullptr) ram->set_param("ecc_pipeline_stage_enabled", c.pipelined);
        EXPECT_EQ(CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(ram), c.unpipelined_ecc) << c.text;
        EXPECT_EQ(CUT_RAM_UTIL::get_ram_mode_string(ram), c.text);
    }
    // The LUTRAM trait rules the atom out even though port A enables ECC and no pipeline stage is
    // set, a combination that gives true for the rom row above.
    CDB_ATOM_NODE* lutram = nl.create_atom(CDB_ATOM_KIND_RAM, "lutram");
    lutram->set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    lutram->set_param("port_a_enable_ecc", "true");
    EXPECT_FALSE(CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(lutram));
    EXPECT_FALSE(CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(nullptr));

    // m9x9 stands for a mode text the function does not know, which gives 0. The other numbers are
    // fixed results, so a change in the mapping fails here.
    const std::pair<const char*, int> modes[] = {{"m18x18_full", 2},   {"m18x18_plus36", 4}, {"m18x18_systolic", 5},
                                                 {"m18x18_sumof2", 7}, {"m27x27", 9},        {"m9x9", 0}};
    for (const auto& m : modes) {
        CDB_ATOM_NODE* dsp = nl.create_atom(CDB_ATOM_KIND_DSP, std::string("dsp_") + m.first);
        dsp->set_param("operation_mode", m.first);
        EXPECT_EQ(CUT_MAC_UNIFIED_UTIL::get_basic_mode(dsp), m.second) << m.first;
    }
    // A DSP atom without the parameter gives 0 as well, the same result as an unknown mode.
    EXPECT_EQ(CUT_MAC_UNIFIED_UTIL::get_basic_mode(nl.create_atom(CDB_ATOM_KIND_DSP, "dsp_none")), 0);
    // The mode text is one that gives 9 on a DSP atom, so the 0 here comes from the atom's kind.
    CDB_ATOM_NODE* ram_mode = nl.create_atom(CDB_ATOM_KIND_RAM, "ram_mode");
    ram_mode->set_param("operation_mode", "m27x27");
    EXPECT_EQ(CUT_MAC_UNIFIED_UTIL::get_basic_mode(ram_mode), 0);
}

TEST(HostHierarchyNames, AtomTraitsAndParametersSurviveTheDesignFile)
{
    std::unique_ptr<DESIGN> d = design_empty();
    CDB_ATOM_NODE* a = d->atoms->create_atom(CDB_ATOM_KIND_FF, "p");
    a->set_trait(CDB_ATOM_TRAIT_PERIPHERY_FF, true);
    a->set_trait(CDB_ATOM_TRAIT_PRIMITIVE, true);
    CDB_ATOM_NODE* ram = d->atoms->create_atom(CDB_ATOM_KIND_RAM, "r");
    ram->set_param("port_a_enable_ecc", "true");
    ram->set_param("operation_mode", "rom");
    const std::string text = design_write_text(*d);
    const std::string path = l_write("traits.design.json", text);
    std::unique_ptr<DESIGN> back = design_read_file(path);
    EXPECT_EQ(design_write_text(*back), text);
    // Atoms are looked up by the ids of the original design, so this also requires the file to
    // keep the ids.
    const CDB_ATOM_NODE* p = back->atoms->get_atom(a->get_id());
    EXPECT_TRUE(CUT_ATOM_UTIL::is_periphery_ff(p));
    EXPECT_TRUE(p->is_primitive());
    // No pipeline parameter was set, so the enabled port A must still count as unpipelined ECC
    // after the round trip; a lost parameter would turn this false.
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(back->atoms->get_atom(ram->get_id())));

    std::string bad = text;
    // 14 is the length of the trait name with its quotes. The replacement keeps the JSON valid, so
    // the failure comes from the unknown trait and not from parsing.
    bad.replace(bad.find("\"periphery_ff\""), 14, "\"warp_drive\"");
    // Overwrites the file read above; the temporary stream is closed at the end of the statement,
    // before design_read_file opens the file.
    std::ofstream(path) << bad;
    rtm_test_expect_input_error([&] { design_read_file(path); }, path + ": atom 'p' has unknown trait \"warp_drive\"");
    std::remove(path.c_str());
}

TEST(HostHierarchyNames, AnOpenDesignCataloguesItsIpInstances)
{
    const std::string blif =
        l_write("s.blif", ".model top\n.inputs a clk\n.outputs o\n.subckt fifo x=a y=w\n"
                          ".latch w o re clk 0\n.end\n"
                          ".model fifo\n.inputs x\n.outputs y\n.names x t\n1 1\n.names t y\n0 1\n.end\n");
    std::unique_ptr<DESIGN> d = blif_import(blif, BLIF_IMPORT_OPTIONS(), nullptr);
    std::remove(blif.c_str());
    // The IP mark is set after the import, so the catalogue entry checked below must come from a
    // later step. This test does not call design_assign_instance_names itself.
    d->instances["fifo_0"].is_ip = true;
    d->instances["fifo_0"].ip = HDB_IP_BASIC_INFO("scfifo", "FIFO", "", "", "", "");
    // The timing has to be built while d still holds the design; after the move in the next
    // statement d is null, and the design is reached through the session.
    DESIGN_TIMING timing = design_build_timing(*d);
    auto session = std::make_unique<DESIGN_SESSION>(std::move(d), std::move(timing));
    const CDB_ATOM_NETLIST& atoms = *session->design().atoms;
    const HDB_INSTANCE_NAME* fifo = atoms.get_name_table().find("fifo_0");
    ASSERT_NE(fifo, nullptr);
    // The source component is the model name fifo from the BLIF text, independent of the component
    // name scfifo in the IP information.
    EXPECT_EQ(*fifo->get_source_component(), "fifo");
    ASSERT_TRUE(HDB_IP::is_iname_ip_instance(fifo, false));
    EXPECT_EQ(HDB_IP::get_basic_ip_info(fifo, false)->get_display_name(), "FIFO");
    // The atom inside the instance reaches it through its parent.
    const CDB_ATOM_NODE* inner = nullptr;
    // Takes an atom whose direct parent is fifo_0. Atoms may have no instance name, hence the null
    // check, and if several match the last one is kept, as any of them serves the check.
    for (const CDB_ATOM_NODE* a : atoms.nodes())
        if (a->get_instance_name() != nullptr && a->get_instance_name()->get_parent() == fifo) inner = a;
    ASSERT_NE(inner, nullptr);
    // The atom's name has no entry of its own; the true makes the search climb to fifo_0.
    EXPECT_TRUE(HDB_IP::is_iname_ip_instance(inner->get_instance_name(), true));
}
