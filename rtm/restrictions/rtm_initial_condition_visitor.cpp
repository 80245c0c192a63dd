// The power-up evaluation visitor and its cell models.
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/restrictions/rtm_initial_condition.h"

#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_lutcell_util.h"
#include "host/dbs/dbs_translator.h"
#include "host/msg/msg.h"

using CFG = RTM_CFG;

namespace {

// Used only to put readable type and port names into messages, so no result depends on it.
const DBS_TRANSLATOR s_translator;

// LUT-cell inputs 0 to 8 (8: carry in).
const DB_INPUT_PORT_TYPE S_HT_PORT_TYPES[9] = {DB_IPORT_DATAIN, DB_IPORT_DATAB, DB_IPORT_DATAC,
                                               DB_IPORT_DATAD,  DB_IPORT_DATAE, DB_IPORT_DATAF,
                                               DB_IPORT_DATAG,  DB_IPORT_DATAH, DB_IPORT_CARRY_IN};

// The overloads for bool and for diagrams let the templated cell models use one formula for both
// value types.
bool l_and(bool a, bool b) { return a && b; }
bool l_or(bool a, bool b) { return a || b; }
bool l_not(bool a) { return !a; }
bool l_xor(bool a, bool b) { return a != b; }
BDD_KBDD l_and(const BDD_KBDD& a, const BDD_KBDD& b) { return a & b; }
BDD_KBDD l_or(const BDD_KBDD& a, const BDD_KBDD& b) { return a | b; }
BDD_KBDD l_not(const BDD_KBDD& a) { return !a; }
BDD_KBDD l_xor(const BDD_KBDD& a, const BDD_KBDD& b) { return a ^ b; }

// The kinds select the model in visit_oterm. L_LOW atoms have no model of their own: their outputs
// are taken as false.
enum L_KIND
{
    L_LUT,
    L_FF,
    L_LM,
    L_LOW,
    L_UNSUPPORTED,
};

// A type that no test names becomes L_UNSUPPORTED, so a new atom type makes the evaluation fail
// until it is given a kind here.
L_KIND l_kind(const CDB_ATOM_NODE* atom)
{
    const short type = static_cast<short>(atom->get_atom_type());
    if (type == CDB_ATOM_HARNET_LUTCELL_ENUM) return L_LUT;
    if ((type >= 46 && type <= 51) || (type >= 73 && type <= 78)) return L_FF;
    if (type == CDB_ATOM_HARNET_LOGIC_MODULE_ENUM) return L_LM;
    switch (type) {
        case 42:
        case 43:
        case 44:
        case 58:
        case 59:
        case 168:
        case 248:
            return L_LOW;
        default:
            return L_UNSUPPORTED;
    }
}

std::string l_atom_type_name(const CDB_ATOM_NODE* atom)
{
    return s_translator.get_debug_string_name(static_cast<CDB_ATOM_TYPE>(atom->get_atom_type()));
}

std::string l_usage_name(const CDB_ATOM_OTERM* oterm)
{
    return s_translator.get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(oterm->get_any_usage_as()));
}

// An input term of the type with index 0 that the atom implements.
bool l_has_input(const CDB_ATOM_NODE* node, int type)
{
    return node->implements(type) && node->get_input_term_by_type(type, 0) != nullptr;
}

}  // namespace

// --- Value operations -------------------------------------------------------------

