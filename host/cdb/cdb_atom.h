// Host atom netlist: atoms (LUT, flip-flop, latch, I/O, RAM, DSP) with their
// input and output terms, connectivity, placement by location gid, power-up
// values, and the routed nets as routing trees of routing-element gids.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_ATOM_NETLIST;

enum CDB_ATOM_KIND
{
    CDB_ATOM_KIND_LUT = 0,
    CDB_ATOM_KIND_FF = 1,
    CDB_ATOM_KIND_LATCH = 2,
    CDB_ATOM_KIND_INPUT = 3,
    CDB_ATOM_KIND_OUTPUT = 4,
    CDB_ATOM_KIND_RAM = 5,
    CDB_ATOM_KIND_DSP = 6,
};

// Host port-type numbers.
enum DB_INPUT_PORT_TYPE
{
    DB_IPORT_DATAIN = 2,  // LUT and DSP data inputs
    DB_IPORT_CLK = 7,
    DB_IPORT_D = 10,     // register data input
    DB_IPORT_WE = 20,    // RAM write enables
    DB_IPORT_ADDR = 30,  // RAM address bits
    DB_IPORT_DATA = 31,  // RAM data bits
    DB_IPORT_PADIN = 41, // output pad
};

enum DB_OUTPUT_PORT_TYPE
{
    DB_OPORT_COMBOUT = 0,
    DB_OPORT_REG_OUT = 10,
};

// Power-up values of registers.
enum CDB_POWER_UP
{
    CDB_POWER_UP_LOW = 0,
    CDB_POWER_UP_HIGH = 1,
    CDB_POWER_UP_DONT_CARE = 2,
    CDB_POWER_UP_UNKNOWN = 3,
};

class CDB_ATOM_ITERM
{
public:
    CDB_ATOM_ITERM(CDB_ATOM_NODE* atom, int port_type, int index, std::string name)
        : m_atom(atom), m_port_type(port_type), m_index(index), m_name(std::move(name))
    {
    }
    CDB_ATOM_NODE* get_my_node() const { return m_atom; }
    int get_port_type() const { return m_port_type; }
    int get_index() const { return m_index; }
    const std::string& get_port_name() const { return m_name; }
    // The driving output term (mode: 0 partition-local, 1 flattened; one
    // partition here, so both agree).
    CDB_ATOM_OTERM* get_source(int mode = 0) const
    {
        (void)mode;
        return m_source;
    }
    bool is_connected() const { return m_source != nullptr; }

private:
    friend class CDB_ATOM_NETLIST;
    CDB_ATOM_NODE* m_atom;
    int m_port_type;
    int m_index;
    std::string m_name;
    CDB_ATOM_OTERM* m_source = nullptr;
};

class CDB_ATOM_OTERM
{
public:
    CDB_ATOM_OTERM(CDB_ATOM_NODE* atom, int port_type, int index, std::string name)
        : m_atom(atom), m_port_type(port_type), m_index(index), m_name(std::move(name))
    {
    }
    CDB_ATOM_NODE* get_my_node() const { return m_atom; }
    int get_port_type() const { return m_port_type; }
    int get_index() const { return m_index; }
    // The port's name on the atom ("q", "out[3]", ...).
    const std::string& get_prim_port_name() const { return m_name; }
    // The signal the term drives.
    const std::string& get_net_name() const { return m_net_name; }
    void set_net_name(std::string name) { m_net_name = std::move(name); }
    bool is_registered() const { return m_port_type == DB_OPORT_REG_OUT; }
    // Sinks in connection order.
    const std::vector<CDB_ATOM_ITERM*>& fanout(int mode = 1) const
    {
        (void)mode;
        return m_fanout;
    }
    bool has_fanout(int mode = 1) const { return !fanout(mode).empty(); }
    bool has_fanout_exactly(size_t n, int mode = 1) const { return fanout(mode).size() == n; }

private:
    friend class CDB_ATOM_NETLIST;
    CDB_ATOM_NODE* m_atom;
    int m_port_type;
    int m_index;
    std::string m_name;
    std::string m_net_name;
    std::vector<CDB_ATOM_ITERM*> m_fanout;
};

// An atom of the host netlist, known to the engine by its numeric id.
class CDB_ATOM_NODE
{
public:
    explicit CDB_ATOM_NODE(int id) : m_id(id) {}
    CDB_ATOM_NODE(int id, CDB_ATOM_KIND kind, std::string name)
        : m_id(id), m_kind(kind), m_name(std::move(name))
    {
    }
    CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;

    int get_id() const { return m_id; }
    CDB_ATOM_KIND get_kind() const { return m_kind; }
    const std::string& get_string_hpath() const { return m_name; }

