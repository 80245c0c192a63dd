// Design file versions: the compact version 2 and the indented version 1
// carry the same design, version 2's layout, and bad version 2 records.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/design/design.h"
#include "host/put/put.h"
#include "tests/support/rtm_test_input_error.h"
#include "tests/support/rtm_test_ram_design.h"

namespace {

// The trailing slash is part of the value, so callers append a bare file name such as "s27.blif"
// to get a full path.
const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// The process id keeps test programs that run at the same time out of each other's files. Within
// one process the same `name` gives the same path, so a second use of a name overwrites the first
// file.
std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "dfv_" + std::to_string(::getpid()) + "_" + name;
}

std::string l_write(const std::string& name, const std::string& text)
{
    const std::string path = l_tmp(name);
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. A reader that opens the returned path therefore finds the whole text.
    std::ofstream(path) << text;
    return path;
}

// The text of a design file with its version first, as the writer puts it
// (a plain dump sorts it last).
std::string l_version_first(nlohmann::json j)
{
    // The version is dumped and erased, then put in front of the remaining dump with that dump's
    // opening brace cut off: {"atoms":[],"version":2} becomes {"version":2,"atoms":[]}. At least
    // one other member must remain, or the added comma would stand before the closing brace. `j`
    // is taken by value, so the caller's object keeps its version.
    const std::string version = j["version"].dump();
    j.erase("version");
    return "{\"version\":" + version + "," + j.dump().substr(1);
}

// `piece_bytes` 0: the plain read.
std::unique_ptr<DESIGN> l_read_text(const std::string& text, size_t piece_bytes = 0)
{
    // Each call uses the same file name, so two designs are read one after the other and never
    // from two files at once. The file is gone again before the caller sees the design.
    const std::string path = l_write("read.design.json", text);
    std::unique_ptr<DESIGN> d = piece_bytes == 0 ? design_read_file(path) : design_read_file(path, piece_bytes);
    std::remove(path.c_str());
    return d;
}

// s298 with every optional value of the file set: exceptions, analytic
// coordinates, the region clock limit, last clock hops, element names and
// logic-block register sites (two of each, so that their lists cut in pieces).
std::unique_ptr<DESIGN> l_rich_design()
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", {}, nullptr);
    d->assignments["seed"] = "7";
    // The fourth field is the list of atoms the exception starts from. `num_atoms() - 1` names the
    // last atom as long as the ids have no gaps, which holds for a design from which nothing has
    // been deleted.
    d->exceptions.push_back({STA_EXCEPTION_MULTICYCLE, {}, {}, {d->atoms->num_atoms() - 1}, {}, 2, 1});
    // Both values are exact in binary, so the layout test can compare the written numbers with 1.5
    // and 2.25 without a tolerance. That test looks for them in atom record 3, so the index here
    // and there must change together.
    d->atoms->get_atom(3)->set_analytic_xy(1.5f, 2.25f);
    d->device->set_drix_region_clock_limit(3);
    // The two last-hop values go to different corners on purpose: corner 0 has `clock_last_hop`
    // and corner 1 has not, which lets the layout test see that an optional value is written per
    // corner.
    d->corners[0].clock_last_hop = {40, 30, 41, 31};
    d->corners[1].clock_last_hop_drix = {20, 15, 21, 16};
    int named = 0;
    // Elements are walked by index, while the device looks them up by gid, which is the index with
    // DEV_RE_GID_BIT set. The walk ends at the second wire found; other kinds of element are
    // passed over.
    for (int i = 0; i < d->device->get_num_routing_elements() && named < 2; ++i) {
        const unsigned int gid = DEV_RE_GID_BIT | static_cast<unsigned int>(i);
        if (d->device->find_route_info(gid)->element == DEV_RE_KIND_WIRE) {
            // The first text needs a ':' after its type, as in "R4:X1Y0S0I0"; the reader rejects
            // an element text without one. The counter in both strings keeps the two names
            // different.
            d->device->set_re_names(gid, "R4:X1Y0S" + std::to_string(named) + "I0", "r4_c" + std::to_string(named));
            ++named;
        }
    }
    // Sites are added in the first LUT column alone, at its row 0, and the loop stops there. That
    // makes exactly two site records, the count the layout test expects.
    for (int x = 0; x < d->device->get_columns(); ++x)
        if (d->device->get_block_kind(x) == DEV_SITE_LUT) {
            d->device->add_lab_reg_site(x, 0, 0);
            d->device->add_lab_reg_site(x, 0, 1);
            break;
        }
    return d;
}

}  // namespace

