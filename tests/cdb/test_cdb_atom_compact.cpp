// The atom netlist's compact fields: port names and covers kept by place,
// 24-bit term indices, the id table, the rarely set atom types, and
// instance names kept by the netlist.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"

// Builds small atom netlists through their ordinary calls and reads back what was stored, by value
// and, where storage is shared, by address as well. Each test makes its own netlists, so ids and
// names never carry over between tests. Objects in a netlist, in a child netlist and outside of
// both are set side by side, so that a value landing with the wrong owner shows up. Two tests go
// further: one compares a netlist filled by threads with the same netlist filled serially, the
// other grows the name storage far past its first size.
TEST(CdbAtomCompact, PortNamesAndIndicesRoundTrip)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_RAM, "ram");
    struct CASE
    {
        std::string name;
        int index;
    };
    // The two CDB_TERM_INDEX_MAX rows are the ends of the accepted range, which reaches one
    // further below zero than above, as in two's complement. They share the name "data", so one
    // port name also has to serve terms with different indices.
    const CASE cases[] = {{"addr[3]", 3},
                          {"", 0},
                          {"a very long port name beyond any inline buffer", -1},
                          {"data", CDB_TERM_INDEX_MAX},
                          {"data", -CDB_TERM_INDEX_MAX - 1},
                          {"we", 1000}};
    for (const CASE& c : cases) {
        const CDB_ATOM_ITERM* in = nl.add_iterm(a, DB_IPORT_DATA, c.index, c.name);
        const CDB_ATOM_OTERM* out = nl.add_oterm(a, DB_OPORT_DATAOUT_B, c.index, c.name);
        EXPECT_EQ(in->get_port_name(), c.name);
        EXPECT_EQ(out->get_prim_port_name(), c.name);
        // Same address, not just same text: an input and an output term of one name refer to the
        // single string that cdb_intern_port_name hands out. Code may therefore compare port names
        // by pointer, as long as both come from there.
        EXPECT_EQ(&in->get_port_name(), &out->get_prim_port_name());
        EXPECT_EQ(&in->get_port_name(), cdb_intern_port_name(c.name));
        EXPECT_EQ(in->get_index(), c.index);
        EXPECT_EQ(out->get_index(), c.index);
    }
    // Terms made outside a netlist keep theirs too.
    const CDB_ATOM_ITERM loose(a, DB_IPORT_D, 7, std::string("loose"));
    EXPECT_EQ(loose.get_port_name(), "loose");
    EXPECT_EQ(loose.get_index(), 7);

    // One step beyond either end must throw rather than wrap into a valid index.
    for (int index : {CDB_TERM_INDEX_MAX + 1, -CDB_TERM_INDEX_MAX - 2})
        EXPECT_THROW(nl.add_iterm(a, DB_IPORT_DATA, index, "data"), MSG_INTERNAL_ERROR_EXCEPTION);
    // The overload taking a pointer wants a string from cdb_intern_port_name; the address of a
    // local string is refused, as the term would otherwise depend on that string's lifetime.
    const std::string stray = "stray";
    EXPECT_THROW(nl.add_oterm(a, DB_OPORT_DATAOUT_B, 0, &stray), MSG_INTERNAL_ERROR_EXCEPTION);
    // The three refused calls above must leave no half-made term behind, so the atom still has one
    // input and one output per case, six of each.
    EXPECT_EQ(a->iterms().size(), std::size(cases));
    EXPECT_EQ(a->oterms().size(), std::size(cases));
}

