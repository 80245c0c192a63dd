// The host locate service (locate objects, their Tcl text, the quoting of
// names for Tcl), the IP catalogue and the location cells of report tables.
#include <gtest/gtest.h>

#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include "host/hdb/hdb.h"
#include "host/hdb/hdb_ip.h"
#include "host/msg/msg.h"
#include "host/msg/msg_gen_loc.h"
#include "host/rdb/rdb.h"
#include "host/sta/sta_gen_loc.h"
#include "host/ztcl/ztcl.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Splits a Tcl list with a real interpreter's list parser.
std::vector<std::string> l_split(Tcl_Interp* interp, const std::string& list)
{
    // Tcl_SplitList hands back one block that holds both the pointer array and the strings. The
    // strings are therefore copied into out before Tcl_Free; a read through argv after it would
    // touch freed memory. On a parse error nothing has been allocated, so the early return has
    // nothing to free.
    int argc = 0;
    const char** argv = nullptr;
    if (Tcl_SplitList(interp, list.c_str(), &argc, &argv) != TCL_OK) {
        ADD_FAILURE() << "not a Tcl list: " << list << ": " << Tcl_GetStringResult(interp);
        return {};
    }
    std::vector<std::string> out(argv, argv + argc);
    Tcl_Free(reinterpret_cast<char*>(argv));
    return out;
}

class HostGenLoc : public testing::Test
{
protected:
    HostGenLoc()
    {
        // Tcl wants Tcl_FindExecutable called before the first interpreter is made, since it sets
        // up the library's own state, including encodings.
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
    }
    ~HostGenLoc() override { Tcl_DeleteInterp(m_interp); }
    Tcl_Interp* m_interp;
};

// Each name carries something that Tcl list or quote parsing treats specially, apart from the
// plain first one. The empty name must survive as an element of its own, and a name that ends in a
// backslash would escape the closing quote if it were not transformed.
const std::vector<std::string> l_tcl_names = {"plain|reg",   "a}b",        "a{b",   "back\\slash", "quo\"te",
                                              "br[ack]et",   "$dollar",    "semi;", "two  blanks", "line\nfeed",
                                              "tab\there\r", "\x01ctrl",   "}",     "\\",          "",
                                              "end\\",       "{balanced}", "x\\{y"};

}  // namespace

TEST_F(HostGenLoc, TransformedNamesEvaluateBackUnchanged)
{
    for (const std::string& name : l_tcl_names) {
        // Between double quotes Tcl still performs variable, command and backslash substitution,
        // so $dollar or br[ack]et would be evaluated rather than stored if left as they are. The
        // set command returns the stored value, which is why the interpreter's result can be
        // compared with the name directly.
        const std::string script = "set v \"" + ztcl_transform_string(name) + "\"";
        ASSERT_EQ(Tcl_Eval(m_interp, script.c_str()), TCL_OK) << name << ": " << Tcl_GetStringResult(m_interp);
        EXPECT_EQ(std::string(Tcl_GetStringResult(m_interp)), name);
    }
    EXPECT_EQ(ztcl_transform_string("top|r1"), "top|r1");
    // The exact text is pinned as well: a}"b gains one backslash before the brace and one before
    // the quote, while the | in the line above stays bare.
    EXPECT_EQ(ztcl_transform_string("a}\"b"), "a\\}\\\"b");
}

TEST_F(HostGenLoc, ChainTextIsAListThatGivesEveryFieldBack)
{
    for (const std::string& name : l_tcl_names) {
        auto* from = new MSG_GEN_LOC_NODE();
        from->set_name(name);
        from->set_second_name(name + "2");
        from->set_label("Input Register: " + name + "\n");
        from->set_atom_type(MSG_GEN_LOC_NODE::ATOM_TYPE_ROUTING_REGISTER);
        from->set_reg_id(7);
        from->set_has_input_port(true);
        from->set_input_port(static_cast<DB_INPUT_PORT_TYPE>(20));
        auto* to = new MSG_GEN_LOC_NODE();
        to->set_kind(MSG_GEN_LOC_NODE::KIND_ROUTING_ELEMENT);
        to->set_gid(42);
        auto* connection = new MSG_GEN_LOC_CONNECTION(from, to);
        // The sub-connection gets copies of the node, so no node object is shared between it and
        // the outer connection that already holds from and to.
        auto* sub_from = to->copy();
        connection->add_sub_connection(new MSG_GEN_LOC_CONNECTION(sub_from, to->copy()));
        connection->set_verbose(true);
        auto* path = new MSG_GEN_LOC_PATH();
        path->set_kind(MSG_GEN_LOC_PATH::KIND_LONG_CRITICAL);
        path->add_connection(connection);
        MSG_GEN_LOC_CRITICAL_CHAIN chain;
        chain.add_critical_chain_section(path);
        chain.add_critical_chain_section(new MSG_GEN_LOC_PATH());
        // The old content shows that to_tcl_string replaces the text: had it appended, the first
        // list element below would not be critical_chain.
        std::string text = "stale";
        chain.to_tcl_string(text);

        // The text is a list of lists, and each l_split removes one level of quoting. A field
        // comes back right only if it was quoted once for every level around it.
        const std::vector<std::string> top = l_split(m_interp, text);
        ASSERT_EQ(top.size(), 2u) << text;
        EXPECT_EQ(top[0], "critical_chain");
        const std::vector<std::string> sections = l_split(m_interp, top[1]);
        ASSERT_EQ(sections.size(), 2u);
        // An untouched path has kind 0 and an empty third element, so a path without connections
        // still splits into three elements.
        EXPECT_EQ(l_split(m_interp, sections[1]), (std::vector<std::string>{"path", "0", ""}));
        const std::vector<std::string> p = l_split(m_interp, sections[0]);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[1], "2");
        const std::vector<std::string> connections = l_split(m_interp, p[2]);
        ASSERT_EQ(connections.size(), 1u);
        const std::vector<std::string> c = l_split(m_interp, connections[0]);
        ASSERT_EQ(c.size(), 5u);
        EXPECT_EQ(c[0], "connection");
        EXPECT_EQ(c[1], "1");
        // Fields that were not set show their defaults, such as 4294967295 for the gid, while atom
        // type 3, register 7 and input port 20 come from the setters. The label ends in a line
        // feed that must survive the nested lists.
        EXPECT_EQ(l_split(m_interp, c[2]),
                  (std::vector<std::string>{"node", "0", "3", "4294967295", "7", "1", "20", "0", "8000", "-1", name,
                                            name + "2", "Input Register: " + name + "\n"}))
            << name;
        // Here the gid is 42 and the register id falls back to -1. The three empty names at the
        // end still take a place each, which keeps the element count equal to that of the other
        // node.
        EXPECT_EQ(l_split(m_interp, c[3]),
                  (std::vector<std::string>{"node", "2", "0", "42", "-1", "0", "8000", "0", "8000", "-1", "", "", ""}));
        ASSERT_EQ(l_split(m_interp, c[4]).size(), 1u);
        // Every name stands as a double quote, the transformed name and a
        // double quote.
        EXPECT_NE(text.find("\"" + ztcl_transform_string(name) + "\""), std::string::npos) << name;
    }
}

