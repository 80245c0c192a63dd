/*
 * Wraps the BuDDy package, whose kernel is global to the process, in a manager and counted
 * handles. One manager may be live at a time; the kernel outlives it and serves the next one,
 * unless an error marked it dirty and forces a restart. A non-empty handle holds a kernel
 * reference, and the operators check that their operands belong to the live manager. Package
 * errors reach l_error_hook, which marks the kernel and reports.
 */
#include "host/bdd/bdd_kbdd.h"

#include <bdd.h>
// The adapter calls the package's C interface: undo the header's C++
// renames. The constants are the kernel's nodes 0 and 1.
#undef bdd_init
#undef bdd_ithvar

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "host/msg/msg.h"

#define BDD_CHECK(expr) MSG_CHECK_IN(expr, "BDD", __FILE__)

namespace {

// Kernel state, guarded by s_mutex where managers come and go; diagram
// operations run on the thread that owns the live manager.
std::mutex s_mutex;
bool s_started = false;
// An operation was cut short by an error: restart before the next manager.
bool s_dirty = false;
BDD_KBDD_MGR* s_live = nullptr;

void l_error_hook(int code)
{
    // The mark is set before reporting, so it stands even if report does not return here.
    s_dirty = true;
    MSG_INTERNAL_ERROR::report_varg("BDD", __FILE__, __LINE__, "BDD error: %s", bdd_errstring(code));
}

void l_silent_gbc(int, bddGbcStat*) {}

void l_start_kernel(int node_size, int cache_size)
{
    // This first installation covers errors raised by bdd_init itself.
    bdd_error_hook(l_error_hook);
    if (bdd_init(node_size, cache_size) != 0) {
        s_started = false;
        MSG_INTERNAL_ERROR::report("bdd_init", "BDD", __FILE__, __LINE__);
    }
    // The kernel's start installs its default hooks (print and exit):
    // replace them.
    bdd_error_hook(l_error_hook);
    bdd_gbc_hook(l_silent_gbc);
    bdd_disable_reorder();
    s_started = true;
    s_dirty = false;
}

}  // namespace

BDD_KBDD_MGR::BDD_KBDD_MGR(int num_vars, int node_size, int cache_size, bool reorder, bool stats) : m_num_vars(num_vars)
{
    BDD_CHECK(num_vars > 0 && node_size > 0 && cache_size > 0);
    BDD_CHECK(!reorder && !stats);
    std::lock_guard<std::mutex> lock(s_mutex);
    BDD_CHECK(s_live == nullptr);
    if (s_started && s_dirty) {
        bdd_done();
        s_started = false;
    }
    if (!s_started) l_start_kernel(node_size, cache_size);
    // The kernel's variable count can only grow, and a reused kernel keeps it: after 8 variables,
    // a request for 5 changes nothing and one for 12 raises it to 12. The two size arguments
    // matter just when the kernel is started.
    if (bdd_varnum() < num_vars) {
        const int rc = bdd_setvarnum(num_vars);
        BDD_CHECK(rc == 0);
    }
    // Set last, so that a check that throws above leaves no pointer to a half-built manager.
    s_live = this;
}

BDD_KBDD_MGR::~BDD_KBDD_MGR() noexcept(false)
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_live == this) s_live = nullptr;
    }
    // While an exception is unwinding the report is skipped, because a second one leaving this
    // destructor would end the program.
    if (m_live != 0 && std::uncaught_exceptions() == 0)
        MSG_INTERNAL_ERROR::report("no diagram outlives its manager", "BDD", __FILE__, __LINE__);
}

BDD_KBDD BDD_KBDD_MGR::ithvar(int i)
{
    BDD_CHECK(s_live == this);
    return BDD_KBDD(this, bdd_ithvar(i));
}

BDD_KBDD BDD_KBDD_MGR::true_bdd()
{
    BDD_CHECK(s_live == this);
    return BDD_KBDD(this, 1);
}

BDD_KBDD BDD_KBDD_MGR::false_bdd()
{
    BDD_CHECK(s_live == this);
    return BDD_KBDD(this, 0);
}

int BDD_KBDD_MGR::kernel_node_count() { return s_started ? bdd_getnodenum() : 0; }