TEST(CdbAtomCompact, CoversByPlace)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    CDB_ATOM_NODE* b = nl.create_atom(CDB_ATOM_KIND_LUT, "b");
    EXPECT_TRUE(a->get_cover().empty());
    // The first cover comes back at the end, after an empty one and others, so going back to an
    // earlier cover has to find the same stored object again.
    const std::vector<std::vector<std::string>> covers = {{"11 1"}, {"1- 1", "-1 1"}, {}, {"0 1"}, {"11 1"}};
    for (const auto& rows : covers) {
        // One atom gets its cover by value and the other by interned pointer; both ways must end
        // at the same address.
        a->set_cover(rows);
        b->set_interned_cover(cdb_intern_cover(rows));
        EXPECT_EQ(a->get_cover(), rows);
        EXPECT_EQ(&a->get_cover(), &b->get_cover());
        EXPECT_EQ(&a->get_cover(), cdb_intern_cover(rows));
    }
    // As with port names, set_interned_cover refuses rows that did not come from the intern call.
    const std::vector<std::string> stray = {"1 1"};
    EXPECT_THROW(a->set_interned_cover(&stray), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(CdbAtomCompact, AtomsByIdAcrossDeletesAndChildren)
{
    // Each step then the atoms get_atom must find (by creation order) and
    // the id bound.
    CDB_ATOM_NETLIST nl;
    std::vector<CDB_ATOM_NODE*> made;
    for (int i = 0; i < 3; ++i) made.push_back(nl.create_atom(CDB_ATOM_KIND_LUT, "n" + std::to_string(i)));
    // Asks for all atoms made so far, deleted ones included: `made` is captured by reference, so
    // atoms appended later are checked too. A deleted atom is still asked for its id here, which
    // relies on delete_atom leaving the object readable.
    auto check = [&](const std::vector<CDB_ATOM_NODE*>& live, int bound) {
        EXPECT_EQ(nl.get_id_bound(), bound);
        for (CDB_ATOM_NODE* atom : made) {
            const bool is_live = std::find(live.begin(), live.end(), atom) != live.end();
            EXPECT_EQ(nl.get_atom(atom->get_id()), is_live ? atom : nullptr) << atom->get_string_hpath();
        }
        EXPECT_EQ(nl.get_atom(-1), nullptr);
        // The bound is exclusive: it is one above the highest id given out, so looking it up finds
        // nothing, just as -1 does.
        EXPECT_EQ(nl.get_atom(bound), nullptr);
    };
    check(made, 3);
    EXPECT_TRUE(nl.delete_atom(made[1]));
    // Deleting does not lower the bound or free the id. The next atom raises the bound from 3 to 4
    // instead of taking the place of made[1], so an old id can't come to mean a new atom.
    check({made[0], made[2]}, 3);
    made.push_back(nl.create_atom(CDB_ATOM_KIND_FF, "n3"));
    check({made[0], made[2], made[3]}, 4);

    // A child netlist draws ids from the top: the top's ids get gaps.
    CDB_ATOM_NETLIST top;
    CDB_ATOM_NODE* t0 = top.create_atom(CDB_ATOM_KIND_LUT, "t0");
    CDB_ATOM_BLACKBOX* box = top.create_blackbox("box");
    CDB_ATOM_NODE* c0 = box->get_child_netlist()->create_atom(CDB_ATOM_KIND_LUT, "c0");
    CDB_ATOM_NODE* t1 = top.create_atom(CDB_ATOM_KIND_LUT, "t1");
    EXPECT_EQ(top.get_atom(t0->get_id()), t0);
    EXPECT_EQ(top.get_atom(box->get_id()), box);
    // Parent and child share one id sequence but not one lookup: the top answers null for an id
    // its child used, and the child does the same for t0 below.
    EXPECT_EQ(top.get_atom(c0->get_id()), nullptr);
    EXPECT_EQ(top.get_atom(t1->get_id()), t1);
    EXPECT_EQ(top.get_id_bound(), t1->get_id() + 1);
    EXPECT_EQ(box->get_child_netlist()->get_atom(c0->get_id()), c0);
    EXPECT_EQ(box->get_child_netlist()->get_atom(t0->get_id()), nullptr);
}

// Atoms made in a batch, each on a thread of its own and last first, are
// those create_atom, add_iterm and add_oterm make one after the other: ids,
// uids, terms in order, lookups by id (also in a child netlist, whose ids
// come from the top), and edits and deletes alike after.
TEST(CdbAtomCompact, BatchAtomsAreThoseMadeOneByOne)
{
    // Input and output terms per atom; one has more than a small block.
    const std::vector<std::pair<unsigned int, unsigned int>> terms = {{2, 1}, {0, 1}, {1, 0}, {0, 0}, {70, 3}, {4, 1}};
    // Fills a netlist either way with the same content. The atoms "before" and "after" make the
    // batch start past the first id and show that serial creation carries on correctly behind it.
    auto make = [&](CDB_ATOM_NETLIST& nl, bool batch) {
        nl.create_atom(CDB_ATOM_KIND_LUT, "before");
        auto kind = [](size_t i) { return i % 2 == 0 ? CDB_ATOM_KIND_LUT : CDB_ATOM_KIND_RAM; };
        auto name = [](size_t i) { return "atom with a long name " + std::to_string(i); };
        auto port = [](size_t k) { return cdb_intern_port_name("p" + std::to_string(k)); };
        if (batch) {
            // The term counts of all atoms are given up front, so uids can match serial order
            // whatever thread runs first. Atoms 0 to 3 have 2 + 0 + 1 + 0 = 3 inputs, so the 70
            // inputs of atom 4 follow those three, and the inputs of atom 5 follow 73.
            CDB_ATOM_BATCH b(nl, terms);
            std::vector<std::thread> threads;
            // Counts from 5 down to 0; the test comes before the decrement takes effect, so the
            // unsigned index is never used after wrapping. Each thread copies `i`, which changes
            // while it runs, and borrows the rest, which outlives the join below.
            for (size_t i = terms.size(); i-- > 0;)
                threads.emplace_back([&, i] {
                    // Atoms 0 and 3 are made nameless and named by set_name, the others are named
                    // at once; both must equal the name given to create_atom.
                    b.make_atom(i, kind(i), i % 3 == 0 ? std::string() : name(i));
                    if (i % 3 == 0) b.set_name(i, name(i));
                    for (unsigned int k = 0; k < terms[i].first; ++k) b.add_iterm(i, DB_IPORT_DATA, int(k), port(k));
                    for (unsigned int k = 0; k < terms[i].second; ++k)
                        b.add_oterm(i, DB_OPORT_DATAOUT_B, int(k), port(k));
                });
            for (std::thread& t : threads) t.join();
        } else {
            for (size_t i = 0; i < terms.size(); ++i) {
                CDB_ATOM_NODE* a = nl.create_atom(kind(i), name(i));
                for (unsigned int k = 0; k < terms[i].first; ++k) nl.add_iterm(a, DB_IPORT_DATA, int(k), port(k));
                for (unsigned int k = 0; k < terms[i].second; ++k) nl.add_oterm(a, DB_OPORT_DATAOUT_B, int(k), port(k));
            }
        }
        nl.create_atom(CDB_ATOM_KIND_FF, "after");
    };
    // Pointers differ between two netlists, so the dump writes ids, uids and names instead. Links
    // inside a netlist are checked on the way: "lost" marks an atom its id does not lead back to,
    // "?" a term that points at another atom.
    auto text = [](const CDB_ATOM_NETLIST& nl) {
        std::string t = std::to_string(nl.get_id_bound()) + " " + std::to_string(nl.get_iterm_uid_bound()) + " " +
                        std::to_string(nl.get_oterm_uid_bound()) + "\n";
        for (const auto& a : nl.atom_list()) {
            t += std::to_string(a->get_id()) + " " + a->get_string_hpath() + " " + std::to_string(a->get_kind()) +
                 (nl.get_atom(a->get_id()) == a.get() ? " found" : " lost") + ":";
            for (const auto& i : a->iterms())
                t += " i" + std::to_string(i->get_uid()) + "/" + i->get_port_name() + "/" +
                     std::to_string(i->get_index()) + (i->get_my_node() == a.get() ? "" : "?") +
                     (i->get_source() != nullptr ? "<o" + std::to_string(i->get_source()->get_uid()) : "");
            for (const auto& o : a->oterms()) {
                t += " o" + std::to_string(o->get_uid()) + "/" + o->get_prim_port_name() + "/" +
                     std::to_string(o->get_index()) + (o->get_my_node() == a.get() ? "" : "?") + "/" +
                     o->get_net_name();
                for (const CDB_ATOM_ITERM* s : o->fanout()) t += ">i" + std::to_string(s->get_uid());
            }
            t += "\n";
        }
        return t;
    };
    // Works on atoms a batch may have made. With "before" at 0, atoms[1] is entry 0 of `terms`
    // with two inputs and one output, and atoms[5] is entry 4 with three outputs. Adding three
    // inputs and one output grows the lists past their announced sizes, which makes iterms()[3]
    // and oterms()[1] valid below.
    auto edit = [](CDB_ATOM_NETLIST& nl) {
        const std::vector<CDB_ATOM_NODE*> atoms = nl.nodes();
        CDB_ATOM_NODE* first = atoms[1];
        for (int k = 0; k < 3; ++k) nl.add_iterm(first, DB_IPORT_DATAIN, k, "in");
        nl.add_oterm(first, DB_OPORT_COMBOUT, 0, "out");
        nl.connect(atoms[5]->oterms()[2].get(), first->iterms()[3].get());
        nl.connect(first->oterms()[1].get(), atoms[6]->iterms()[0].get());
        first->oterms()[0]->set_net_name("w");
        EXPECT_TRUE(nl.delete_atom(atoms[3]));
        nl.create_atom(CDB_ATOM_KIND_LUT, "later");
    };
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "child" : "top");
        CDB_ATOM_NETLIST tops[2];
        std::string texts[2];
        for (int k = 0; k < 2; ++k) {
            CDB_ATOM_NETLIST* nl = &tops[k];
            if (child) {
                nl->create_atom(CDB_ATOM_KIND_LUT, "top");
                nl = tops[k].create_blackbox("box")->get_child_netlist();
            }
            // Index 0 is built serially and serves as the reference, index 1 by batch. The dump is
            // taken before and after the edits, so a difference in either state is seen.
            make(*nl, k == 1);
            texts[k] = text(*nl);
            edit(*nl);
            texts[k] += text(*nl);
        }
        EXPECT_EQ(texts[1], texts[0]);
        // Equal texts alone would also pass if both were empty or both had broken lookups; these
        // two checks rule that out.
        EXPECT_NE(texts[0].find(" found:"), std::string::npos);
        EXPECT_EQ(texts[0].find(" lost"), std::string::npos);
    }
}

