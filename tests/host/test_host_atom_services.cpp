// Synthesized instance names and the small host services of atom edits:
// flip-flop enable and bypass, per-atom settings, mappings, new-atom reports,
// the project directory, hop-tree deletion and cell timing from an atom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cga/cga.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_path.h"
#include "host/hdb/hdb.h"
#include "host/rtm_env/rtm_env.h"
#include "host/tdb/tdb_netlist.h"

// Builds small netlists, name tables and hop trees in memory, calls the services on them and reads
// the result back through their getters. Netlists, tables and hop managers are local to a test,
// but the project directory and the mapping instance are shared by the process, so the tests that
// change them also reset them. Within a test the order of calls matters, because later checks rely
// on names, settings or reports left by earlier steps.
TEST(HostAtomServices, SynthesizedNamesAreDeterministicAndUniqueWhenAsked)
{
    // Two tables built the same way give the same names.
    for (int round = 0; round < 2; ++round) {
        // A new netlist brings a new name table. Numbering kept outside the table would carry over
        // and make the second round miss names such as "top|rX_2".
        CDB_ATOM_NETLIST nl;
        HDB_NAME_TABLE& t = nl.get_name_table();
        HDB_INSTANCE_NAME* base = t.get_or_create("top|r");
        t.get_or_create("top|rX_1");
        struct CASE
        {
            const char* text;
            // False reuses a name that already exists; true adds "_" and a number until the name
            // is free.
            bool unique;
            const char* path;
            bool created;
        };
        // The cases run in order on one table, so each depends on the names before it. With "_1"
        // taken, the first unique "X" gives "top|rX_2" and the next "top|rX_3". Empty text gives
        // "top|r_1" when unique, otherwise the base itself.
        const CASE cases[] = {
            {"X", false, "top|rX", true},  {"X", false, "top|rX", false},  // the existing name comes back
            {"X", true, "top|rX_2", true}, {"X", true, "top|rX_3", true},  // "_1" was taken beforehand
            {"", true, "top|r_1", true},   {"", false, "top|r", false},
        };
        for (const CASE& c : cases) {
            // Starts as the opposite of the expected value, so the check passes only if the call
            // writes the flag in both outcomes.
            bool created = !c.created;
            HDB_INSTANCE_NAME* n = HDB_INSTANCE_NAME::create_synthesized_name(base, c.text, c.unique, true, &created);
            ASSERT_NE(n, nullptr) << c.text;
            EXPECT_EQ(n->get_short_hpath(0), c.path);
            EXPECT_EQ(created, c.created) << c.path;
            EXPECT_EQ(t.find(c.path), n);
            // The new name is a sibling of its base, not a child of it.
            EXPECT_EQ(n->get_parent(), base->get_parent());
        }
        // A top-level base, and no text: the names a path lookup gives.
        HDB_INSTANCE_NAME* top = t.find("top");
        // The two arguments may be evaluated in either order. Whichever call comes first makes
        // "top2", and the other must find that same object.
        EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(top, "2", false, true, nullptr), t.get_or_create("top2"));
        EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(base, nullptr, false, true, nullptr), base);
        EXPECT_EQ(t.size(), 8u);  // top, r, rX_1, rX, rX_2, rX_3, r_1, top2
        // Numbers tried before stay taken; one taken since is skipped in turn.
        t.get_or_create("top|rX_5");
        // The last number used for "X" was 3, so the next name gets 4, and the one after skips the
        // taken 5 and gets 6.
        for (const char* path : {"top|rX_4", "top|rX_6"})
            EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(base, "X", true, true, nullptr)->get_short_hpath(0),
                      path);
    }
}

TEST(HostAtomServices, OriginalNamesAndGuids)
{
    HDB_NAME_TABLE t;
    HDB_INSTANCE_NAME* base = t.get_or_create("a|r");
    // A name that was not synthesized is its own original, not null.
    EXPECT_EQ(base->get_original_iname(), base);
    HDB_INSTANCE_NAME* s1 = HDB_INSTANCE_NAME::create_synthesized_name(base, "_s", true, false, nullptr);
    EXPECT_EQ(s1->get_original_iname(), base);
    // inherit_original reaches the first name; otherwise the direct base.
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(s1, "t", true, true, nullptr)->get_original_iname(), base);
    // With inherit_original false the link goes back one step only: s1 is returned although s1
    // itself comes from base.
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(s1, "u", true, false, nullptr)->get_original_iname(), s1);
    // A name of no table cannot grow one.
    HDB_INSTANCE_NAME loose("x");
    // Failure is reported as a null result, so callers must check it before using the name. A null
    // base gives the same result.
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(&loose, "y", true, false, nullptr), nullptr);
    EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(nullptr, "y", true, false, nullptr), nullptr);

    unsigned int id = 0, ksym = 0;
    // The identifier consists of the name's serial number and its table's id, so names of one
    // table differ by their serials.
    HDB_NAME_GUID(base).get_id_ksym(id, ksym);
    EXPECT_EQ(id, base->get_serial());
    EXPECT_EQ(ksym, t.get_table_id());
    EXPECT_EQ(HDB_NAME_GUID(base), HDB_NAME_GUID(t.find("a|r")));
    EXPECT_NE(HDB_NAME_GUID(base), HDB_NAME_GUID(s1));
    EXPECT_NE(HDB_NAME_GUID(base), HDB_NAME_GUID());
}