BDD_KBDD::BDD_KBDD(BDD_KBDD_MGR* mgr, int node) : m_mgr(mgr), m_node(mgr != nullptr ? node : 0)
{
    if (m_mgr == nullptr) return;
    BDD_CHECK(s_live == m_mgr);
    // The kernel may reclaim an unreferenced node during a later operation, so a fresh result must
    // get its reference before the next one runs.
    bdd_addref(m_node);
    ++m_mgr->m_live;
}

BDD_KBDD::BDD_KBDD(const BDD_KBDD& other) : m_mgr(other.m_mgr), m_node(other.m_node)
{
    if (m_mgr == nullptr) return;
    bdd_addref(m_node);
    ++m_mgr->m_live;
}

BDD_KBDD::BDD_KBDD(BDD_KBDD&& other) noexcept : m_mgr(other.m_mgr), m_node(other.m_node)
{
    // The kernel reference and the manager's count pass on unchanged; clearing the source keeps
    // its destructor from releasing them.
    other.m_mgr = nullptr;
    other.m_node = 0;
}

BDD_KBDD& BDD_KBDD::operator=(const BDD_KBDD& other)
{
    if (this != &other) {
        BDD_KBDD copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BDD_KBDD& BDD_KBDD::operator=(BDD_KBDD&& other) noexcept
{
    if (this != &other) {
        this->~BDD_KBDD();
        m_mgr = other.m_mgr;
        m_node = other.m_node;
        other.m_mgr = nullptr;
        other.m_node = 0;
    }
    return *this;
}

BDD_KBDD::~BDD_KBDD()
{
    if (m_mgr == nullptr) return;
    // After an error the kernel's references are void: it restarts anyway.
    if (!s_dirty) bdd_delref(m_node);
    --m_mgr->m_live;
    m_mgr = nullptr;
}

void BDD_KBDD::check_usable() const
{
    // Empty and moved-from handles fail here, as do handles whose manager is not the live one.
    if (m_mgr == nullptr || s_live != m_mgr)
        MSG_INTERNAL_ERROR::report("BDD error: illegal handle", "BDD", __FILE__, __LINE__);
}

BDD_KBDD operator&(const BDD_KBDD& a, const BDD_KBDD& b)
{
    a.check_usable();
    b.check_usable();
    // Both operands matched the one live manager, so a's manager is also b's.
    return BDD_KBDD(a.m_mgr, bdd_and(a.m_node, b.m_node));
}

BDD_KBDD operator|(const BDD_KBDD& a, const BDD_KBDD& b)
{
    a.check_usable();
    b.check_usable();
    return BDD_KBDD(a.m_mgr, bdd_or(a.m_node, b.m_node));
}

BDD_KBDD operator^(const BDD_KBDD& a, const BDD_KBDD& b)
{
    a.check_usable();
    b.check_usable();
    return BDD_KBDD(a.m_mgr, bdd_xor(a.m_node, b.m_node));
}

BDD_KBDD operator!(const BDD_KBDD& a)
{
    a.check_usable();
    return BDD_KBDD(a.m_mgr, bdd_not(a.m_node));
}

int BDD_KBDD::variable() const
{
    check_usable();
    // The package treats a constant node as an error here and in the two child queries, so callers
    // must rule out constants first.
    return bdd_var(m_node);
}

BDD_KBDD BDD_KBDD::low_child() const
{
    check_usable();
    return BDD_KBDD(m_mgr, bdd_low(m_node));
}

BDD_KBDD BDD_KBDD::high_child() const
{
    check_usable();
    return BDD_KBDD(m_mgr, bdd_high(m_node));
}

BDD_KBDD BDD_KBDD::Compose(const BDD_KBDD& g, int var) const
{
    check_usable();
    g.check_usable();
    // Puts g in place of variable var: x1 & x2 composed with x3 for variable 2 gives x1 & x3.
    return BDD_KBDD(m_mgr, bdd_compose(m_node, g.m_node, var));
}

std::string BDD_KBDD::print_truth_assignment() const
{
    check_usable();
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    BDD_CHECK(f != nullptr);
    bdd_fprintset(f, m_node);
    std::fclose(f);
    // Buffer and size are final once the stream is closed. The text is copied out before the
    // buffer, which the caller of open_memstream must free, is released.
    std::string text(buffer != nullptr ? buffer : "", size);
    std::free(buffer);
    return text;
}
