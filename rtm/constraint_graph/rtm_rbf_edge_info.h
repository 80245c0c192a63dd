// Side information of constraint edges, kept outside the 40-byte edge record
// under the edge id: which side of a slot an exception edge pins, and that an
// edge comes from the synchronizer pass.
//
// The run state owns one manager and hands it to the constraint graph. No
// lock: it is written only on the calling thread (batched edges carry their
// information in the queued record until the batch ends).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ktl_hash_lite_sys.h"

// The exception side: 0 the minimum side (the slot's source-to-destination
// edge), 1 the capacity side (the reverse edge). 2 means "none" in queued
// records and is never stored.
struct RBF_EDGE_INFO_EXCEPTION
{
    static constexpr uint32_t MIN_SIDE = 0;
    static constexpr uint32_t CAPACITY_SIDE = 1;
    static constexpr uint32_t NONE = 2;

    RBF_EDGE_INFO_EXCEPTION() = default;
    explicit RBF_EDGE_INFO_EXCEPTION(uint32_t edge_type) : m_edge_type(edge_type) {}

    // "exception basic" for 0, "exception arch" for 1; anything else is the
    // internal error "unsupported exception edge type".
    std::string get_string() const;

    uint32_t m_edge_type = MIN_SIDE;
};

// Marks an edge of the synchronizer pass; carries nothing else.
struct RBF_EDGE_INFO_SYNCHRONIZER
{};

struct RBF_EDGE_INFO
{
    struct DUMMY
    {};
    using CONTENT = std::variant<DUMMY, RBF_EDGE_INFO_EXCEPTION, RBF_EDGE_INFO_SYNCHRONIZER>;

    bool is_dummy() const { return std::holds_alternative<DUMMY>(m_content); }
    bool is_exception() const { return std::holds_alternative<RBF_EDGE_INFO_EXCEPTION>(m_content); }
    bool is_synchronizer() const { return std::holds_alternative<RBF_EDGE_INFO_SYNCHRONIZER>(m_content); }
    // The exception record; "is_exception()" when the entry holds another.
    const RBF_EDGE_INFO_EXCEPTION& get_exception() const;
    // The text the edge dump appends: the exception text, else empty.
    std::string get_string() const;

    CONTENT m_content;
};

class RBF_EDGE_INFO_MGR
{
public:
    using MAP = KTL_HASH_LITE<int, RBF_EDGE_INFO>;

    // The entry of an edge id, created empty (DUMMY) when absent.
    RBF_EDGE_INFO& operator[](int edge_id) { return m_map[edge_id]; }
    // The entry of an edge id, or null.
    const RBF_EDGE_INFO* find(int edge_id) const;
    bool exists(int edge_id) const { return m_map.exists(edge_id); }
    bool empty() const { return m_map.size() == 0; }
    unsigned int size() const { return m_map.size(); }

    // Replace the entry of edge_id.
    void set_exception(int edge_id, const RBF_EDGE_INFO_EXCEPTION& info) { m_map[edge_id].m_content = info; }
    void set_synchronizer(int edge_id) { m_map[edge_id].m_content = RBF_EDGE_INFO_SYNCHRONIZER(); }

    const MAP& map() const { return m_map; }

private:
    MAP m_map;
};