    bool is_ff() const { return m_kind == CDB_ATOM_KIND_FF; }
    bool is_latch() const { return m_kind == CDB_ATOM_KIND_LATCH; }
    bool is_lcell_comb() const { return m_kind == CDB_ATOM_KIND_LUT; }
    bool is_ram() const { return m_kind == CDB_ATOM_KIND_RAM; }
    bool is_lutram() const { return false; }
    bool is_mac() const { return m_kind == CDB_ATOM_KIND_DSP; }
    bool is_io_ibuf() const { return m_kind == CDB_ATOM_KIND_INPUT; }
    bool is_io_obuf() const { return m_kind == CDB_ATOM_KIND_OUTPUT; }
    bool is_port() const { return is_io_ibuf() || is_io_obuf(); }
    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool on) { m_modifiable = on; }

    // Placement: the location gid, -1 when unplaced.
    int get_location_index() const { return m_location; }
    void set_location_index(int gid) { m_location = gid; }

    int powers_up() const { return m_power_up; }
    void set_powers_up(int value) { m_power_up = value; }
    // Registers clocked on the falling edge; latches transparent while low.
    bool is_clock_inverted() const { return m_clock_inverted; }
    void set_clock_inverted(bool on) { m_clock_inverted = on; }
    // The LUT function as cover rows ("01 1": inputs, then output bit).
    const std::vector<std::string>& get_cover() const { return m_cover; }
    void set_cover(std::vector<std::string> rows) { m_cover = std::move(rows); }

    const std::vector<std::unique_ptr<CDB_ATOM_ITERM>>& iterms() const { return m_iterms; }
    const std::vector<std::unique_ptr<CDB_ATOM_OTERM>>& oterms() const { return m_oterms; }
    CDB_ATOM_ITERM* get_input_term_by_type(int port_type, int index = 0) const;
    CDB_ATOM_OTERM* get_output_term_by_type(int port_type, int index = 0) const;

private:
    friend class CDB_ATOM_NETLIST;
    int m_id;
    CDB_ATOM_KIND m_kind = CDB_ATOM_KIND_LUT;
    std::string m_name;
    int m_location = -1;
    int m_power_up = CDB_POWER_UP_UNKNOWN;
    bool m_clock_inverted = false;
    bool m_modifiable = true;
    std::vector<std::string> m_cover;
    std::vector<std::unique_ptr<CDB_ATOM_ITERM>> m_iterms;
    std::vector<std::unique_ptr<CDB_ATOM_OTERM>> m_oterms;
};

// The routing of one net: a tree of routing elements from the driver; each
// routed sink names the tree node it leaves from.
struct CDB_RE_ROUTE_TREE
{
    struct NODE
    {
        unsigned int gid;
        int parent;  // -1 at the root
    };
    std::vector<NODE> nodes;  // a parent precedes its children
    std::map<const CDB_ATOM_ITERM*, int> sink_leaf;
};

// Routed nets, by driving output term.
class CDB_RE_ROUTING
{
public:
    CDB_RE_ROUTE_TREE& tree(const CDB_ATOM_OTERM* driver) { return m_trees[driver]; }
    const CDB_RE_ROUTE_TREE* find_tree(const CDB_ATOM_OTERM* driver) const
    {
        auto it = m_trees.find(driver);
        return it == m_trees.end() ? nullptr : &it->second;
    }
    size_t num_trees() const { return m_trees.size(); }
    void erase(const CDB_ATOM_OTERM* driver) { m_trees.erase(driver); }

private:
    std::map<const CDB_ATOM_OTERM*, CDB_RE_ROUTE_TREE> m_trees;
};

class CDB_ATOM_NETLIST
{
public:
    CDB_ATOM_NETLIST() = default;
    CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
    CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;

    // A new atom; ids are dense, in creation order.
    CDB_ATOM_NODE* create_atom(CDB_ATOM_KIND kind, const std::string& name);
    CDB_ATOM_ITERM* add_iterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name);
    CDB_ATOM_OTERM* add_oterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name);
    // Connects the sink to the driver (an input has at most one driver).
    void connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink);

    int num_atoms() const { return static_cast<int>(m_atoms.size()); }
    // The atom count of a traversal (1: flattened; one partition here, so
    // every traversal counts the same atoms).
    size_t size(int traversal = 1) const
    {
        (void)traversal;
        return m_atoms.size();
    }
    CDB_ATOM_NODE* get_atom(int id) const;
    // Every atom in id order (one partition, no black-box children).
    std::vector<CDB_ATOM_NODE*> nodes(int traversal = 1) const;
    bool is_modifiable() const { return true; }

    CDB_RE_ROUTING& get_routing() { return m_routing; }
    const CDB_RE_ROUTING& get_routing() const { return m_routing; }

private:
    std::vector<std::unique_ptr<CDB_ATOM_NODE>> m_atoms;
    CDB_RE_ROUTING m_routing;
};

int cdb_get_max_atom_id_from_atom_netlist(const CDB_ATOM_NETLIST* netlist, int traversal = 1);