template <>
bool RTM_INIT_COND_VISITOR<bool>::get_true()
{
    return true;
}
template <>
bool RTM_INIT_COND_VISITOR<bool>::get_false()
{
    return false;
}
template <>
bool RTM_INIT_COND_VISITOR<bool>::is_true(const bool& value)
{
    return value;
}
template <>
bool RTM_INIT_COND_VISITOR<bool>::is_false(const bool& value)
{
    return !value;
}
// A diagram constant belongs to a manager, and this class has none to ask.
// RTM_INIT_COND_BDD_VISITOR defines the same four operations with its own manager, so reaching
// these versions is an internal error.
template <>
BDD_KBDD RTM_INIT_COND_VISITOR<BDD_KBDD>::get_true()
{
    MSG_INTERNAL_ERROR::report("Shouldn't call this method!", "RTM", __FILE__, __LINE__);
}
template <>
BDD_KBDD RTM_INIT_COND_VISITOR<BDD_KBDD>::get_false()
{
    MSG_INTERNAL_ERROR::report("Shouldn't call this method!", "RTM", __FILE__, __LINE__);
}
template <>
bool RTM_INIT_COND_VISITOR<BDD_KBDD>::is_true(const BDD_KBDD&)
{
    MSG_INTERNAL_ERROR::report("Shouldn't call this method!", "RTM", __FILE__, __LINE__);
}
template <>
bool RTM_INIT_COND_VISITOR<BDD_KBDD>::is_false(const BDD_KBDD&)
{
    MSG_INTERNAL_ERROR::report("Shouldn't call this method!", "RTM", __FILE__, __LINE__);
}

// --- Traversal ---------------------------------------------------------------------

template <class V>
RTM_INIT_COND_VISITOR<V>::RTM_INIT_COND_VISITOR()
{
    m_visiting.resize_set(ktl_hash_lite_get_next_prime(60));
}

template <class V>
bool RTM_INIT_COND_VISITOR<V>::debug_on() const
{
    return m_debug && MSG_D::debug_messages_enabled("RTM", 2);
}

// Evaluates each listed oterm from the known values and is all or nothing: if one fails, result is
// emptied, including entries it held before the call.
template <class V>
bool RTM_INIT_COND_VISITOR<V>::dfs_visit_output_oterms(const std::vector<RTM_OTERM_VISIT_INFO>& visit_list,
                                                       const VALUE_MAP& known, VALUE_MAP& result)
{
    if (!unsupported_type_sanity_check(visit_list, known)) return false;
    // A working copy keeps the caller's known values unchanged while later list entries still
    // reuse what earlier ones worked out.
    VALUE_MAP cache = known;
    for (const RTM_OTERM_VISIT_INFO& entry : visit_list) {
        // Skips duplicates in the list as well as oterms that came in with a result.
        if (result.find(entry.m_oterm) != result.end()) continue;
        V value = get_false();
        // Both are reset for each entry, because the loop marks are not removed during a walk.
        // m_logic_count is not reset here, so its limit covers the list as a whole.
        m_visiting.clear(true);
        m_depth = 0;
        if (!visit_oterm(entry.m_oterm, cache, value, entry.m_skip_cache_once)) {
            result.clear();
            return false;
        }
        result[entry.m_oterm] = value;
    }
    return true;
}