TEST(HostAtomServices, FlipFlopSettingsMarksAndMappings)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_OTERM* q = nl.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");

    ASSERT_TRUE(CUT_DRIX_UTIL::disable_ff(ff));
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_bypassed(ff));
    EXPECT_FALSE(CUT_DRIX_UTIL::is_ff_enabled(ff));
    ASSERT_TRUE(CUT_DRIX_UTIL::enable_ff(ff));
    EXPECT_TRUE(CUT_DRIX_UTIL::is_ff_enabled(ff));
    // A LUT is refused with false, and the next check makes sure that no "bypassed" parameter was
    // left on it.
    EXPECT_FALSE(CUT_DRIX_UTIL::disable_ff(lut));
    EXPECT_EQ(lut->find_param("bypassed"), nullptr);

    // The don't-care setting: once set it no longer follows the power-up value.
    const CGA_INTERFACE* cga = cga_current_interface();
    ff->set_powers_up(CDB_POWER_UP_DONT_CARE);
    EXPECT_EQ(cga->get_bool(ff, CGA_SETTING_POWER_UP_DONT_CARE), 1);
    // Before this call the answer came from the power-up value. An explicit false now wins,
    // although the power-up value is still don't-care.
    cga->set_bool(ff, CGA_SETTING_POWER_UP_DONT_CARE, false);
    EXPECT_EQ(cga->get_bool(ff, CGA_SETTING_POWER_UP_DONT_CARE), 0);
    ff->set_powers_up(true);
    cga->set_bool(ff, CGA_SETTING_POWER_UP_DONT_CARE, true);
    EXPECT_EQ(cga->get_bool(ff, CGA_SETTING_POWER_UP_DONT_CARE), 1);
    // Setting don't-care to true leaves the stored power-up value as it was, so the two can
    // differ.
    EXPECT_EQ(ff->powers_up(), CDB_POWER_UP_HIGH);

    CUT_ATOM_UTIL::set_atom_with_cmp_generated_flag(lut);
    EXPECT_TRUE(lut->is_cmp_generated());
    EXPECT_FALSE(ff->is_cmp_generated());

    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    const KSYM a = KSYM::use(1, "a"), b = KSYM::use(1, "b");
    // The last argument tells whether to replace: false appends in call order, giving a then b,
    // while true drops both and keeps only the new one.
    a2c->set_atom_mapping(q, a, false);
    a2c->set_atom_mapping(q, b, false);
    EXPECT_EQ(a2c->get_atom_mapping(q), (std::vector<KSYM>{a, b}));
    a2c->set_atom_mapping(q, a, true);
    EXPECT_EQ(a2c->get_atom_mapping(q), (std::vector<KSYM>{a}));
    a2c->delete_atom_mapping(q);
    EXPECT_TRUE(a2c->get_atom_mapping(q).empty());
    // The instance belongs to the process and q to this test's netlist, so it is destroyed before
    // q goes away.
    A2C_INTERFACE::destroy_instance();

    RTM_ENV env;
    env.report_new_atom(ff, lut, 0, 0);
    // A report without a base atom is kept as well, with a null base.
    env.report_new_atom(nullptr, ff, 0, 0);
    ASSERT_EQ(env.get_reported_new_atoms().size(), 2u);
    EXPECT_EQ(env.get_reported_new_atoms()[0].base, ff);
    EXPECT_EQ(env.get_reported_new_atoms()[0].created, lut);
    EXPECT_EQ(env.get_reported_new_atoms()[1].base, nullptr);

    // Many reports keep their order and the earlier ones in place.
    const RTM_ENV::NEW_ATOM* first = &env.get_reported_new_atoms()[0];
    constexpr size_t many = 20000;
    // Starts at 2 because two reports exist already. The base follows from whether i is even, so
    // the order can be checked later: 8191 has lut and 8192 has ff.
    for (size_t i = 2; i < many; ++i) env.report_new_atom(i % 2 == 0 ? ff : lut, i % 3 == 0 ? ff : lut, 0, 0);
    ASSERT_EQ(env.get_reported_new_atoms().size(), many);
    EXPECT_EQ(&env.get_reported_new_atoms()[0], first);
    EXPECT_EQ(env.get_reported_new_atoms()[0].created, lut);
    for (size_t i : {size_t{2}, size_t{8191}, size_t{8192}, size_t{16385}, many - 1}) {
        EXPECT_EQ(env.get_reported_new_atoms()[i].base, i % 2 == 0 ? ff : lut) << i;
        EXPECT_EQ(env.get_reported_new_atoms()[i].created, i % 3 == 0 ? ff : lut) << i;
    }
}