// Designs are compared through their version 2 text: each is written, read back by a different way
// and written again, and the result must match the first text byte for byte. The ways are version
// 1, version 2 whole, version 2 in pieces of several sizes, and version 2 with its members in
// another order.
TEST(HostDesignFileVersions, BothVersionsCarryTheSameDesign)
{
    struct CASE
    {
        const char* what;
        // The case holds a function and not a design, so that each design is built inside the
        // loop, under the trace that names its case.
        std::function<std::unique_ptr<DESIGN>()> make;
    } cases[] = {
        {"empty", [] { return design_empty(); }},
        {"s27 by file order",
         [] {
             BLIF_IMPORT_OPTIONS o;
             o.placement = BLIF_PLACEMENT_FILE_ORDER;
             return blif_import(l_examples + "s27.blif", o, nullptr);
         }},
        {"s298 with every optional value", l_rich_design},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DESIGN> d = c.make();
        const std::string v2 = design_write_text(*d);
        // Going through version 1 and coming out as version 2 shows that version 1 loses nothing
        // that version 2 writes. The opposite direction is checked further down, where the design
        // read from version 2 is written as version 1.
        std::unique_ptr<DESIGN> from_v1 = l_read_text(design_write_text(*d, 1));
        std::unique_ptr<DESIGN> from_v2 = l_read_text(v2);
        EXPECT_EQ(design_write_text(*from_v1), v2);
        EXPECT_EQ(design_write_text(*from_v2), v2);
        for (int threads : {1, 4}) {
            // The claim sets how many threads the reads below may use and ends with each turn of
            // the loop. Cutting a text in pieces needs more than one thread, so the run with 1
            // checks that a piece size given without spare threads does no harm, and the run with
            // 4 exercises the cutting itself.
            PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
            for (size_t piece : {1, 64, 1000})
                EXPECT_EQ(design_write_text(*l_read_text(v2, piece)), v2) << piece << "-byte pieces";
        }
        // Version 2 with its version field last reads the same.
        EXPECT_EQ(design_write_text(*l_read_text(nlohmann::json::parse(v2).dump())), v2);
        EXPECT_EQ(design_write_text(*from_v2, 1), design_write_text(*d, 1));
        // Corners are also compared as values. Equal texts can't show a value that the writer
        // leaves out, since it would be missing from both texts.
        EXPECT_EQ(from_v2->corners, d->corners);

        // The same timing netlist and analysis from either file.
        DESIGN_TIMING t1 = design_build_timing(*from_v1), t2 = design_build_timing(*from_v2);
        // The loop below uses one index for both netlists, so a difference in edge count has to
        // stop the test here.
        ASSERT_EQ(t1.netlist->get_edge_count(), t2.netlist->get_edge_count());
        // Slacks are results of the analysis, so both engines have to run before the edges are
        // compared. The comparison has no tolerance: the same design must give the very same
        // slacks.
        ASSERT_TRUE(t1.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        ASSERT_TRUE(t2.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        for (int e = 0; e < t1.netlist->get_edge_count(); ++e)
            EXPECT_EQ(t1.netlist->get_edge(e)->get_wc_slack(), t2.netlist->get_edge(e)->get_wc_slack());
    }
}

// The compact text is the JSON library's own text of the values it holds:
// names that need escapes or are not ASCII, parameters, covers, traits, an
// inverted clock and analytic coordinates (whole, tiny, huge) come out as a
// dump of the parsed file does, and read back the same.
TEST(HostDesignFileVersions, VersionTwoTextIsTheLibrarysTextOfItsValues)
{
    // Quotes, backslashes and control characters need escapes, while the multi-byte UTF-8
    // sequences of two, three and four bytes do not. A hex escape in C++ runs on over every hex
    // digit that follows, so a letter from a to f directly after one of them would be swallowed;
    // the 'p' after \x8c ends it.
    const char* const odd[] = {"q\"uote", "back\\slash", "new\nline",     "tab\tcr\r",           "bell\x07\x1f",
                               "del\x7f", "caf\xc3\xa9", "4\xe2\x82\xac", "\xf0\x9f\x94\x8cplug"};
    nlohmann::json j = nlohmann::json::parse(design_write_text(*l_rich_design()));
    // The loop below writes to the first records by index, and indexing past the end of a JSON
    // array would quietly grow it. These checks keep the edit to records that exist.
    ASSERT_GE(j["atoms"].size(), std::size(odd));
    ASSERT_GE(j["nets"].size(), std::size(odd));
    for (size_t i = 0; i < std::size(odd); ++i) {
        // Field 2 of an atom record and field 0 of a net record are the names. The odd strings all
        // differ, so the new atom names stay unique, which the reader demands.
        j["atoms"][i][2] = std::string(odd[i]) + "|atom";
        j["nets"][i][0] = std::string(odd[i]) + "|net";
    }
    std::unique_ptr<DESIGN> d = l_read_text(l_version_first(j));
    const std::vector<CDB_ATOM_NODE*> atoms = d->atoms->nodes();
    // Later lines take `atoms[i]` to be record i of the file. This confirms it for the first
    // record, and that an escaped quote came through the read.
    ASSERT_EQ(atoms[0]->get_string_hpath(), std::string(odd[0]) + "|atom");
    // The pairs go to atoms 0 to 3 in order. 3.4e38 lies just below the largest float and lands on
    // atom 2, whose x is compared exactly at the end of the test.
    const float coordinates[][2] = {{1.1f, -2.5e-7f}, {4.0f, 0.0f}, {3.4e38f, -1.0f}, {1e-30f, 123456.789f}};
    for (size_t i = 0; i < std::size(coordinates); ++i) atoms[i]->set_analytic_xy(coordinates[i][0], coordinates[i][1]);
    // Key and value both hold characters that need escapes, and the second parameter has an empty
    // value, which must come back as a parameter and not be dropped.
    atoms[1]->set_param("k\"ey\\", "v\nal\xc3\xa9");
    atoms[1]->set_param("a", "");
    atoms[2]->set_trait(CDB_ATOM_TRAIT_GENERIC, true);
    atoms[2]->set_trait(CDB_ATOM_TRAIT_PRIMITIVE, true);
    int luts = 0, ffs = 0;
    for (CDB_ATOM_NODE* a : atoms) {
        luts += a->is_lcell_comb() ? 1 : 0;
        // The counter goes up for each flip-flop, but its old value is 0 for the first one alone,
        // so a single clock is inverted and the text holds both kinds. The asserts below make sure
        // that the design has LUTs and flip-flops for the text to show at all.
        if (a->is_ff() && ffs++ == 0) a->set_clock_inverted(true);
    }
    ASSERT_GT(luts, 0);
    ASSERT_GT(ffs, 0);

    const std::string text = design_write_text(*d);
    // Parsing and dumping gives compact text with sorted members. Equality therefore fixes the
    // order of the members, the form of each number and the choice of escapes, besides the version
    // in front and the single newline at the end.
    EXPECT_EQ(l_version_first(nlohmann::json::parse(text)) + "\n", text);
    std::unique_ptr<DESIGN> back = l_read_text(text);
    EXPECT_EQ(design_write_text(*back), text);
    const std::vector<CDB_ATOM_NODE*> read = back->atoms->nodes();
    // Names are compared with the source strings and not only by way of the text, so that an error
    // made the same way in writing and reading would still show.
    for (size_t i = 0; i < std::size(odd); ++i) EXPECT_EQ(read[i]->get_string_hpath(), std::string(odd[i]) + "|atom");
    EXPECT_EQ(read[1]->get_params(), atoms[1]->get_params());
    EXPECT_EQ(read[2]->get_analytic_x(), 3.4e38f);
}

// A RAM's clock input has the RAM clock type, and its data inputs the RAM
// data type, from the BLIF and from either file version; a file with the
// types of before (the flip-flop clock's, 111) reads the same, with the same
// timing netlist.
TEST(HostDesignFileVersions, RamPortTypes)
{
    const std::string path = l_write("ram.blif", rtm_test_ram_design_blif(2, 2, 3));
    std::unique_ptr<DESIGN> d = blif_import(path, {}, nullptr);
    std::remove(path.c_str());
    // The RAM's input types by port name: clock, then data bits.
    auto ram_types = [](const DESIGN& design) {
        // Types are gathered in the order of the atom's inputs, and the comparison with `expected`
        // depends on that order: the clock first, then the data bits. Other inputs of the RAM are
        // left out.
        std::vector<std::pair<std::string, int>> types;
        for (const CDB_ATOM_NODE* a : design.atoms->nodes())
            if (a->is_ram())
                for (const auto& t : a->iterms())
                    if (t->get_port_name() == "clk" || t->get_port_name().rfind("data", 0) == 0)
                        types.emplace_back(t->get_port_name(), t->get_port_type());
        return types;
    };
    const std::vector<std::pair<std::string, int>> expected = {
        {"clk", DB_IPORT_CLK0}, {"data[0]", DB_IPORT_DATA}, {"data[1]", DB_IPORT_DATA}};
    ASSERT_EQ(ram_types(*d), expected);

    const std::string v2 = design_write_text(*d);
    // Files keep the types they always gave a RAM's clock and data inputs,
    // which outside readers rely on.
    int written = 0;
    // In memory the clock is DB_IPORT_CLK0 and a data input DB_IPORT_DATA, but the files hold
    // DB_IPORT_CLK and 111 for them. The reader has to map these back, and this check pins the
    // file's side of that mapping.
    auto check_written = [&](const std::string& port, int type) {
        if (port == "clk") {
            EXPECT_EQ(type, DB_IPORT_CLK);
            ++written;
        } else if (port.rfind("data", 0) == 0) {
            EXPECT_EQ(type, 111) << port;
            ++written;
        }
    };
    // The two versions lay the same inputs out differently. Version 2 has one flat list in field
    // 5, where every third value starts a new (type, index, port); version 1 has an object per
    // atom whose "inputs" are separate three-value lists. The type is at offset 0 and the port
    // name at offset 2 in both.
    const nlohmann::json v2_json = nlohmann::json::parse(v2), v1_json = nlohmann::json::parse(design_write_text(*d, 1));
    for (const nlohmann::json& atom : v2_json["atoms"])
        if (atom[1] == "ram")
            for (size_t k = 0; k + 2 < atom[5].size(); k += 3) check_written(atom[5][k + 2], atom[5][k]);
    for (const nlohmann::json& atom : v1_json["atoms"])
        if (atom["kind"] == "ram")
            for (const nlohmann::json& in : atom["inputs"]) check_written(in[2], in[0]);
    // One clock and two data bits make 3 inputs, seen once in each of the 2 versions. Without this
    // count, loops that matched no RAM would pass unnoticed.
    EXPECT_EQ(written, 6);
    nlohmann::json older = nlohmann::json::parse(design_write_text(*d, 1));
    int edited = 0;
    for (nlohmann::json& atom : older["atoms"])
        if (atom["kind"] == "ram")
            for (nlohmann::json& in : atom["inputs"]) {
                const std::string port = in[2];
                if (port != "clk" && port.rfind("data", 0) != 0) continue;
                // The types are set outright, so that this case keeps testing the older values
                // whatever the writer puts in the file.
                in[0] = port == "clk" ? DB_IPORT_CLK : 111;
                ++edited;
            }
    ASSERT_EQ(edited, 3);
    const auto edges = design_build_timing(*d).netlist->get_edge_count();
    // All three texts must lead to the same types in memory, the same version 2 text and as many
    // timing edges as the imported design. The edge count would change if a type read from a file
    // made the timing builder treat an input differently.
    for (const std::string& text : {v2, design_write_text(*d, 1), l_version_first(older)}) {
        std::unique_ptr<DESIGN> back = l_read_text(text);
        EXPECT_EQ(ram_types(*back), expected);
        EXPECT_EQ(design_write_text(*back), v2);
        EXPECT_EQ(design_build_timing(*back).netlist->get_edge_count(), edges);
    }
}

// The position of an input among its atom's inputs.
static size_t l_index_of_term(const CDB_ATOM_ITERM* t)
{
    const auto& in = t->get_my_node()->iterms();
    // The term is found by its address, not by its port name, so the result is the position of
    // this very object. The test uses that position to find the matching input in a design read
    // back, whose objects are different ones.
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i].get() == t) return i;
    // A term that its own node does not list gives the size, which is one past the last valid
    // index.
    return in.size();
}

