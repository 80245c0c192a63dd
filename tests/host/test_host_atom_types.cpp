// Host atom-type numbers, the debug translator's names and the LUT-cell
// input port types the readers create.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/cdb/cdb_atom.h"
#include "host/dbs/dbs_translator.h"
#include "host/design/design.h"

// Checks the numbers and names that identify atoms and ports, then follows LUT inputs from a BLIF
// import through a design file and back. An atom's type comes from its kind, a trait can change
// it, and a type set by hand overrides both. The translator turns the same enums into text. The
// last test edits the written JSON into the older input layout, so the reader has to convert it to
// what the importer creates.
TEST(HostAtomTypes, DerivedFromKindAndTraitsUnlessSet)
{
    CDB_ATOM_NETLIST nl;
    struct CASE
    {
        CDB_ATOM_KIND kind;
        // Kept as an int so that -1 can mean no trait; it is cast to the enum only when it is not
        // negative.
        int trait;  // -1: none
        unsigned short type;
    };
    // A trait outranks the kind: a plain LUT is 45, but with the logic-module trait it is 62.
    // Input and output atoms share type 2.
    const CASE cases[] = {
        {CDB_ATOM_KIND_LUT, -1, 45},
        {CDB_ATOM_KIND_FF, -1, 46},
        {CDB_ATOM_KIND_LUT, CDB_ATOM_TRAIT_LOGIC_MODULE, 62},
        {CDB_ATOM_KIND_LATCH, -1, CDB_ATOM_LATCH_ENUM},
        {CDB_ATOM_KIND_INPUT, -1, 2},
        {CDB_ATOM_KIND_OUTPUT, -1, 2},
        {CDB_ATOM_KIND_RAM, -1, CDB_ATOM_RAM_ENUM},
        {CDB_ATOM_KIND_RAM, CDB_ATOM_TRAIT_LUTRAM, CDB_ATOM_LUTRAM_ENUM},
        {CDB_ATOM_KIND_DSP, -1, CDB_ATOM_MAC_ENUM},
        {CDB_ATOM_KIND_DSP, CDB_ATOM_TRAIT_FP_MAC, CDB_ATOM_FP_MAC_ENUM},
        {CDB_ATOM_KIND_FF, CDB_ATOM_TRAIT_DDIO_IN, CDB_ATOM_DDIO_IN_ENUM},
        {CDB_ATOM_KIND_FF, CDB_ATOM_TRAIT_DDIO_OUT, CDB_ATOM_DDIO_OUT_ENUM},
        {CDB_ATOM_KIND_LUT, CDB_ATOM_TRAIT_IOPLL, CDB_ATOM_IOPLL_ENUM},
    };
    for (const CASE& c : cases) {
        // The atom count is read before the new atom is added, so it grows with each case and the
        // names stay distinct.
        CDB_ATOM_NODE* a = nl.create_atom(c.kind, "a" + std::to_string(nl.num_atoms()));
        if (c.trait >= 0) a->set_trait(static_cast<CDB_ATOM_TRAIT>(c.trait), true);
        SCOPED_TRACE(a->get_string_hpath());
        EXPECT_EQ(a->get_atom_type(), c.type);
    }
    // Latches, I/O, RAMs and DSPs fall outside every number the power-up
    // evaluation reads (LUT cell, flip-flops, logic module, constant Low).
    for (unsigned short t : {CDB_ATOM_LATCH_ENUM, CDB_ATOM_IO_ENUM, CDB_ATOM_RAM_ENUM, CDB_ATOM_LUTRAM_ENUM,
                             CDB_ATOM_MAC_ENUM, CDB_ATOM_FP_MAC_ENUM}) {
        // The ranges include both ends. An enum renumbered to 48, for example, would fall within
        // 46 to 51 and fail here.
        EXPECT_FALSE(t == 45 || (t >= 46 && t <= 51) || (t >= 73 && t <= 78) || t == 62 || t == 42 || t == 43 ||
                     t == 44 || t == 58 || t == 59 || t == 168 || t == 248)
            << t;
    }

    // A black box is 1 until the host types it; a set type wins over kind.
    CDB_ATOM_BLACKBOX* box = nl.create_blackbox("pll");
    EXPECT_EQ(box->get_atom_type(), 1);
    box->set_atom_type(248);
    EXPECT_EQ(box->get_atom_type(), 248);
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "routing_ff");
    // Without this call the flip-flop would report 46, the number derived from its kind.
    ff->set_atom_type(73);
    EXPECT_EQ(ff->get_atom_type(), 73);
}

