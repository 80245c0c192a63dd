// Host decision-diagram package: reduced ordered binary decision diagrams
// over one process-wide kernel (BuDDy).
//
// The kernel starts with the first manager and lives as long as the process.
// A manager is a scope on it: at most one is alive at a time (a second one is
// an internal error), and every diagram handle made from it must be gone
// before it is destroyed. Variable order is index order (no reordering).
// Kernel errors (unknown variable, out of memory, illegal handle) raise the
// host internal error "BDD error: <text>"; the kernel is then restarted the
// next time a manager is made.
#pragma once

#include <string>

class BDD_KBDD;

class BDD_KBDD_MGR
{
public:
    // `num_vars` variables (the kernel's count only grows), `node_size`
    // initial nodes and `cache_size` cache entries for the kernel's start;
    // the two flags (dynamic reordering, statistics) must be false.
    BDD_KBDD_MGR(int num_vars, int node_size, int cache_size, bool reorder, bool stats);
    BDD_KBDD_MGR(const BDD_KBDD_MGR&) = delete;
    BDD_KBDD_MGR& operator=(const BDD_KBDD_MGR&) = delete;
    // Internal error "no diagram outlives its manager" while handles remain
    // (unless an exception is already unwinding).
    ~BDD_KBDD_MGR() noexcept(false);

    BDD_KBDD ithvar(int i);
    BDD_KBDD true_bdd();
    BDD_KBDD false_bdd();

    int num_vars() const { return m_num_vars; }
    // Handles of this manager still alive.
    long live_handles() const { return m_live; }
    // Nodes in use in the kernel (0 before it starts).
    static int kernel_node_count();

private:
    friend class BDD_KBDD;
    int m_num_vars;
    long m_live = 0;
};

// A diagram handle: a node reference of its manager's kernel. The empty
// handle (null manager) is no diagram; using it in an operation is an
// internal error.
class BDD_KBDD
{
public:
    BDD_KBDD() = default;
    // (null, any value): the empty handle; (manager, node): a reference to
    // the node.
    BDD_KBDD(BDD_KBDD_MGR* mgr, int node);
    BDD_KBDD(const BDD_KBDD& other);
    BDD_KBDD(BDD_KBDD&& other) noexcept;
    BDD_KBDD& operator=(const BDD_KBDD& other);
    BDD_KBDD& operator=(BDD_KBDD&& other) noexcept;
    ~BDD_KBDD();

    bool is_empty() const { return m_mgr == nullptr; }
    // The kernel node (0 for the empty handle).
    int get_node() const { return m_node; }
    BDD_KBDD_MGR* get_mgr() const { return m_mgr; }

    friend BDD_KBDD operator&(const BDD_KBDD& a, const BDD_KBDD& b);
    friend BDD_KBDD operator|(const BDD_KBDD& a, const BDD_KBDD& b);
    friend BDD_KBDD operator^(const BDD_KBDD& a, const BDD_KBDD& b);
    friend BDD_KBDD operator!(const BDD_KBDD& a);
    BDD_KBDD& operator&=(const BDD_KBDD& b) { return *this = *this & b; }
    BDD_KBDD& operator|=(const BDD_KBDD& b) { return *this = *this | b; }
    // Function equality (diagrams are canonical); two empty handles are
    // equal.
    friend bool operator==(const BDD_KBDD& a, const BDD_KBDD& b) { return a.m_mgr == b.m_mgr && a.m_node == b.m_node; }
    friend bool operator!=(const BDD_KBDD& a, const BDD_KBDD& b) { return !(a == b); }

    // Of a non-constant diagram: the top variable's index and the cofactors
    // with it Low and High.
    int variable() const;
    BDD_KBDD low_child() const;
    BDD_KBDD high_child() const;
    // This function with variable `var` replaced by `g`.
    BDD_KBDD Compose(const BDD_KBDD& g, int var) const;
    // The satisfying assignments as the kernel prints them
    // ("<0:1, 2:0>..."), for the debug log.
    std::string print_truth_assignment() const;

private:
    void check_usable() const;
    BDD_KBDD_MGR* m_mgr = nullptr;
    int m_node = 0;
};