// Returns the value of one oterm, taken from the cache or worked out from its atom's inputs. With
// skip_cache_once the cache, boundary and loop tests are bypassed for this oterm alone, since
// visit_iterm passes false further up. A register whose D logic reads its own output can thus be
// evaluated anew while that logic still sees the register's known value.
template <class V>
bool RTM_INIT_COND_VISITOR<V>::visit_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value, bool skip_cache_once)
{
    if (!skip_cache_once) {
        // The cache comes before the boundary test, so a known value of a register or memory wins
        // over the assumed false.
        auto it = cache.find(oterm);
        if (it != cache.end()) {
            value = it->second;
            return true;
        }
        // With the heuristic on, the walk stops at such an oterm and assumes false without looking
        // at the logic behind it.
        if (CFG::RTM_INITIAL_CONDITION_BOUNDARY_HEURISTIC.m_value && is_boundary_oterm(oterm)) {
            value = get_false();
            return true;
        }
        // Marks stay after an oterm is done, but by then its value is in the cache and the lookup
        // above has answered. Only an oterm still being worked out gets here marked, and that
        // means a loop.
        if (m_visiting.find(oterm) != m_visiting.end()) {
            RTM_DBG::msg("Hit a combinational loop at oterm %s", oterm->get_string_hpath().c_str());
            return false;
        }
        m_visiting.insert(oterm);
    } else if (debug_on()) {
        RTM_DBG::msg("\t\tSkip cache once on oterm %s", oterm->get_string_hpath().c_str());
    }

    ++m_depth;
    // The early returns leave m_depth raised. That does no harm, because a failure ends the whole
    // walk and dfs_visit_output_oterms sets it back to 0 for the next entry.
    if (m_depth > CFG::RTM_INITIAL_CONDITION_MAX_REC_DEPTH.m_value) {
        RTM_DBG::msg("Failed to compute initial conditions: recursion is too deep!");
        return false;
    }
    // Limits total work, where the depth test limits only the length of one chain. The count goes
    // up after this test, so with a limit of 10 an eleventh evaluation still starts and the next
    // visit fails.
    if (m_logic_count > CFG::RTM_INITIAL_CONDITION_MAX_LOGIC_COUNT.m_value) {
        RTM_DBG::msg("Failed to compute initial conditions: logic count is too high!");
        return false;
    }

    CDB_ATOM_NODE* atom = oterm->get_my_node();
    RTM_ASSERT(atom != 0);
    bool ok = true;
    switch (l_kind(atom)) {
        case L_LUT:
            ok = visit_harnet_lutcell_oterm(oterm, cache, value);
            // Not stored for a skipped start oterm, since the new value would replace the known
            // one that other logic must read.
            if (ok && !skip_cache_once) cache[oterm] = value;
            break;
        case L_LOW:
            value = get_false();
            if (!skip_cache_once) cache[oterm] = value;
            break;
        case L_FF:
            // Only a start oterm may be evaluated through its register. A register met further up
            // must already be known or be cut off by the boundary heuristic.
            RTM_ASSERT(skip_cache_once);
            ok = visit_ff_oterm(oterm, cache, value);
            break;
        case L_LM:
            // This model writes the cache itself, for each connected output of the module, so
            // nothing is stored here.
            ok = visit_harnet_logic_module_oterm(oterm, cache, value);
            break;
        case L_UNSUPPORTED:
            ie_if_not_in_robust_mode(atom);
            return false;
    }
    --m_depth;
    return ok;
}

// Gives the value that the cell sees at an input, after any inversion there. An input that is not
// implemented, absent or unconnected reads as false and still counts as success.
template <class V>
bool RTM_INIT_COND_VISITOR<V>::visit_iterm(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type, VALUE_MAP& cache,
                                           V& value)
{
    value = get_false();
    if (!node->implements(port_type)) return true;
    const CDB_ATOM_ITERM* iterm = node->get_input_term_by_type(port_type, 0);
    if (iterm == nullptr || !iterm->is_connected()) return true;
    CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    if (source != nullptr) {
        const bool ok = visit_oterm(source, cache, value, false);
        // The inversion belongs to this input, not to the source. The cache keeps the plain source
        // value, so another input fed by the same oterm can apply its own polarity.
        if (iterm->is_inverted()) value = l_not(value);
        return ok;
    }
    // A connected input without a driver: a constant.
    if (!iterm->is_direct_connection() && !iterm->is_inverted()) value = get_true();
    return true;
}

template <class V>
bool RTM_INIT_COND_VISITOR<V>::is_boundary_oterm(const CDB_ATOM_OTERM* oterm) const
{
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    RTM_ASSERT(atom != 0);
    // These atoms hold state or are hard blocks, so the walk doesn't look through them to their
    // inputs.
    if (atom->is_ff() || CUT_DRIX_UTIL::is_a_mac(atom) || atom->is_ram() || atom->is_lutram()) return true;
    if (!atom->is_lutcell_comb()) return false;
    // A LUT cell that drives one of its own inputs acts as a latch. Treating it as a boundary
    // keeps it from being reported as a loop. Only direct feedback is found here; a loop through
    // two cells still ends at the m_visiting test.
    for (const auto& iterm : atom->iterms()) {
        if (iterm->get_source(CDB_TRAVERSE::FLATTEN) == oterm) {
            RTM_DBG::msg("\t\tWarning: Skip latch oterm %s", oterm->get_string_hpath().c_str());
            return true;
        }
    }
    return false;
}