// A retime deletes the registers it takes out, so the netlist's ids have
// gaps; the file numbers the atoms densely, as the reader needs, and the
// sections that name atoms follow (an exception of deleted atoms only goes).
TEST(HostDesignFileVersions, AtomsDeletedFromTheNetlistLeaveNoGapInTheFileIds)
{
    BLIF_IMPORT_OPTIONS o;
    o.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", o, nullptr);
    // The first flip-flop is bypassed and deleted: its sinks read its data
    // input's driver.
    CDB_ATOM_NODE* ff = nullptr;
    for (CDB_ATOM_NODE* a : d->atoms->nodes())
        if (a->is_ff() && ff == nullptr) ff = a;
    ASSERT_NE(ff, nullptr);
    // `last` is the highest id in use. The deleted register must come before it, or the deletion
    // would leave no gap and there would be nothing to renumber.
    const int gone = ff->get_id(), last = d->atoms->get_id_bound() - 1;
    ASSERT_LT(gone, last);
    const std::string last_name = d->atoms->get_atom(last)->get_string_hpath();
    CDB_ATOM_OTERM* source = ff->get_input_term_by_type(DB_IPORT_D)->get_source();
    ASSERT_NE(source, nullptr);
    // The fanout is copied first because the loop below disconnects these sinks from the very list
    // it would otherwise be walking.
    const std::vector<CDB_ATOM_ITERM*> sinks(ff->oterms()[0]->fanout().begin(), ff->oterms()[0]->fanout().end());
    for (CDB_ATOM_ITERM* sink : sinks) {
        d->atoms->disconnect(sink);
        d->atoms->connect(source, sink);
    }
    // The register is deleted after its sinks have moved to `source`, so nothing reads its output
    // any more. `ff` must not be used from here on; its id lives on in `gone`.
    ASSERT_TRUE(d->atoms->delete_atom(ff));
    // The first exception names nothing but the deleted atom and must vanish from the file. The
    // second names it next to a live one and must survive with the live atom alone.
    d->exceptions.push_back({STA_EXCEPTION_FALSE_PATH, {}, {}, {gone}, {}, 1, 0});
    d->exceptions.push_back({STA_EXCEPTION_MULTICYCLE, {}, {}, {gone, last}, {}, 2, 1});
    const int atoms = d->atoms->num_atoms();
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const std::string text = design_write_text(*d, version);
        std::unique_ptr<DESIGN> back = l_read_text(text);
        ASSERT_EQ(back->atoms->num_atoms(), atoms);
        // With one gap, each id above it moves down by one. If ids ran from 0 to 9 and 4 was
        // deleted, 9 atoms remain and the old atom 9 becomes atom 8, which is `atoms - 1`. The
        // exception read back has to follow to the same number.
        EXPECT_EQ(back->atoms->get_atom(atoms - 1)->get_string_hpath(), last_name);
        ASSERT_EQ(back->exceptions.size(), 1u);
        EXPECT_EQ(back->exceptions[0].from_atoms, std::vector<int>{atoms - 1});
        EXPECT_EQ(design_write_text(*back, version), text);
        // Every sink of the bypassed register still reads its driver.
        for (const CDB_ATOM_ITERM* sink : sinks) {
            const int id = sink->get_my_node()->get_id();
            // The id from the edited netlist is turned into the one in the file: with `gone` at 4,
            // atom 6 is read back as 5, while atom 3 stays 3.
            const CDB_ATOM_NODE* a = back->atoms->get_atom(id > gone ? id - 1 : id);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->get_string_hpath(), sink->get_my_node()->get_string_hpath());
            const CDB_ATOM_ITERM* in = a->iterms()[l_index_of_term(sink)].get();
            ASSERT_NE(in->get_source(), nullptr);
            // The two terms belong to different designs, so their drivers are compared by name and
            // not by pointer.
            EXPECT_EQ(in->get_source()->get_my_node()->get_string_hpath(), source->get_my_node()->get_string_hpath());
        }
    }
}