TEST(HostGenLocNodes, TimingNodesAndOwnershipChecks)
{
    // The internal error text is the name of the argument that was null, so these checks also pin
    // which argument is tested.
    EXPECT_EQ(internal_error_text([] { sta_create_gen_loc_node_for_tdb_node(nullptr); }), "tdb_node");
    EXPECT_EQ(internal_error_text([] { MSG_GEN_LOC_CONNECTION c(nullptr, new MSG_GEN_LOC_NODE()); }), "source");
    MSG_GEN_LOC_PATH path;
    EXPECT_EQ(internal_error_text([&] { path.add_connection(nullptr); }), "connection");
}

TEST(HostIpCatalogue, InstancesAndTheirInformation)
{
    // The catalogue is reached through static calls and does not belong to this table, so entries
    // have to be taken out explicitly, one by one or with clear().
    HDB_NAME_TABLE names;
    HDB_INSTANCE_NAME* fifo = names.get_or_create("top|fifo:f0");
    HDB_INSTANCE_NAME* reg = names.get_or_create("top|fifo:f0|r");
    EXPECT_FALSE(HDB_IP::is_iname_ip_instance(fifo, false));
    EXPECT_EQ(HDB_IP::get_basic_ip_info(nullptr, true), nullptr);
    HDB_IP::set_ip_instance(fifo, HDB_IP_BASIC_INFO("scfifo", "FIFO", "a FIFO", "me", "memory", "scfifo_e"));
    EXPECT_TRUE(HDB_IP::is_iname_ip_instance(fifo, false));
    EXPECT_FALSE(HDB_IP::is_iname_ip_instance(reg, false));
    // With true as second argument the search climbs to the parents: top|fifo:f0|r has no entry,
    // but its parent does. With false only the name itself counts.
    EXPECT_TRUE(HDB_IP::is_iname_ip_instance(reg, true));
    const HDB_IP_BASIC_INFO* info = HDB_IP::get_basic_ip_info(reg, true);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->get_component_name(), "scfifo");
    EXPECT_EQ(info->get_display_name(), "FIFO");
    EXPECT_EQ(info->get_description(), "a FIFO");
    EXPECT_EQ(info->get_author(), "me");
    EXPECT_EQ(info->get_group(), "memory");
    EXPECT_EQ(info->get_entity_name(), "scfifo_e");
    HDB_IP::remove_ip_instance(fifo);
    EXPECT_FALSE(HDB_IP::is_iname_ip_instance(fifo, false));
    HDB_IP::set_ip_instance(fifo, HDB_IP_BASIC_INFO());
    HDB_IP::clear();
    EXPECT_FALSE(HDB_IP::is_iname_ip_instance(fifo, true));
}

TEST(HostRdbLocation, CellsFromInstanceNamesReplaceCellsInRows)
{
    HDB_NAME_TABLE names;
    const HDB_INSTANCE_NAME* r = names.get_or_create("top|sub|r");
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
    table->add_string_row("Path Info", "Element", RDB_ROW_END);
    table->add_string_row("REG", "top|old.q", RDB_ROW_END);
    // A new cell starts with the instance's full path as both its text and its hierarchy path. The
    // text can then be changed, here to name a pin below the instance.
    RDB_TABLE_LOCATION_SCHEMA_ELEMENT* cell = rdb_create_table_element_from_iname(r);
    EXPECT_EQ(cell->get_text(), "top|sub|r");
    EXPECT_EQ(cell->get_hierarchy_path(), "top|sub|r");
    cell->set_text("top|sub|r|q");
    // Rows count from 0 and the heading is row 0, so (1, 1) is the Element cell of the REG row.
    // The cell is handed over to the table and not deleted here.
    table->set_cell(1, 1, cell);
    EXPECT_EQ(table->get_cell_text(1, 1), "top|sub|r|q");
    EXPECT_EQ(table->get_cell_text(1, 0), "REG");
    EXPECT_EQ(table->to_text().find("old"), std::string::npos);
    // The delete matters only if the call returns a cell; with a null name the internal error
    // leaves the lambda first.
    EXPECT_EQ(internal_error_text([] { delete rdb_create_table_element_from_iname(nullptr); }), "iname");
}