TEST(HostAtomServices, ProjectDirectoryEndsInASlash)
{
    // Read before any change, because the last check compares against it.
    const std::string dflt = gen_get_project_dir_path();
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(dflt.empty());
    EXPECT_EQ(dflt.back(), '/');
    gen_set_project_dir_path("/p/q");
    EXPECT_EQ(gen_get_project_dir_path(), "/p/q/");
    gen_set_project_dir_path("/p/r/");
    EXPECT_EQ(gen_get_project_dir_path(), "/p/r/");
    // An empty path brings the default back, which also keeps "/p/r/" from reaching later tests.
    gen_set_project_dir_path("");
    EXPECT_EQ(gen_get_project_dir_path(), dflt);
}

TEST(HostAtomServices, DeletingAHopTreeDropsOnlyThatTree)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    CDB_ATOM_NODE* b = nl.create_atom(CDB_ATOM_KIND_LUT, "b");
    CDB_ATOM_OTERM* ao = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_OTERM* bo = nl.add_oterm(b, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_ITERM* s1 = nl.add_iterm(b, DB_IPORT_DATAIN, 0, "a");
    CDB_ATOM_ITERM* s2 = nl.add_iterm(a, DB_IPORT_DATAIN, 0, "a");
    TDB_RE_HOP_MANAGER hops(1);
    // A parent of -1 makes a root. r gets two children, while other is a tree of its own with a
    // single hop.
    const int r = hops.create_hop(-1, 0x80000001, 0);
    const int c1 = hops.create_hop(r, 0x80000002, 0);
    const int c2 = hops.create_hop(r, 0x80000003, 0);
    const int other = hops.create_hop(-1, 0x80000004, 0);
    hops.set_root_hop_for_oterm(ao, r);
    hops.set_root_hop_for_oterm(bo, other);
    hops.set_leaf_hop_for_iterm(s1, c2);
    // This hop is both root and leaf, so both of its links must survive the deletion of the first
    // tree.
    hops.set_leaf_hop_for_iterm(s2, other);

    // Starts from the root recorded for ao and takes the children along, including c1, which has
    // no sink. The links are cleared in both directions, from terms to hops and from hops to
    // terms.
    hops.delete_re_tree(ao, nullptr);
    EXPECT_TRUE(hops.is_deleted(r) && hops.is_deleted(c1) && hops.is_deleted(c2));
    EXPECT_FALSE(hops.is_deleted(other));
    EXPECT_EQ(hops.get_root_hop_for_oterm(ao), -1);
    EXPECT_EQ(hops.get_oterm_for_re_hop(r), nullptr);
    EXPECT_EQ(hops.get_leaf_hop_for_iterm(s1), -1);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(c2), nullptr);
    EXPECT_EQ(hops.get_root_hop_for_oterm(bo), other);
    EXPECT_EQ(hops.get_leaf_hop_for_iterm(s2), other);
    hops.delete_re_tree(ao, nullptr);  // nothing left to drop
}

TEST(HostAtomServices, CellInfoFromAnAtomKeepsTheTimingUnderTheNewName)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* ff = atoms.create_atom(CDB_ATOM_KIND_FF, "top|ff");
    // The rename below starts from the atom's instance name, and a null base would yield no name.
    atoms.assign_instance_names();
    TDB_NETLIST nl;
    TDB_NETLIST_CELL* cell = nl.create_cell(ff->get_id(), ff);
    auto old_info = std::make_unique<TDB_STA_CELL_INFO>();
    old_info->reg[0].tsu = 17;
    cell->set_sta_cell_info(std::move(old_info));

    ff->set_instance_name(
        HDB_INSTANCE_NAME::create_synthesized_name(ff->get_instance_name(), ".moved", false, true, nullptr));
    // The argument is built before the call replaces the old info, so the constructor can still
    // take the setup time of 17 from the cell. Clearing the cell first would lose it.
    cell->set_sta_cell_info(std::make_unique<TDB_STA_CELL_INFO>(&nl, ff));
    EXPECT_EQ(cell->get_sta_cell_info()->name, "top|ff.moved");
    EXPECT_EQ(cell->get_sta_cell_info()->reg[0].tsu, 17);

    // A cell without timing gives default timing.
    CDB_ATOM_NODE* other = atoms.create_atom(CDB_ATOM_KIND_FF, "o");
    nl.create_cell(other->get_id(), other);
    // This info is never attached to the cell; it only shows the constructor's result when there
    // is nothing to copy.
    const TDB_STA_CELL_INFO fresh(&nl, other);
    EXPECT_EQ(fresh.name, "o");
    EXPECT_EQ(fresh.reg[0].tsu, 0);
}