TEST(HostAtomTypes, TranslatorNamesPortAndAtomTypes)
{
    const DBS_TRANSLATOR t;
    EXPECT_EQ(t.get_debug_string_name(DB_IPORT_DATAIN), "DATAIN");
    EXPECT_EQ(t.get_debug_string_name(DB_IPORT_DATAH), "DATAH");
    EXPECT_EQ(t.get_debug_string_name(DB_IPORT_SLOAD), "SLOAD");
    EXPECT_EQ(t.get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(500)), "PORT_TYPE_500");
    EXPECT_EQ(t.get_debug_string_name(DB_IPORT_MAX), "???");
    EXPECT_EQ(t.get_debug_string_name(DB_OPORT_SUMOUT), "SUMOUT");
    EXPECT_EQ(t.get_debug_string_name(DB_OPORT_REG_OUT), "REG_OUT");
    EXPECT_EQ(t.get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(-1)), "???");
    EXPECT_EQ(t.get_debug_string_name(CDB_ATOM_HARNET_LUTCELL_ENUM), "LUTCELL");
    EXPECT_EQ(t.get_debug_string_name(CDB_ATOM_HARNET_FF_ENUM), "FF");
    EXPECT_EQ(t.get_debug_string_name(CDB_ATOM_HARNET_LOGIC_MODULE_ENUM), "LOGIC_MODULE");
    EXPECT_EQ(t.get_debug_string_name(CDB_ATOM_FRACTIONAL_PLL_ENUM), "FRACTIONAL_PLL");
    EXPECT_EQ(t.get_debug_string_name(static_cast<CDB_ATOM_TYPE>(47)), "ATOM_TYPE_47");
    EXPECT_EQ(t.get_debug_string_name(CDB_ATOM_TYPE_MAX), "???");
}

namespace {

// The LUT atoms' input terms as (port type, index) pairs.
std::vector<std::pair<int, int>> l_lut_inputs(const DESIGN& d, const std::string& name)
{
    // Stays empty when no atom has the name, so a missing LUT shows up as a failed comparison. The
    // pairs keep the order of the atom's inputs, which the comparison therefore checks too.
    std::vector<std::pair<int, int>> out;
    for (const auto& a : d.atoms->atom_list())
        if (a->get_string_hpath() == name)
            for (const auto& t : a->iterms()) out.emplace_back(t->get_port_type(), t->get_index());
    return out;
}

}  // namespace

TEST(HostAtomTypes, LutInputsHaveOnePortTypeEachAndOlderFilesStillLoad)
{
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const std::string blif = testing::TempDir() + "lut_inputs_" + std::to_string(getpid()) + ".blif";
    {
        // The inner block closes the stream, so the text is fully written before the import reads
        // it.
        std::ofstream f(blif);
        f << ".model m\n.inputs a b c\n.outputs y\n.names a b c y\n111 1\n.end\n";
    }
    std::unique_ptr<DESIGN> d = blif_import(blif, BLIF_IMPORT_OPTIONS{}, nullptr);
    // Inputs a, b and c get types 12, 13 and 14, each with index 0.
    const std::vector<std::pair<int, int>> expected = {{12, 0}, {13, 0}, {14, 0}};
    EXPECT_EQ(l_lut_inputs(*d, "y"), expected);

    // A file written with type 12 and index k reads back as type 12 + k.
    const std::string path = testing::TempDir() + "lut_inputs_" + std::to_string(getpid()) + ".design.json";
    design_write_file(*d, path, 1);
    nlohmann::json j;
    {
        std::ifstream f(path);
        f >> j;
    }
    for (auto& a : j.at("atoms"))
        if (a.at("kind") == "lut")
            for (auto& t : a.at("inputs")) {
                // The index must be taken before the type is overwritten. Input c goes from type
                // 14, index 0 to type 12, index 2; in the other order every index would become 0.
                t[1] = t[0].get<int>() - 12;
                t[0] = 12;
            }
    {
        std::ofstream f(path);
        f << j.dump();
    }
    std::unique_ptr<DESIGN> back = design_read_file(path);
    // The reader has to undo the edit: type 12 with index 2 becomes type 14 with index 0 again.
    EXPECT_EQ(l_lut_inputs(*back, "y"), expected);
    std::remove(blif.c_str());
    std::remove(path.c_str());
}