// Outside robust mode this raises an internal error. In robust mode it returns, at most after a
// message, and the caller must then fail the evaluation itself.
template <class V>
void RTM_INIT_COND_VISITOR<V>::ie_if_not_in_robust_mode(const CDB_ATOM_NODE* atom) const
{
    if (!CFG::RTM_INITIAL_CONDITION_ROBUST_MODE.m_value)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Atom %s has unsupported node type %s",
                                        atom->get_string_hpath().c_str(), l_atom_type_name(atom).c_str());
    if (CFG::RTM_RESOLUTION_VERBOSE.m_value)
        RTM_DBG::msg("Initial condition failed: atom %s has unsupported node type %s", atom->get_string_hpath().c_str(),
                     l_atom_type_name(atom).c_str());
}

// Tests only the start oterms, before any work is done. Unsupported atoms deeper in the logic are
// found by visit_oterm on the way. Oterms with a known value are exempt, as they need no model.
template <class V>
bool RTM_INIT_COND_VISITOR<V>::unsupported_type_sanity_check(const std::vector<RTM_OTERM_VISIT_INFO>& visit_list,
                                                             const VALUE_MAP& known) const
{
    for (const RTM_OTERM_VISIT_INFO& entry : visit_list) {
        if (known.find(entry.m_oterm) != known.end()) continue;
        const CDB_ATOM_NODE* atom = entry.m_oterm->get_my_node();
        RTM_ASSERT(atom != 0);
        if (l_kind(atom) == L_UNSUPPORTED) {
            ie_if_not_in_robust_mode(atom);
            return false;
        }
    }
    return true;
}

// --- Cell models -------------------------------------------------------------------