// Out of memory at any point of the write is a std::bad_alloc, never the
// end of the process: in a fresh process (this test program, run again for
// this test alone, its heap untouched by other tests), the address space is
// capped a little more each time above what is in use, then lifted.
TEST(HostDesignFileVersions, WriteOutOfMemoryThrowsBadAlloc)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator reserves the address space this test caps, and does not throw";
#endif
    // The variable is set just before the program runs itself again, so it tells the two roles
    // apart. The rerun does its work in this block and leaves by `_exit`, without returning to the
    // test framework; the parent skips the block and goes on to the fork.
    if (std::getenv("RTM_TEST_WRITE_OUT_OF_MEMORY") != nullptr) {
        // Large blocks always come fresh from the system, so that the cap
        // holds them.
        ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
        // No worker thread starts under the cap: a thread the scheduler
        // fails to make there ends the process, which is not what this tests.
        const PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
        const std::unique_ptr<DESIGN> d = blif_import(l_examples + "s9234.blif", {}, nullptr);
        const std::string text = design_write_text(*d);
        // The first number in statm is the total virtual size in pages. Times the page size, it is
        // the same quantity that RLIMIT_AS limits, so the cap can be set as this value plus a
        // margin.
        auto in_use = [] {
            std::ifstream statm("/proc/self/statm");
            size_t pages = 0;
            statm >> pages;
            return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        };
        // The hard limit stays at infinity in both settings. A process may raise its soft limit no
        // further than the hard one, so a lowered hard limit could not be lifted again after the
        // first round.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        // Success needs more than three failed writes, so a cap that never takes effect can't pass
        // for a good result. The last uncapped write must also equal `text`, which shows that the
        // failed ones left the design as it was.
        int failures = 0;
        // The margin starts at 256 KiB and grows by a quarter each time, to 320 KiB, then 400 KiB,
        // up to 64 MiB. In some 25 rounds the memory runs out at different points of the write,
        // early ones with small margins and later ones with larger.
        for (rlim_t margin = 1 << 18; margin < 64u << 20; margin += margin / 4) {
            ::malloc_trim(0);
            // Usage is measured after the trim, so that freed heap memory handed back to the
            // system does not count as in use. The cap has to be worked out anew in each round for
            // the same reason.
            const rlimit capped{in_use() + margin, RLIM_INFINITY};
            ::setrlimit(RLIMIT_AS, &capped);
            try {
                design_write_text(*d);
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            ::setrlimit(RLIMIT_AS, &unlimited);
        }
        ::_exit(failures > 3 && design_write_text(*d) == text ? 0 : 10);
    }
    // Forking alone would give the child a copy of this process's heap. Running the program file
    // again replaces it with a fresh one, limited by the filter to this test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("RTM_TEST_WRITE_OUT_OF_MEMORY", "1", 1);
        ::execl("/proc/self/exe", "test_host_design_file_versions",
                "--gtest_filter=HostDesignFileVersions.WriteOutOfMemoryThrowsBadAlloc", static_cast<char*>(nullptr));
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 0 means that the rerun was satisfied, 10 that its own conditions failed and 99
    // that the program could not be started. A process ended by a signal, as an abort would do,
    // has not exited and fails here too. The printed status is the raw one, where exit code 10
    // shows as 2560.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The text is checked first as a string, for its prefix, spacing and size, and then as parsed
// JSON, for the shape of its records. The design with every optional value shows where those
// values stand, and an empty one shows that they are absent when not set.
TEST(HostDesignFileVersions, VersionTwoIsCompactWithFlatRoutes)
{
    std::unique_ptr<DESIGN> d = l_rich_design();
    const std::string text = design_write_text(*d);
    // The first newline found is the last character, so the design takes up a single line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_EQ(text.rfind("{\"version\":2,", 0), 0u);
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_LT(text.size() * 2, design_write_text(*d, 1).size());

    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["version"], 2);
    const nlohmann::json& res = j["device"]["routing_elements"];
    // Each routing element takes four integers in one flat list, without a list of its own, so
    // element i starts at position 4 * i.
    ASSERT_EQ(res.size(), static_cast<size_t>(d->device->get_num_routing_elements()) * 4);
    for (const nlohmann::json& v : res) ASSERT_TRUE(v.is_number_integer());
    ASSERT_FALSE(j["nets"].empty());
    bool routed = false;
    for (const nlohmann::json& net : j["nets"]) {
        ASSERT_TRUE(net.is_array());
        // A net's fields are its name, driving atom, output number, sinks and route. Sinks are
        // flat triples of atom, input and routing node; the route is flat pairs of element gid and
        // parent node, with -1 for a node that has no parent.
        ASSERT_EQ(net.size(), 5u);
        EXPECT_EQ(net[3].size() % 3, 0u);
        EXPECT_EQ(net[4].size() % 2, 0u);
        for (const nlohmann::json& v : net[4]) ASSERT_TRUE(v.is_number_integer());
        // An empty route would satisfy the checks above without testing anything, so at least one
        // net must have a real one.
        routed = routed || !net[4].empty();
    }
    EXPECT_TRUE(routed);
    for (const nlohmann::json& a : j["atoms"]) ASSERT_TRUE(a.is_array());
    // The register-site fields are always written, the optional values only
    // when set.
    for (const nlohmann::json& c : j["timing"]["corners"])
        for (const char* field : {"drix", "drix_bypass", "ff_bypass"}) EXPECT_TRUE(c.contains(field)) << field;
    EXPECT_EQ(j["device"]["drix_region_clock_limit"], 3);
    // These two lists count records, not flat values: the design was given two register sites and
    // two named wires.
    EXPECT_EQ(j["device"]["lab_register_sites"].size(), 2u);
    EXPECT_EQ(j["device"]["routing_element_names"].size(), 2u);
    // Field 7 is the optional eighth field of an atom record, an object that holds the less common
    // values of the atom.
    EXPECT_EQ(j["atoms"][3][7]["analytic"], nlohmann::json::array({1.5, 2.25}));
    EXPECT_TRUE(j["timing"]["corners"][0].contains("clock_last_hop"));
    EXPECT_FALSE(j["timing"]["corners"][1].contains("clock_last_hop"));
    const nlohmann::json plain = nlohmann::json::parse(design_write_text(*design_empty()));
    EXPECT_FALSE(plain["device"].contains("drix_region_clock_limit"));
    EXPECT_FALSE(plain["device"].contains("routing_element_names"));
    EXPECT_FALSE(plain["timing"]["corners"][0].contains("clock_last_hop_drix"));
}