TEST(CdbAtomCompact, RareTypesKeepTheirValues)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    a->set_prim_type(-1);  // no change on an atom without rare fields
    EXPECT_EQ(a->get_prim_type(), CDB_PRIM_FF);
    EXPECT_EQ(a->get_atom_type(), CDB_ATOM_HARNET_FF_ENUM);
    // Zero is a stored value here, not a sign for unset: it replaces the type derived from the
    // kind and leaves the prim type alone.
    a->set_atom_type(0);
    EXPECT_EQ(a->get_atom_type(), 0);
    EXPECT_EQ(a->get_prim_type(), CDB_PRIM_FF);
    a->set_prim_type(CDB_PRIM_LATCH);
    EXPECT_EQ(a->get_prim_type(), CDB_PRIM_LATCH);
    // -1 removes the stored prim type, so the kind decides again, while the atom type of 0 set
    // earlier has to survive.
    a->set_prim_type(-1);
    EXPECT_EQ(a->get_prim_type(), CDB_PRIM_FF);
    EXPECT_EQ(a->get_atom_type(), 0);
}

TEST(CdbAtomCompact, InstanceNamesInAndOutsideNetlists)
{
    // Owners give back the very pointer they were given, so the names are declared first and
    // thereby outlive the netlist and the loose objects.
    const HDB_INSTANCE_NAME x("x"), y("y");
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_FF, "a");
    CDB_ATOM_OTERM* q = nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
    CDB_ATOM_BLACKBOX* box = nl.create_blackbox("box");
    CDB_ATOM_NODE* c = box->get_child_netlist()->create_atom(CDB_ATOM_KIND_LUT, "c");
    CDB_ATOM_OTERM* c_out = box->get_child_netlist()->add_oterm(c, DB_OPORT_COMBOUT, 0, "out");
    auto loose_atom = std::make_unique<CDB_ATOM_NODE>(5);
    auto loose_term = std::make_unique<CDB_ATOM_OTERM>(a, DB_OPORT_COMBOUT, 0, std::string("o"));
    // Each owner's name is its own, wherever it is kept.
    struct OWNER
    {
        std::function<const HDB_INSTANCE_NAME*()> get;
        std::function<void(const HDB_INSTANCE_NAME*)> set;
    };
    const std::vector<OWNER> owners = {
        {[&] { return a->get_instance_name(); }, [&](const HDB_INSTANCE_NAME* n) { a->set_instance_name(n); }},
        {[&] { return q->get_instance_name(); }, [&](const HDB_INSTANCE_NAME* n) { q->set_instance_name(n); }},
        {[&] { return box->get_instance_name(); }, [&](const HDB_INSTANCE_NAME* n) { box->set_instance_name(n); }},
        {[&] { return c->get_instance_name(); }, [&](const HDB_INSTANCE_NAME* n) { c->set_instance_name(n); }},
        {[&] { return c_out->get_instance_name(); }, [&](const HDB_INSTANCE_NAME* n) { c_out->set_instance_name(n); }},
        {[&] { return loose_atom->get_instance_name(); },
         [&](const HDB_INSTANCE_NAME* n) { loose_atom->set_instance_name(n); }},
        {[&] { return loose_term->get_instance_name(); },
         [&](const HDB_INSTANCE_NAME* n) { loose_term->set_instance_name(n); }},
    };
    for (size_t i = 0; i < owners.size(); ++i) {
        EXPECT_EQ(owners[i].get(), nullptr) << i;
        owners[i].set(&x);
        // After each single set all seven owners are read, so two of them sharing one slot, such
        // as an atom and a term or a top and a child atom, would be noticed at once.
        for (size_t j = 0; j < owners.size(); ++j) EXPECT_EQ(owners[j].get(), j <= i ? &x : nullptr) << i << " " << j;
    }
    // Owners 0, 2, 4 and 6 are overwritten and 1, 3 and 5 cleared, so replacing and removing are
    // checked next to each other. Owner 0 is `a`, which is why &y is expected after its deletion.
    for (size_t i = 0; i < owners.size(); i += 2) owners[i].set(&y);
    for (size_t i = 1; i < owners.size(); i += 2) owners[i].set(nullptr);
    for (size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i].get(), i % 2 == 0 ? &y : nullptr) << i;
    // Atoms and terms made after the names were set have none.
    CDB_ATOM_NODE* later = nl.create_atom(CDB_ATOM_KIND_LUT, "later");
    EXPECT_EQ(later->get_instance_name(), nullptr);
    EXPECT_EQ(nl.add_oterm(later, DB_OPORT_COMBOUT, 0, "out")->get_instance_name(), nullptr);

    // A deleted atom keeps its name; a new loose atom at a freed address has none.
    ASSERT_TRUE(nl.delete_atom(a));
    EXPECT_EQ(a->get_parent_netlist(), nullptr);
    EXPECT_EQ(a->get_instance_name(), &y);
    loose_atom.reset();
    loose_term.reset();
    EXPECT_EQ(CDB_ATOM_NODE(6).get_instance_name(), nullptr);
}