template <class V>
bool RTM_INIT_COND_VISITOR<V>::visit_harnet_lutcell_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value)
{
    CDB_ATOM_NODE* node = oterm->get_my_node();
    RTM_ASSERT(node);
    const int usage = oterm->get_any_usage_as();
    // Carry outputs are left out of the count, so long carry chains weigh on the depth limit but
    // not on this one.
    if (usage == DB_OPORT_COMBOUT || usage == DB_OPORT_SUMOUT) ++m_logic_count;
    const bool dbg = debug_on();

    // Bit i is set when the cell has input i. A cell with inputs 0, 1 and 8 gets 1 + 2 + 256 =
    // 259.
    unsigned int connected = 0;
    for (int i = 0; i < 9; ++i)
        if (l_has_input(node, S_HT_PORT_TYPES[i])) connected |= 1u << i;
    if (dbg)
        RTM_DBG::msg("\t\tExtracting lutmask oterm %s of LUTCELL_COMB node %d/%s", l_usage_name(oterm).c_str(),
                     node->get_id(), node->get_string_hpath().c_str());

    // The truth table over the connected inputs' patterns.
    std::vector<bool> table(512, false);
    std::vector<int> in(9, 0);
    for (unsigned int p = 0; p < 512; ++p) {
        // A missing input counts as 0, so patterns that set it are dropped and their table entries
        // stay false. With only inputs 0 and 1 present, just patterns 0 to 3 are evaluated.
        if ((p & ~connected) != 0) continue;
        for (int i = 0; i < 9; ++i) in[static_cast<size_t>(i)] = static_cast<int>(p >> i & 1u);
        int bit = 0;
        switch (usage) {
            case DB_OPORT_SUMOUT:
                bit = RTM_INIT_COND_UTIL_HT::compute_sumout_of_lut(node, in);
                break;
            case DB_OPORT_CARRY_OUT:
                bit = RTM_INIT_COND_UTIL_HT::compute_carryout_of_lut(node, in);
                break;
            case DB_OPORT_COMBOUT:
                RTM_ASSERT(node->is_lutcell_comb());
                if (rtm_is_connected(node, DB_OPORT_COMBOUT))
                    bit = RTM_INIT_COND_UTIL_HT::is_in_extended_mode(node)
                              ? RTM_INIT_COND_UTIL_HT::compute_combout_of_lut_extended_mode(node, in)
                              : RTM_INIT_COND_UTIL_RZ::compute_combout_of_lut_normal_mode(node, in);
                else
                    bit = -1;
                break;
            default:
                MSG_INTERNAL_ERROR::report("Shouldn't get here", "RTM", __FILE__, __LINE__);
        }
        table[p] = bit != 0;
        if (dbg) RTM_DBG::msg("\t\tGetting LUTCELL_COMB node %d mask[%d] = %d", node->get_id(), p, bit);
    }

    // Sum of products over the set table bits.
    value = get_false();
    bool ok = true;
    for (unsigned int p = 0; p < 512 && ok; ++p) {
        if (!table[p]) continue;
        // Each set table entry gives one product of all the inputs. If only pattern 3 is set and
        // inputs 0 and 1 are present, the result is in0 & in1.
        V term = get_true();
        for (int i = 0; i < 9; ++i) {
            // For a missing input the pattern bit is 0, so the term is ANDed with the inverse of
            // false and stays as it is.
            V val = get_false();
            if ((connected >> i & 1u) != 0) {
                // Inputs are visited once for every pattern that needs them. That stays cheap
                // because the source's value usually comes from the cache after the first visit.
                ok = visit_iterm(node, S_HT_PORT_TYPES[i], cache, val);
                if (dbg) RTM_DBG::msg("\t\tGetting LUTCELL_COMB iterm %d, value = %s", i, hl(val));
            } else if (dbg) {
                RTM_DBG::msg("\t\tGetting LUTCELL_COMB iterm %d, value = Low (unimplemented)", i);
            }
            if (!ok) break;
            term = l_and(term, (p >> i & 1u) != 0 ? val : l_not(val));
            // A false term can't recover, so the remaining inputs are not visited for this
            // pattern. Logic that can't affect the result may therefore never be walked, and
            // neither its loops nor its unsupported atoms cause a failure.
            if (is_false(term)) break;
        }
        if (!ok) break;
        value = l_or(value, term);
        if (is_true(value)) break;
    }
    if (dbg)
        RTM_DBG::msg("Visiting oterm %s of LUTCELL_COMB node %d/%s result = %s", l_usage_name(oterm).c_str(),
                     node->get_id(), node->get_string_hpath().c_str(), hl(value));
    return ok;
}

// Works out the value the register would take from its data and control inputs. visit_oterm comes
// here only for a start oterm, so reading the register's own output through its logic finds the
// known value.
template <class V>
bool RTM_INIT_COND_VISITOR<V>::visit_ff_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value)
{
    if (oterm->get_any_usage_as() != DB_OPORT_REG_OUT)
        MSG_INTERNAL_ERROR::report("oterm->get_any_usage_as() == ::DB_REG_OUT", "RTM", __FILE__, __LINE__);
    CDB_ATOM_NODE* node = oterm->get_my_node();
    RTM_ASSERT(node);
    const bool dbg = debug_on();
    if (dbg) RTM_DBG::msg("\t\tVisiting FF node %d/%s", node->get_id(), node->get_string_hpath().c_str());
    V d = get_false(), a = get_false(), s = get_false(), c = get_false();
    bool ok = visit_iterm(node, DB_IPORT_D, cache, d);
    ok = ok && visit_iterm(node, DB_IPORT_ASDATA, cache, a);
    ok = ok && visit_iterm(node, DB_IPORT_SLOAD, cache, s);
    ok = ok && visit_iterm(node, DB_IPORT_SCLR, cache, c);
    // The enable starts as true because visit_iterm gives false for an unconnected input, which
    // would wrongly force the result to 0. The other controls are inactive when false, so that
    // default suits them.
    V e = get_true();
    const CDB_ATOM_ITERM* ena = node->get_input_term_by_type(DB_IPORT_ENA, 0);
    if (ok && ena != nullptr && ena->is_connected()) ok = visit_iterm(node, DB_IPORT_ENA, cache, e);
    if (!ok) return false;
    // s chooses a over d, after which c forces 0. With s=1, a=1, d=0, c=0 and e=1 the result is 1;
    // with c=1 it is 0.
    value = l_and(l_and(l_or(l_and(s, a), l_and(l_not(s), d)), l_not(c)), e);
    if (dbg)
        RTM_DBG::msg("Visiting FF node %d/%s result = %s", node->get_id(), node->get_string_hpath().c_str(), hl(value));
    return true;
}

