// Union-find (disjoint-set forest) over unsigned ids, dense (0 to n-1) or an
// arbitrary sparse list; union by rank and full path compression. A value
// type: copies carry the whole forest.
//
// No locking, and find() writes the nodes on its path: one structure must
// not be used by two threads at once, not even for lookups only.
#pragma once

#include <map>
#include <vector>

class DISJOINT_SETS
{
public:
    struct NODE
    {
        unsigned parent;  // a root is its own parent
        unsigned rank;    // meaningful at roots only
        unsigned size;    // maintained at roots only
    };

    explicit DISJOINT_SETS(unsigned n);
    explicit DISJOINT_SETS(const std::vector<unsigned>& ids);

    // Makes each id 0 to n-1 (or each listed id) a singleton again, creating
    // it when missing. Other ids are left exactly as they are, also those
    // whose parent is a reset id.
    void reset(unsigned n);
    void reset(const std::vector<unsigned>& ids);

    // Whether the structure holds id.
    bool contains(unsigned id) const { return m_nodes.count(id) != 0; }
    // Root of the set holding id; std::out_of_range for an unknown id.
    unsigned find(unsigned id) const;
    // Merges the sets of a and b and returns the merged root; on equal
    // ranks the root of a wins.
    unsigned make_union(unsigned a, unsigned b);
    // Number of ids the structure holds.
    unsigned size() const { return static_cast<unsigned>(m_nodes.size()); }

    // Debug log: "ID --> ROOT" for every id of a set with more than one
    // member, in ascending id order.
    void dump() const;
    // Debug log: "dump_hist:" and then the number of sets per decade of set
    // size, from 1-9 up to the largest decade used.
    void dump_hist() const;

private:
    void make_singleton(unsigned id) { m_nodes[id] = NODE{id, 0, 1}; }

    // Mutable: lookups compress paths.
    mutable std::map<unsigned, NODE> m_nodes;
};