TEST(CdbAtomCompact, InstanceNamesSurviveGrowthAndReserves)
{
    // Atoms named in waves, the tables made, grown and reserved between them
    // (a reserve before any name makes nothing); every second atom unnamed.
    struct CASE
    {
        const char* what;
        size_t reserve_before;  // atoms reserved before the first name
        size_t reserve_after;   // atoms reserved after the first wave
        bool touch;
    };
    // Each case ends with 40003 atoms. A reserve of 5000 or 10 is outgrown on the way, while 70000
    // leaves room to spare.
    const CASE cases[] = {
        {"no reserve", 0, 0, false},
        {"reserve before names", 5000, 0, false},
        {"reserve between waves", 0, 70000, true},
        {"reserve short", 0, 10, false},
    };
    const HDB_INSTANCE_NAME names[] = {HDB_INSTANCE_NAME("n0"), HDB_INSTANCE_NAME("n1"), HDB_INSTANCE_NAME("n2")};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CDB_ATOM_NETLIST nl;
        std::vector<CDB_ATOM_NODE*> atoms;
        nl.reserve(c.reserve_before, 0, c.reserve_before);
        auto wave = [&](size_t count) {
            for (size_t i = 0; i < count; ++i) {
                CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_FF, "a");
                CDB_ATOM_OTERM* q = nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
                // Names go by the atom's position: atom 4 gets names[1] and its output names[2].
                // The shift by one tells an atom's name from its term's, and the unnamed odd atoms
                // reveal a name that moved to a neighbour.
                if (atoms.size() % 2 == 0) {
                    a->set_instance_name(&names[atoms.size() % 3]);
                    q->set_instance_name(&names[(atoms.size() + 1) % 3]);
                }
                atoms.push_back(a);
            }
        };
        wave(3);
        nl.reserve(c.reserve_after, 0, c.reserve_after, c.touch);
        wave(40000);
        for (size_t i = 0; i < atoms.size(); ++i) {
            const bool named = i % 2 == 0;
            // Atoms 0 to 2 were named before the second reserve and the large wave, so their names
            // must have been carried over. ASSERT stops at the first mismatch instead of reporting
            // thousands.
            ASSERT_EQ(atoms[i]->get_instance_name(), named ? &names[i % 3] : nullptr) << i;
            ASSERT_EQ(atoms[i]->oterms()[0]->get_instance_name(), named ? &names[(i + 1) % 3] : nullptr) << i;
        }
    }
}

