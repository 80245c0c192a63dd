// Host GUI locate objects: the nodes, connections, paths and critical chains
// with which the floorplan and netlist viewers highlight a chain, and their
// text form.
//
// A connection owns its two nodes and its sub-connections, a path its
// connections, a chain its paths. Not thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"

class TDB_NODE;

class MSG_GEN_LOC_NODE
{
public:
    // Viewer atom kinds.
    enum ATOM_TYPES
    {
        ATOM_TYPE_NONE = 0,
        ATOM_TYPE_PIN = 1,
        ATOM_TYPE_REGISTER = 2,
        ATOM_TYPE_ROUTING_REGISTER = 3,
        ATOM_TYPE_BYPASSED_REGISTER = 4,
        ATOM_TYPE_RAM = 5,
        ATOM_TYPE_DSP = 6,
        ATOM_TYPE_CARRY_SKIP = 7,
    };
    // Node kinds: found by name, found by routing-element global id.
    enum KIND
    {
        KIND_NAME = 0,
        KIND_ROUTING_ELEMENT = 2,
    };

    MSG_GEN_LOC_NODE() = default;
    virtual ~MSG_GEN_LOC_NODE() = default;
    // A new node equal to this one; the caller owns it.
    virtual MSG_GEN_LOC_NODE* copy() const { return new MSG_GEN_LOC_NODE(*this); }

    int get_kind() const { return m_kind; }
    void set_kind(int kind) { m_kind = kind; }
    ATOM_TYPES get_atom_type() const { return m_atom_type; }
    void set_atom_type(ATOM_TYPES type) { m_atom_type = type; }
    unsigned int get_gid() const { return m_gid; }
    void set_gid(unsigned int gid) { m_gid = gid; }
    int get_reg_id() const { return m_reg_id; }
    void set_reg_id(int id) { m_reg_id = id; }

    bool has_input_port() const { return m_has_input_port; }
    void set_has_input_port(bool on) { m_has_input_port = on; }
    DB_INPUT_PORT_TYPE get_input_port() const { return m_input_port; }
    void set_input_port(DB_INPUT_PORT_TYPE port) { m_input_port = port; }
    bool has_output_port() const { return m_has_output_port; }
    void set_has_output_port(bool on) { m_has_output_port = on; }
    DB_OUTPUT_PORT_TYPE get_output_port() const { return m_output_port; }
    void set_output_port(DB_OUTPUT_PORT_TYPE port) { m_output_port = port; }

    int get_index() const { return m_index; }
    void set_index(int index) { m_index = index; }
    const std::string& get_name() const { return m_name; }
    void set_name(const std::string& name) { m_name = name; }
    const std::string& get_second_name() const { return m_second_name; }
    void set_second_name(const std::string& name) { m_second_name = name; }
    const std::string& get_label() const { return m_label; }
    void set_label(const std::string& label) { m_label = label; }

    // The node as one Tcl list:
    //   node KIND ATOM_TYPE GID REG_ID IN_FLAG IN_PORT OUT_FLAG OUT_PORT INDEX "NAME" "SECOND" "LABEL"
    // each name written as a double quote, ztcl_transform_string(name) and a
    // double quote.
    void to_tcl_string(std::string& out) const;

protected:
    MSG_GEN_LOC_NODE(const MSG_GEN_LOC_NODE&) = default;
    MSG_GEN_LOC_NODE& operator=(const MSG_GEN_LOC_NODE&) = default;

private:
    int m_kind = KIND_NAME;
    ATOM_TYPES m_atom_type = ATOM_TYPE_NONE;
    unsigned int m_gid = 0xFFFFFFFFu;
    int m_reg_id = -1;
    bool m_has_input_port = false;
    DB_INPUT_PORT_TYPE m_input_port = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
    bool m_has_output_port = false;
    DB_OUTPUT_PORT_TYPE m_output_port = dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>();
    int m_index = -1;
    std::string m_name;
    std::string m_second_name;
    std::string m_label;
};