template <class V>
bool RTM_INIT_COND_VISITOR<V>::visit_harnet_logic_module_oterm(CDB_ATOM_OTERM* oterm, VALUE_MAP& cache, V& value)
{
    CDB_ATOM_NODE* node = oterm->get_my_node();
    RTM_ASSERT(node);
    const bool dbg = debug_on();
    if (dbg)
        RTM_DBG::msg("\t\tVisiting LM atom %d/%s oterm %s", node->get_id(), node->get_string_hpath().c_str(),
                     l_usage_name(oterm).c_str());
    RTM_ASSERT(node->get_atom_type() == CDB_ATOM_HARNET_LOGIC_MODULE_ENUM);

    const unsigned long long mask = node->get_logic_module_lutmask();
    // The first two inputs may sit on the alternative ports and are shared by all four tables. The
    // last two differ between the halves.
    std::vector<DB_INPUT_PORT_TYPE> ports = {
        node->get_input_term_by_type(DB_IPORT_LM_IN0, 0) != nullptr ? DB_IPORT_LM_IN0 : DB_IPORT_LM_IN0_ALT,
        node->get_input_term_by_type(DB_IPORT_LM_IN1, 0) != nullptr ? DB_IPORT_LM_IN1 : DB_IPORT_LM_IN1_ALT,
        DB_IPORT_LM_A2, DB_IPORT_LM_A3};
    V p0 = get_false(), g0 = get_false(), p1 = get_false(), g1 = get_false();
    // The 64-bit mask holds four 16-bit tables, with p0 lowest, then g0, p1 and g1. Each shift
    // brings one of them down to bits 15 to 0.
    if (!visit_logic_module_4lut(node, mask, ports, cache, p0)) return false;
    if (!visit_logic_module_4lut(node, mask >> 16, ports, cache, g0)) return false;
    // p1 and g1 read the B inputs, so the ports must be switched after g0 is done and before p1 is
    // started.
    ports[2] = DB_IPORT_LM_B2;
    ports[3] = DB_IPORT_LM_B3;
    if (!visit_logic_module_4lut(node, mask >> 32, ports, cache, p1)) return false;
    if (!visit_logic_module_4lut(node, mask >> 48, ports, cache, g1)) return false;
    if (dbg)
        RTM_DBG::msg("\t\tValue of p0=%s g0=%s p1=%s g1=%s", is_true(p0) ? "H" : "L", is_true(g0) ? "H" : "L",
                     is_true(p1) ? "H" : "L", is_true(g1) ? "H" : "L");
    V s0 = get_false(), s1 = get_false(), cin = get_false();
    if (!visit_iterm(node, DB_IPORT_LM_S0, cache, s0)) return false;
    if (!visit_iterm(node, DB_IPORT_LM_S1, cache, s1)) return false;
    if (!visit_iterm(node, DB_IPORT_CARRY_IN, cache, cin)) return false;

    auto mux = [this](const V& sel, const V& hi, const V& lo) { return l_or(l_and(sel, hi), l_and(l_not(sel), lo)); };
    // Gives null for an output that is absent or not connected, so nothing is computed or cached
    // for it.
    auto loaded = [node](int type) {
        CDB_ATOM_OTERM* o = node->get_output_term_by_type(type, 0);
        return o != nullptr && cdb_is_connected(o, CDB_TRAVERSE::FLATTEN) ? o : nullptr;
    };
    // One visit fills in every connected output, so a later request for another output of this
    // module is answered from the cache.
    if (CDB_ATOM_OTERM* o = loaded(DB_OPORT_LM_COMBOUT0)) cache[o] = mux(s0, g0, p0);
    if (CDB_ATOM_OTERM* o = loaded(DB_OPORT_LM_COMBOUT1)) cache[o] = mux(s1, p1, g1);
    if (CDB_ATOM_OTERM* o = loaded(DB_OPORT_LM_MUXOUT)) cache[o] = mux(s1, mux(s0, g0, p0), mux(s0, g1, p1));
    if (CDB_ATOM_OTERM* o = loaded(DB_OPORT_LM_SUMOUT0)) cache[o] = l_xor(cin, p0);
    CDB_ATOM_OTERM* sum1 = loaded(DB_OPORT_LM_SUMOUT1);
    CDB_ATOM_OTERM* carry = loaded(DB_OPORT_CARRY_OUT);
    if (sum1 != nullptr || carry != nullptr) {
        // The carry from the lower half into the upper one: cin when p0 is true, else g0. With
        // p0=1, cin=1 and p1=1, c0 is 1, so the second sum is 1 ^ 1 = 0 and the carry out is c0 =
        // 1.
        const V c0 = mux(p0, cin, g0);
        if (sum1 != nullptr) cache[sum1] = l_xor(p1, c0);
        if (carry != nullptr) cache[carry] = mux(p1, c0, g1);
    }
    // The requested oterm must be one of the connected outputs handled above. Otherwise the entry
    // is missing, which is an internal error.
    auto iter = cache.find(oterm);
    if (!(iter != cache.end()))
        MSG_INTERNAL_ERROR::report("iter != known_oterms_to_vals.end()", "RTM", __FILE__, __LINE__);
    value = iter->second;
    if (dbg) RTM_DBG::msg("\t\tValue of LM=%s", is_true(value) ? "H" : "L");
    return true;
}