// Each case edits one sound file and expects the exact message, starting with the file's path. It
// is read four ways, with the version first or last and whole or in 64-byte pieces, and the
// message must not depend on the way.
TEST(HostDesignFileVersions, BadVersionTwoRecordsAreRejectedWhole)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", {}, nullptr);
    const nlohmann::json text = nlohmann::json::parse(design_write_text(*d));
    // A route of six values has three nodes, which the cases below need: the cycle links nodes 1
    // and 2, and the odd route is made by removing value 5.
    size_t net = 0;
    while (net < text["nets"].size() && text["nets"][net][4].size() < 6) ++net;
    ASSERT_LT(net, text["nets"].size());
    const std::string name = text["nets"][net][0].get<std::string>();
    // The kind is the third of an element's four values. The search has no bound of its own and
    // relies on the device having at least one wire.
    size_t wire = 0;
    while (text["device"]["routing_elements"][wire * 4 + 2] != DEV_RE_KIND_WIRE) ++wire;
    const size_t driver = 0;  // the first element is a driver
    // Another net's first sink, and its atom's name.
    size_t other = 0;
    while (other == net || text["nets"][other][3].empty()) ++other;
    // The triple names an input that another net already drives, with -1 for the routing node.
    // Appended to the chosen net, it makes that input driven twice.
    const nlohmann::json other_sink = {text["nets"][other][3][0], text["nets"][other][3][1], -1};
    // Expected names are looked up in the imported design by the ids found in the file, which
    // works because nothing was deleted and the two numberings agree.
    const std::string other_atom = d->atoms->get_atom(other_sink[0].get<int>())->get_string_hpath();
    const std::string sink_atom = d->atoms->get_atom(text["nets"][net][3][0].get<int>())->get_string_hpath();
    ASSERT_EQ(text["device"]["routing_elements"][driver * 4 + 2], DEV_RE_KIND_DRIVER);
    struct CASE
    {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        std::string error;
    };
    const CASE cases[] = {
        {"version 3", [](nlohmann::json& j) { j["version"] = 3; }, ": unknown design file version 3"},
        {"elements not in fours", [](nlohmann::json& j) { j["device"]["routing_elements"].push_back(0); },
         ": device field routing_elements is not a flat list of 4-value integer records"},
        {"element with a fraction halfway",
         [](nlohmann::json& j) {
             nlohmann::json& res = j["device"]["routing_elements"];
             // The fraction stands in the middle of the list, away from both ends, so that with
             // the text cut in pieces it is not the first or last piece that meets it.
             res[res.size() / 2] = 0.5;
         },
         ": device field routing_elements is not a flat list of 4-value integer records"},
        {"element outside", [](nlohmann::json& j) { j["device"]["routing_elements"][1] = 999; },
         ": routing element 0 lies outside the grid"},
        {"shapes not in threes", [](nlohmann::json& j) { j["device"]["wire_shapes"].erase(0); },
         ": device field wire_shapes is not a flat list of 3-value integer records"},
        {"shape of a driver", [&](nlohmann::json& j) { j["device"]["wire_shapes"][0] = driver; },
         ": routing element 0 has a shape but is no wire"},
        {"shape direction", [](nlohmann::json& j) { j["device"]["wire_shapes"][1] = 2; },
         ": routing element " + std::to_string(text["device"]["wire_shapes"][0].get<int>()) +
             " has a direction that is not \"H\" or \"V\""},
        {"shape span", [](nlohmann::json& j) { j["device"]["wire_shapes"][2] = 0; },
         ": routing element " + std::to_string(text["device"]["wire_shapes"][0].get<int>()) +
             " has span 0, which is not a non-zero block count"},
        {"shape of no element", [](nlohmann::json& j) { j["device"]["wire_shapes"][0] = 1 << 30; },
         ": device names routing element 1073741824, which does not exist"},
        {"element text without type",
         [&](nlohmann::json& j) {
             j["device"]["routing_element_names"] = nlohmann::json::array({{wire, "plain", ""}});
         },
         ": routing element " + std::to_string(wire) + " has element_text \"plain\" without a ':' after its type"},
        {"atom of six fields", [](nlohmann::json& j) { j["atoms"][2].erase(6); },
         ": atom record 2 is not an array of 7 or 8 fields"},
        {"atom of six fields after an element outside",
         [](nlohmann::json& j) {
             // This file has two faults, one in the device and one in an atom record. The device's
             // message must come out even if the pieces that hold the atoms are looked at earlier.
             j["device"]["routing_elements"][1] = 999;
             j["atoms"][2].erase(6);
         },
         ": routing element 0 lies outside the grid"},
        {"atom eighth field", [](nlohmann::json& j) { j["atoms"][1][7] = 5; },
         ": atom 1 has an eighth field that is not an object"},
        {"atom inputs not in threes", [](nlohmann::json& j) { j["atoms"][1][5].push_back(3); },
         ": atom '" + text["atoms"][1][2].get<std::string>() +
             "' has inputs that are not a flat list of (type, index, port)"},
        {"atom outputs with a number for a port", [](nlohmann::json& j) { j["atoms"][1][6][2] = 5; },
         ": atom '" + text["atoms"][1][2].get<std::string>() +
             "' has outputs that are not a flat list of (type, index, port)"},
        {"atom name twice", [](nlohmann::json& j) { j["atoms"][2][2] = j["atoms"][1][2]; },
         ": duplicate atom name '" + text["atoms"][1][2].get<std::string>() + "'"},
        {"net twice", [&](nlohmann::json& j) { j["nets"].push_back(j["nets"][net]); },
         ": duplicate net for output " + std::to_string(text["nets"][net][2].get<int>()) + " of atom '" +
             d->atoms->get_atom(text["nets"][net][1].get<int>())->get_string_hpath() + "'"},
        {"route through an element twice", [&](nlohmann::json& j) { j["nets"][net][4][2] = j["nets"][net][4][0]; },
         ": net '" + name + "' uses routing element " + std::to_string(text["nets"][net][4][0].get<unsigned int>()) +
             " twice"},
        {"net of four fields", [&](nlohmann::json& j) { j["nets"][net].erase(4); },
         ": net record is not an array of 5 fields"},
        {"route odd", [&](nlohmann::json& j) { j["nets"][net][4].erase(5); },
         ": net '" + name + "' field route is not a flat list of 2-value integer records"},
        {"route with a fraction", [&](nlohmann::json& j) { j["nets"][net][4][1] = 0.5; },
         ": net '" + name + "' field route is not a flat list of 2-value integer records"},
        {"route with a list",
         [&](nlohmann::json& j) {
             j["nets"][net][4][1] = {1, 2};
         },
         ": net '" + name + "' field route is not a flat list of 2-value integer records"},
        {"sinks not in threes", [&](nlohmann::json& j) { j["nets"][net][3].erase(0); },
         ": net '" + name + "' field sinks is not a flat list of 3-value integer records"},
        {"route cycle",
         [&](nlohmann::json& j) {
             // The parent of node k stands at position 2k + 1 of the route. Position 3 makes node
             // 2 the parent of node 1, and position 5 makes node 1 the parent of node 2, so
             // neither leads to a root.
             j["nets"][net][4][3] = 2;
             j["nets"][net][4][5] = 1;
         },
         ": net '" + name + "' has a routing tree with a cycle through routing node 1"},
        {"route through no element", [&](nlohmann::json& j) { j["nets"][net][4][0] = 0x80000000u + 100000u; },
         ": net '" + name + "' is routed through gid 2147583648, which is no routing element"},
        {"sink on no atom", [&](nlohmann::json& j) { j["nets"][net][3][0] = 99999; },
         ": net '" + name + "' has a sink on atom 99999, which does not exist"},
        {"sink on no input", [&](nlohmann::json& j) { j["nets"][net][3][1] = 50; },
         ": net '" + name + "' has a sink on input 50 of atom '" + sink_atom + "', which does not exist"},
        {"input of two nets",
         [&](nlohmann::json& j) {
             for (const nlohmann::json& v : other_sink) j["nets"][net][3].push_back(v);
         },
         ": input " + other_sink[1].dump() + " of atom '" + other_atom + "' is driven twice"},
        {"sink leaf beyond the route", [&](nlohmann::json& j) { j["nets"][net][3][2] = 99; },
         ": net '" + name + "' names routing node 99, which does not exist"},
    };
    PUT_SCOPED_PARALLEL_CLAIM claim(4, 0, false);
    for (const CASE& c : cases)
        for (bool version_first : {true, false})
            for (size_t piece : {0, 64}) {
                SCOPED_TRACE(std::string(c.what) + (version_first ? ", version first" : ", version last") +
                             ", pieces " + std::to_string(piece));
                // Each variant edits its own copy, so one case's damage does not reach the next.
                nlohmann::json bad = text;
                c.edit(bad);
                // A plain dump sorts the members by name and puts the version at the end, so the
                // reader meets the faulty record before it has seen which version the file has.
                const std::string path = l_write("bad.design.json", version_first ? l_version_first(bad) : bad.dump());
                rtm_test_expect_input_error(
                    [&] { piece == 0 ? design_read_file(path) : design_read_file(path, piece); }, path + c.error);
                std::remove(path.c_str());
            }
}