class MSG_GEN_LOC_CONNECTION
{
public:
    // Takes both nodes (null is a host internal error).
    MSG_GEN_LOC_CONNECTION(MSG_GEN_LOC_NODE* source, MSG_GEN_LOC_NODE* destination);
    MSG_GEN_LOC_CONNECTION(const MSG_GEN_LOC_CONNECTION&) = delete;
    MSG_GEN_LOC_CONNECTION& operator=(const MSG_GEN_LOC_CONNECTION&) = delete;

    const MSG_GEN_LOC_NODE* get_source() const { return m_source.get(); }
    MSG_GEN_LOC_NODE* get_source() { return m_source.get(); }
    const MSG_GEN_LOC_NODE* get_destination() const { return m_destination.get(); }
    MSG_GEN_LOC_NODE* get_destination() { return m_destination.get(); }

    // Takes the sub-connection (null is a host internal error).
    void add_sub_connection(MSG_GEN_LOC_CONNECTION* sub_connection);
    size_t get_sub_connection_count() const { return m_sub_connections.size(); }
    const MSG_GEN_LOC_CONNECTION* get_sub_connection(size_t index) const { return m_sub_connections.at(index).get(); }

    // A verbose connection is marked in its text so that the viewer logs
    // what it highlights.
    void set_verbose(bool on) { m_verbose = on; }
    bool is_verbose() const { return m_verbose; }

    // connection VERBOSE {SOURCE} {DESTINATION} {{SUB} ...}
    void to_tcl_string(std::string& out) const;

private:
    std::unique_ptr<MSG_GEN_LOC_NODE> m_source;
    std::unique_ptr<MSG_GEN_LOC_NODE> m_destination;
    std::vector<std::unique_ptr<MSG_GEN_LOC_CONNECTION>> m_sub_connections;
    bool m_verbose = false;
};

class MSG_GEN_LOC_PATH
{
public:
    // Path kinds.
    enum KIND
    {
        KIND_NONE = 0,
        KIND_SHORT = 1,
        KIND_LONG_CRITICAL = 2,
        KIND_LONG = 3,
        KIND_OTHER = 4,
    };

    MSG_GEN_LOC_PATH() = default;
    MSG_GEN_LOC_PATH(const MSG_GEN_LOC_PATH&) = delete;
    MSG_GEN_LOC_PATH& operator=(const MSG_GEN_LOC_PATH&) = delete;

    int get_kind() const { return m_kind; }
    void set_kind(int kind) { m_kind = kind; }
    // Takes the connection (null is a host internal error).
    void add_connection(MSG_GEN_LOC_CONNECTION* connection);
    size_t get_connection_count() const { return m_connections.size(); }
    const MSG_GEN_LOC_CONNECTION* get_connection(size_t index) const { return m_connections.at(index).get(); }
    MSG_GEN_LOC_CONNECTION* get_connection(size_t index) { return m_connections.at(index).get(); }

    // path KIND {{CONNECTION} ...}
    void to_tcl_string(std::string& out) const;

private:
    int m_kind = KIND_NONE;
    std::vector<std::unique_ptr<MSG_GEN_LOC_CONNECTION>> m_connections;
};

class MSG_GEN_LOC_CRITICAL_CHAIN
{
public:
    MSG_GEN_LOC_CRITICAL_CHAIN() = default;
    MSG_GEN_LOC_CRITICAL_CHAIN(const MSG_GEN_LOC_CRITICAL_CHAIN&) = delete;
    MSG_GEN_LOC_CRITICAL_CHAIN& operator=(const MSG_GEN_LOC_CRITICAL_CHAIN&) = delete;

    // Takes the path (null is a host internal error).
    void add_critical_chain_section(MSG_GEN_LOC_PATH* path);
    size_t get_section_count() const { return m_sections.size(); }
    const MSG_GEN_LOC_PATH* get_section(size_t index) const { return m_sections.at(index).get(); }

    // The locate string, a well-formed Tcl list: critical_chain {{PATH} ...}.
    // `out` is replaced.
    void to_tcl_string(std::string& out) const;

private:
    std::vector<std::unique_ptr<MSG_GEN_LOC_PATH>> m_sections;
};