template <class V>
bool RTM_INIT_COND_VISITOR<V>::visit_logic_module_4lut(CDB_ATOM_NODE* node, unsigned long long mask,
                                                       const std::vector<DB_INPUT_PORT_TYPE>& ports, VALUE_MAP& cache,
                                                       V& value)
{
    RTM_ASSERT(ports.size() == 4);
    bool connected[4];
    for (size_t i = 0; i < 4; ++i) connected[i] = l_has_input(node, ports[i]);
    value = get_false();
    bool ok = true;
    for (unsigned int p = 0; p < 16 && ok; ++p) {
        // The table is read upwards from bit 0, opposite to the LUT-cell masks. A mask of 0x8 has
        // only pattern 3 set, which gives in0 & in1 & !in2 & !in3. Bits above 15 are ignored, so
        // callers need not mask the shifted value.
        if ((mask >> p & 1u) == 0) continue;
        V term = get_true();
        for (size_t i = 0; i < 4; ++i) {
            V val = get_false();
            if (connected[i]) ok = visit_iterm(node, ports[i], cache, val);
            if (!ok) break;
            // An absent input reads as false, so a pattern that wants it at 1 turns false here and
            // adds nothing.
            term = l_and(term, (p >> i & 1u) != 0 ? val : l_not(val));
            if (is_false(term)) break;
        }
        if (!ok) break;
        value = l_or(value, term);
        if (is_true(value)) break;
    }
    return ok;
}

// The member definitions live in this source file, so another value type would need its own value
// operations and an instantiation here.
template class RTM_INIT_COND_VISITOR<bool>;
template class RTM_INIT_COND_VISITOR<BDD_KBDD>;