TEST(CdbAtomCompact, NetNamesInAndOutsideNetlists)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_RAM, "ram");
    std::vector<CDB_ATOM_OTERM*> terms = {nl.add_oterm(a, DB_OPORT_DATAOUT_B, 0, "out[0]"),
                                          nl.add_oterm(a, DB_OPORT_DATAOUT_B, 1, "out[1]")};
    auto loose = std::make_unique<CDB_ATOM_OTERM>(a, DB_OPORT_DATAOUT_B, 2, std::string("out[2]"));
    terms.push_back(loose.get());
    // Each set, then the name every term reads back (by term).
    for (CDB_ATOM_OTERM* t : terms) EXPECT_EQ(t->get_net_name(), "");
    const std::string names[] = {"bus[7]", "ram", "", "other", "ram"};
    // Terms take turns and the two setters alternate: term 0 gets "bus[7]" then "other", term 1
    // gets "ram" twice, once through each setter, and the loose term 2 gets the empty name.
    for (size_t k = 0; k < std::size(names); ++k) {
        CDB_ATOM_OTERM* t = terms[k % terms.size()];
        if (k % 2 == 0)
            t->set_net_name(names[k]);
        else
            t->set_net_name_text(names[k]);
        EXPECT_EQ(t->get_net_name(), names[k]) << k;
    }
    EXPECT_EQ(terms[0]->get_net_name(), "other");
    EXPECT_EQ(terms[1]->get_net_name(), "ram");
    EXPECT_EQ(terms[2]->get_net_name(), "");
    // A net named like its atom is not stored a second time: the getter returns the atom's own
    // string, so the reference is tied to that atom.
    EXPECT_EQ(&terms[1]->get_net_name(), &a->get_string_hpath());
    loose->set_net_name("kept");
    EXPECT_EQ(loose->get_net_name(), "kept");
    loose.reset();
    // A loose term made after a named one was destroyed starts with an empty net name, so nothing
    // of "kept" may linger.
    const CDB_ATOM_OTERM fresh(a, DB_OPORT_DATAOUT_B, 3, std::string("out[3]"));
    EXPECT_EQ(fresh.get_net_name(), "");
}