// Texts that are not as the writer makes them, read in small pieces: the same
// design or the same message as the plain read.
TEST(HostDesignFileVersions, OddTextsReadTheSameInPieces)
{
    PUT_SCOPED_PARALLEL_CLAIM claim(4, 0, false);  // pieces need more than one thread
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", {}, nullptr);
    const nlohmann::json base = nlohmann::json::parse(design_write_text(*d));
    // The marker holds no character that JSON escapes, so a dump shows it unchanged and a text
    // search finds it. Replacing it, quotes included, puts any text in its place, even one the
    // JSON library would never write.
    const std::string mark = "\"@X@\"";
    // A text with a marker string at a place, then the marker's text replaced.
    auto marked = [&](const std::function<void(nlohmann::json&)>& place, const std::string& with) {
        nlohmann::json j = base;
        place(j);
        std::string t = l_version_first(j);
        const size_t at = t.find(mark);
        EXPECT_NE(at, std::string::npos);
        // A missing marker fails the test and gives the text back unchanged, where a replace at
        // `npos` would throw instead.
        return at == std::string::npos ? t : t.replace(at, mark.size(), with);
    };
    // The place of the marker decides the fault. An empty replacement for the last net leaves a
    // comma before the closing bracket, and one for the first atom leaves a comma right after the
    // opening bracket.
    auto last_net = [](nlohmann::json& j) { j["nets"].push_back("@X@"); };
    auto first_atom = [](nlohmann::json& j) { j["atoms"].insert(j["atoms"].begin(), "@X@"); };
    auto assignment = [](nlohmann::json& j) { j["assignments"]["k"] = "@X@"; };
    auto edit = [](std::string t, const std::string& from, const std::string& to) {
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    const std::string plain = l_version_first(base);
    // The device's routing elements named again after them, the name escaped.
    const size_t res = plain.find("\"routing_elements\":[");
    // The list is flat, so the first ']' after its name closes it. From the ':' on, the same piece
    // of text serves again as the value of the second, escaped name.
    const std::string res_list = plain.substr(res, plain.find(']', res) + 1 - res);
    const std::string res_again =
        edit(plain, res_list, res_list + ",\"routing_el\\u0065ments\"" + res_list.substr(res_list.find(':')));
    struct CASE
    {
        const char* what;
        std::string text;
        bool valid;
    };
    const CASE cases[] = {
        {"as written", plain, true},
        {"list with a trailing comma", marked(last_net, ""), false},
        {"list closed by a brace", edit(marked(last_net, "@"), ",@]", "}"), false},
        {"list with a leading comma", marked(first_atom, ""), false},
        {"two values in a member", marked(assignment, "\"v\" 5"), false},
        {"string not closed", marked(last_net, "\"abc"), false},
        // The device is read before the nets have parsed: the text's problem
        // still comes first.
        {"bad device and two values in a net", edit(marked(last_net, "\"v\" 5"), "\"family\":28", "\"family\":27"),
         false},
        {"junk after the text", plain + "]", false},
        {"text cut short", plain.substr(0, plain.size() / 2), false},
        {"brackets and quotes in a string", marked(assignment, "\"]\\\"},[{\\\\\""), true},
        {"section named twice", edit(plain, "{\"version\":2,", "{\"version\":2,\"assignments\":{\"a\":\"1\"},"), true},
        {"device member named twice", edit(plain, "\"device\":{", "\"device\":{\"wire_shapes\":[],"), true},
        {"escaped section name", edit(plain, "\"atoms\":", "\"at\\u006fms\":"), true},
        {"device list named again, escaped", res_again, true},
        {"spaces between tokens",
         edit(edit(plain, "\"nets\":[", "\"nets\" :\n [ "), "\"device\":{", " \"device\"\t: {"), true},
        {"version 1", design_write_text(*d, 1), true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = l_write("odd.design.json", c.text);
        // A design and an error are both turned into a string, so one comparison covers the result
        // and its kind. An exception of another type is not caught here and fails the test.
        auto outcome = [&](size_t piece) {
            try {
                return "design " +
                       design_write_text(*(piece == 0 ? design_read_file(path) : design_read_file(path, piece)));
            } catch (const DESIGN_INPUT_ERROR& e) {
                return std::string("error ") + e.what();
            }
        };
        const std::string whole = outcome(0);
        // The plain read must first give the kind of result expected. For a text that is not valid
        // JSON the message has to say so, even where the device is wrong as well; the piecewise
        // reads are then held to the whole string.
        EXPECT_EQ(whole.rfind(c.valid ? "design " : "error " + path + ": not valid JSON", 0), 0u) << whole;
        for (size_t piece : {1, 64, 1000}) EXPECT_EQ(outcome(piece), whole) << piece << "-byte pieces";
        std::remove(path.c_str());
    }
}

// Texts that differ from the writer's in their tokens or in a record's layout
// (which the reader takes on other ways than the writer's own texts): read
// whole or in pieces, the design or the message expected.
TEST(HostDesignFileVersions, OddTokensAndRecordLayouts)
{
    PUT_SCOPED_PARALLEL_CLAIM claim(4, 0, false);
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", {}, nullptr);
    const nlohmann::json base = nlohmann::json::parse(design_write_text(*d));
    const std::string plain = l_version_first(base);
    // Four values make a route of two nodes, so the chosen net has a first pair that the token
    // cases can rewrite and more text after it.
    size_t net = 0;
    while (net < base["nets"].size() && base["nets"][net][4].size() < 4) ++net;
    ASSERT_LT(net, base["nets"].size());
    const std::string net_name = base["nets"][net][0].get<std::string>();
    // Adding 0.0 to this number turns it into a JSON number with a fraction part, such as 5.0 for
    // 5, which the reader is expected to take as the same location.
    const int loc = base["atoms"][1][3].get<int>();
    // The text with atom 1's name (written as `raw`) or with a record edited.
    auto named = [&](const std::string& raw) {
        nlohmann::json j = base;
        j["atoms"][1][2] = "@X@";
        std::string t = l_version_first(j);
        // The quoted marker is 5 characters long, and `raw` brings its own quotes. The name can
        // thus be written with escapes or bytes that a dump would not produce.
        return t.replace(t.find("\"@X@\""), 5, raw);
    };
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = base;
        edit(j);
        return l_version_first(j);
    };
    // The text with the first `from` after `after` replaced by `to`.
    auto replaced = [](std::string t, const std::string& after, const std::string& from, const std::string& to) {
        // The search starts at `after`, so an equal run of characters in an earlier section is not
        // the one replaced.
        const size_t at = t.find(from, t.find(after));
        return t.replace(at, from.size(), to);
    };
    // The text of the first route pair, a gid and the -1 of a root. The cases swap the gid for
    // other tokens: 19 digits still fit a signed 64-bit integer and are reported as an unknown
    // gid, while 10000000000000000000 is above its largest value, 9223372036854775807, and is
    // refused as no integer.
    const std::string route = "[" + std::to_string(base["nets"][net][4][0].get<long long>()) + ",-1,";
    // A LUT of two inputs (two flat terms), which the covers below fit: its
    // fields, written as `raw`.
    size_t lut = 0;
    while (lut < base["atoms"].size() && (base["atoms"][lut][1] != "lut" || base["atoms"][lut][5].size() != 6)) ++lut;
    ASSERT_LT(lut, base["atoms"].size());
    auto lut_fields = [&](const std::string& raw) {
        nlohmann::json j = base;
        // Raw text is needed here because a JSON object in memory holds each key once, and one
        // case gives the cover twice. The expected outcome there is the later cover.
        j["atoms"][lut][7] = "@X@";
        std::string t = l_version_first(j);
        return t.replace(t.find("\"@X@\""), 5, raw);
    };
    struct CASE
    {
        const char* what;
        std::string text;
        // "name NAME": atom 1's name; "cover ROW|...": the LUT's cover; else
        // the message after the path, or its start after a '!'.
        std::string outcome;
    };
    // Some values of the wrong type are still accepted, such as `true` for an atom id. A location
    // of 3000000000 wraps to 32 bits: less 4294967296 it is -1294967296, the gid that the message
    // names.
    const CASE cases[] = {
        {"plain name", named("\"n\""), "name n"},
        {"short escapes", named("\"a\\\"b\\\\c\\/d\\te\""), "name a\"b\\c/d\te"},
        {"escape of four digits", named("\"\\u0041\\u00e9\""), "name A\xc3\xa9"},
        {"UTF-8 name", named("\"caf\xc3\xa9\""), "name caf\xc3\xa9"},
        {"byte that is no UTF-8", named("\"a\xff\""), "!not valid JSON"},
        {"control character", named("\"a\x01\""), "!not valid JSON"},
        {"byte order mark", "\xef\xbb\xbf" + plain, "name " + base["atoms"][1][2].get<std::string>()},
        {"leading zero", replaced(plain, "\"nets\"", route, "[0" + route.substr(1)), "!not valid JSON"},
        {"route gid of 19 digits", replaced(plain, "\"nets\"", route, "[1000000000000000000,-1,"),
         ": net '" + net_name + "' is routed through gid 1000000000000000000, which is no routing element"},
        {"route gid of 20 digits", replaced(plain, "\"nets\"", route, "[10000000000000000000,-1,"),
         ": net '" + net_name + "' field route is not a flat list of 2-value integer records"},
        {"route gid with an exponent", replaced(plain, "\"nets\"", route, "[1e0,-1,"),
         ": net '" + net_name + "' field route is not a flat list of 2-value integer records"},
        {"atom location as a fraction", edited([&](nlohmann::json& j) { j["atoms"][1][3] = loc + 0.0; }),
         "name " + base["atoms"][1][2].get<std::string>()},
        {"atom location beyond int", edited([](nlohmann::json& j) { j["atoms"][1][3] = 3000000000u; }),
         ": atom '" + base["atoms"][1][2].get<std::string>() +
             "' is placed at gid -1294967296, which names no location"},
        {"atom id true", edited([](nlohmann::json& j) { j["atoms"][1][0] = true; }),
         "name " + base["atoms"][1][2].get<std::string>()},
        {"net driver as a fraction",
         edited([&](nlohmann::json& j) { j["nets"][net][1] = j["nets"][net][1].get<int>() + 0.0; }),
         "name " + base["atoms"][1][2].get<std::string>()},
        {"net name a number", edited([&](nlohmann::json& j) { j["nets"][net][0] = 5; }), "!malformed design file"},
        // Values beyond 32 bits in flat lists: in the device's list, cut in
        // pieces, at its end; in a term of a record.
        {"last routing element kind beyond int", edited([&](nlohmann::json& j) {
             // The last record takes up the final four values, and its kind is the third of them,
             // so it stands two from the end. The message numbers the element as the list's size
             // divided by 4, less 1.
             nlohmann::json& res = j["device"]["routing_elements"];
             res[res.size() - 2] = 5000000000LL;
         }),
         ": routing element " + std::to_string(base["device"]["routing_elements"].size() / 4 - 1) +
             " has unknown kind 5000000000"},
        {"term index beyond int", edited([](nlohmann::json& j) { j["atoms"][1][6][1] = -5000000000LL; }),
         ": atom '" + base["atoms"][1][2].get<std::string>() +
             "' has an output of index -5000000000, which does not fit 24 bits"},
        {"cover", lut_fields("{\"cover\":[\"01 1\",\"10 1\"]}"), "cover 01 1|10 1"},
        {"cover among other fields", lut_fields("{\"analytic\":[1.5,2],\"cover\":[],\"traits\":[\"generic\"]}"),
         "cover "},
        {"cover twice", lut_fields("{\"cover\":[\"00 1\"],\"cover\":[\"11 1\"]}"), "cover 11 1"},
        {"cover not a list", lut_fields("{\"cover\":5}"), "!malformed design file"},
        {"cover row a number", lut_fields("{\"cover\":[\"1 1\",5]}"), "!malformed design file"},
        {"cover a list of lists", lut_fields("{\"cover\":[[\"1 1\"]]}"), "!malformed design file"},
    };
    for (const CASE& c : cases)
        for (size_t piece : {0, 1, 64}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces " + std::to_string(piece));
            const std::string path = l_write("tokens.design.json", c.text);
            try {
                std::unique_ptr<DESIGN> read = piece == 0 ? design_read_file(path) : design_read_file(path, piece);
                // A read that succeeds is compared with the expected outcome even if an error was
                // expected. The string built here then starts with "name " and can't match a
                // message, so the case fails as it should.
                if (c.outcome.rfind("cover ", 0) == 0) {
                    std::string rows;
                    // Rows are joined with '|' to compare in one step. An empty cover gives no
                    // rows, which matches the outcome "cover " with nothing after it.
                    for (const std::string& row : read->atoms->get_atom(static_cast<int>(lut))->get_cover())
                        rows += (rows.empty() ? "" : "|") + row;
                    EXPECT_EQ("cover " + rows, c.outcome);
                } else {
                    EXPECT_EQ("name " + read->atoms->get_atom(1)->get_string_hpath(), c.outcome);
                }
                if (c.what == std::string("plain name")) {
                    // The written text ends with a newline that the case's text lacks, so the two
                    // are compared as parsed values.
                    EXPECT_EQ(nlohmann::json::parse(design_write_text(*read)), nlohmann::json::parse(c.text));
                }
            } catch (const DESIGN_INPUT_ERROR& e) {
                const std::string message = e.what();
                // After a '!' only the start of the message is fixed, since what follows can hold
                // details of the parse. Other messages must match to the last character.
                if (c.outcome[0] == '!')
                    EXPECT_EQ(message.rfind(path + ": " + c.outcome.substr(1), 0), 0u) << message;
                else
                    EXPECT_EQ(message, path + c.outcome);
            }
            std::remove(path.c_str());
        }
}
