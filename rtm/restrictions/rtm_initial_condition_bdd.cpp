// The backward power-up search over decision diagrams.
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_initial_condition.h"

#include "host/msg/msg.h"

using CFG = RTM_CFG;

// The variable count and size settings bound what this manager can build. get_var_bdd_for_oterm
// tests the same variable setting before it asks for a new variable, so the two must keep using
// one setting.
RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::RTM_INIT_COND_BDD_VISITOR()
    : m_mgr(std::make_unique<BDD_KBDD_MGR>(static_cast<int>(CFG::RTM_BDD_VAR_DEFAULT.m_value),
                                           static_cast<int>(CFG::RTM_BDD_SIZE_DEFAULT.m_value), 1000, false, false))
{
    m_assignment.resize_hash(ktl_hash_lite_get_next_prime(60));
    m_var_map.resize_hash(ktl_hash_lite_get_next_prime(60));
}

RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::~RTM_INIT_COND_BDD_VISITOR()
{
    // The variables' diagrams go before their manager.
    m_var_map.clear();
    m_mgr.reset();
}

BDD_KBDD RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::get_true() { return m_mgr->true_bdd(); }
BDD_KBDD RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::get_false() { return m_mgr->false_bdd(); }
// Reduced diagrams are canonical within one manager, so comparing with the constant is a full
// tautology test, not merely a check of form.
bool RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::is_true(const BDD_KBDD& value) { return value == m_mgr->true_bdd(); }
bool RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::is_false(const BDD_KBDD& value) { return value == m_mgr->false_bdd(); }

// Gives each oterm one variable, numbered in order of first request, and returns the same variable
// on later requests. False means that the variables are used up, and out is then left as it was.
bool RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::get_var_bdd_for_oterm(CDB_ATOM_OTERM* oterm, BDD_KBDD& out)
{
    auto it = m_var_map.find(oterm);
    if (it != m_var_map.end()) {
        out = it->second;
        return true;
    }
    if (m_next_var >= CFG::RTM_BDD_VAR_DEFAULT.m_value) return false;
    out = m_mgr->ithvar(m_next_var);
    ++m_next_var;
    m_var_map.insert(oterm, out);
    return true;
}

// Duplicates in the list are skipped. When the variables run out, the entries added so far stay in
// support, so a caller must not use the map after a false result.
bool RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::build_oterm_support_map(const std::vector<CDB_ATOM_OTERM*>& oterms,
                                                                  VALUE_MAP& support)
{
    for (CDB_ATOM_OTERM* oterm : oterms) {
        if (support.find(oterm) != support.end()) continue;
        BDD_KBDD var;
        if (!get_var_bdd_for_oterm(oterm, var)) return false;
        support.emplace(oterm, std::move(var));
    }
    return true;
}

// Narrows product to the assignments that give every output its required value. It only ANDs into
// product, so the caller must set the starting diagram, and an output without a required value is
// an internal error.
void RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::build_product_bdd_from_map(BDD_KBDD& product, const VALUE_MAP& outputs,
                                                                     const RTM_POWER_UP_OTERM_MAP& required)
{
    for (const auto& entry : outputs) {
        RTM_ASSERT(entry.first != 0);
        auto powerup_map_it = required.find(entry.first);
        if (!(powerup_map_it != required.end()))
            MSG_INTERNAL_ERROR::report("powerup_map_it!=powerup_map.end()", "RTM", __FILE__, __LINE__);
        // An output that must be 1 contributes its function, and one that must be 0 contributes
        // the complement. With a=1 and b=0 required, product becomes product & f_a & !f_b.
        product &= powerup_map_it->second ? entry.second : !entry.second;
    }
}

// Collects one path to the true constant, trying 0 before 1 at each variable. For !x0 & x1, with
// x0 on top, the path is (x0, 0), (x1, 1).
bool RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::dfs_bdd_sat(const BDD_KBDD& f, std::vector<std::pair<int, bool>>& path)
{
    if (is_false(f)) return false;
    if (is_true(f)) return true;
    const int x = f.variable();
    path.emplace_back(x, false);
    if (dfs_bdd_sat(f.low_child(), path)) return true;
    // In a reduced diagram only the false constant has no way to true, so a low child that failed
    // added nothing to the path, and the last entry is still this node's.
    path.back().second = true;
    return dfs_bdd_sat(f.high_child(), path);
}

bool RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::extract_sat_assignment(const BDD_KBDD& product, const VALUE_MAP& support,
                                                                 RTM_POWER_UP_OTERM_MAP& out)
{
    std::vector<std::pair<int, bool>> path;
    if (!dfs_bdd_sat(product, path)) {
        if (CFG::RTM_RESOLUTION_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg("Initial condition failed: no satisfying assignment!");
        return false;
    }
    m_assignment.clear(true);
    while (!path.empty()) {
        m_assignment[path.back().first] = path.back().second;
        path.pop_back();
    }
    for (const auto& entry : support) {
        RTM_ASSERT(entry.first != 0);
        auto it = m_assignment.find(entry.second.variable());
        // A variable that is not on the path does not affect the product, so it is set to false.
        // Each support diagram must be a bare variable, because variable() is used here as its
        // identity.
        out[entry.first] = it != m_assignment.end() && it->second;
    }
    return true;
}

// Substitutes g for the variable at the top of v, so v should be a single-variable diagram such as
// get_var_bdd_for_oterm returns.
BDD_KBDD RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>::compose(const BDD_KBDD& f, const BDD_KBDD& g, const BDD_KBDD& v)
{
    return f.Compose(g, v.variable());
}
