/*
 * Classifies atoms by combining their kind, traits, terms and text parameters. Most predicates
 * answer false for a null atom or the wrong kind, whereas the RAM configuration readers expect a
 * real atom and go through a checked parameter lookup. Nothing is cached, so a parameter changed
 * by enable_ff() or disable_ff() shows in the next query. The RAM mode and port clock readers are
 * the base for several of the routing-register queries.
 */
#include "host/cut/cut_atom_util.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "host/amm/amm.h"
#include "host/msg/msg.h"

namespace {

const std::string* l_param(const CDB_ATOM_NODE* atom, const char* key)
{
    // Covers the callers that make no null test of their own, such as get_data_width() and
    // get_mif_filename().
    MSG_CHECK_IN(atom != nullptr, "RTM", __FILE__);
    return atom->find_param(key);
}

int l_int_param(const CDB_ATOM_NODE* atom, const char* key, int dflt)
{
    const std::string* v = l_param(atom, key);
    // The default applies only when the parameter is absent. Text that is present but not a number
    // reads as 0 through atoi, even where the default is 1.
    return v == nullptr ? dflt : std::atoi(v->c_str());
}

DB_INPUT_PORT_TYPE l_clock_param(const CDB_ATOM_NODE* atom, const char* key)
{
    const std::string* v = l_param(atom, key);
    if (v != nullptr && *v == "clock0") return DB_IPORT_CLK0;
    if (v != nullptr && *v == "clock1") return DB_IPORT_CLK1;
    // The largest enum value stands for "no clock". An absent parameter, "none" and any other text
    // all end here.
    return dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
}

bool l_is_sclear_use(const CDB_ATOM_ITERM* iterm)
{
    // Two facts must hold: the term sits on the clear port, and its use is one of the two
    // synchronous ones. A clear port with another use is not a synchronous clear.
    return iterm != nullptr && iterm->get_port_type() == DB_IPORT_CLR &&
           (iterm->is_used_as(DB_IPORT_SCLR) || iterm->is_used_as(DB_IPORT_SCLR1));
}

bool l_iterm_connected(const CDB_ATOM_NODE* atom, int port_type)
{
    const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(port_type);
    return t != nullptr && t->is_connected();
}

}  // namespace

bool CUT_ATOM_UTIL::is_drix_marked_reg(const CDB_ATOM_NODE* atom)
{
    // The mark is the element kind, which is compared only for flip-flops.
    return atom != nullptr && atom->is_ff() && atom->get_element_kind() == CUT_REGISTER_KIND_DRIX;
}

bool CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(const CDB_ATOM_NODE* atom, bool place_check)
{
    if (!is_drix_marked_reg(atom)) return false;
    if (!place_check) return true;
    const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
    // Routing-element gids have the top bit set, but so does the all-ones illegal value, hence the
    // separate test. 0x80000005 passes, 0x00000005 is an ordinary location and fails, and
    // 0xFFFFFFFF fails as unplaced.
    return gid != 0xFFFFFFFFu && (gid & 0x80000000u) != 0;
}

bool CUT_ATOM_UTIL::is_latch_marked_reg(const CDB_ATOM_NODE* atom)
{
    // The latch parameter counts only on a marked register; on any other flip-flop it is ignored.
    if (!is_drix_marked_reg(atom)) return false;
    const std::string* v = atom->find_param("drix_latch");
    return v != nullptr && *v == "true";
}

bool CUT_ATOM_UTIL::is_clear_iterm_sclear(const CDB_ATOM_ITERM* iterm) { return l_is_sclear_use(iterm); }

// The flag has no effect: both forms run the same read-only test.
bool CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(const CDB_ATOM_ITERM* iterm, bool)
{
    return l_is_sclear_use(iterm);
}

bool CUT_ATOM_UTIL::is_iterm_clock(const CDB_ATOM_ITERM* iterm)
{
    // Judges by how the input is used and not by its port type, so the result follows the use
    // recorded on the term.
    return iterm != nullptr &&
           (iterm->is_used_as(DB_IPORT_CLK) || iterm->is_used_as(DB_IPORT_CLK0) || iterm->is_used_as(DB_IPORT_CLK1));
}

bool CUT_DRIX_UTIL::is_a_mac(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->is_mac() || atom->is_fp_mac());
}

bool CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    for (const auto& t : atom->iterms()) {
        if (t == nullptr) continue;
        const int type = t->get_port_type();
        // Data and clock are skipped before the tests below, as being driven is normal for them.
        if (type == DB_IPORT_D || type == DB_IPORT_CLK) continue;
        // A driven secondary input may become active at run time, so one is enough to refuse the
        // atom.
        if (t->get_source() != nullptr) return false;
        if (!t->is_connected()) continue;
        // Tied to a constant: GND (inverted) activates only the enable.
        const bool gnd = t->is_inverted();
        // An enable tied to VCC or a clear tied to GND does nothing and passes; an enable tied to
        // GND or a clear tied to VCC is active and fails.
        if (type == DB_IPORT_ENA ? gnd : !gnd) return false;
    }
    return true;
}

bool CUT_DRIX_UTIL::is_dsp_not_sufficiently_registered(const CDB_ATOM_NODE* atom)
{
    if (!is_a_mac(atom)) return false;
    const auto on = [atom](const char* key) {
        const std::string* v = atom->find_param(key);
        return v != nullptr && *v == "true";
    };
    // Both stages are needed: "input_register" "true" with "output_register" absent still answers
    // true.
    return !(on("input_register") && on("output_register"));
}

namespace {
bool l_param_is_true(const CDB_ATOM_NODE* atom, const char* key)
{
    const std::string* v = atom->find_param(key);
    return v != nullptr && *v == "true";
}
}  // namespace

bool CUT_DRIX_UTIL::is_dsp_input_port_unregistered(const CDB_ATOM_NODE* atom, int /*input_port_type*/)
{
    // The port type is not looked at, since one parameter covers all inputs. The atom test comes
    // first so that a null or non-DSP atom answers false and not "unregistered".
    return is_a_mac(atom) && !l_param_is_true(atom, "input_register");
}

bool CUT_DRIX_UTIL::is_dsp_output_port_unregistered(const CDB_ATOM_NODE* atom, int /*output_port_type*/)
{
    return is_a_mac(atom) && !l_param_is_true(atom, "output_register");
}

bool CUT_ATOM_UTIL::can_be_in_core(const CDB_ATOM_NODE* atom)
{
    // Not the exact opposite of must_be_in_periphery(): a periphery flip-flop is refused here but
    // not listed there, and a UFI atom is listed there but not refused here. Change the two
    // together with care.
    return atom != nullptr && !atom->is_io_ibuf() && !atom->is_io_obuf() && !atom->has_trait(CDB_ATOM_TRAIT_PLL) &&
           !atom->has_trait(CDB_ATOM_TRAIT_IOPLL) && !atom->has_trait(CDB_ATOM_TRAIT_PERIPHERY_FF);
}

bool CUT_ATOM_UTIL::must_be_in_periphery(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->is_io_ibuf() || atom->is_io_obuf() || atom->has_trait(CDB_ATOM_TRAIT_PLL) ||
                               atom->has_trait(CDB_ATOM_TRAIT_IOPLL) || atom->is_ufi());
}

bool CUT_DRIX_UTIL::is_unregistered_ram_node(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ram()) return false;
    // One registered data output is enough to answer false. A RAM with neither clock parameter set
    // counts as unregistered.
    return CUT_RAM_UTIL::get_physical_port_clock(atom, DB_OPORT_DATAOUT_A) == dsym_get_max_enum<DB_INPUT_PORT_TYPE>() &&
           CUT_RAM_UTIL::get_physical_port_clock(atom, DB_OPORT_DATAOUT_B) == dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
}

bool CUT_DRIX_UTIL::is_dual_clock_ram(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->is_ram() || atom->is_lutram()) && l_iterm_connected(atom, DB_IPORT_CLK0) &&
           l_iterm_connected(atom, DB_IPORT_CLK1);
}

bool CUT_DRIX_UTIL::is_ff_bypassed(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    // An absent parameter means not bypassed, so a flip-flop is enabled by default.
    const std::string* v = atom->find_param("bypassed");
    return v != nullptr && *v == "true";
}

bool CUT_DRIX_UTIL::is_ff_enabled(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && !is_ff_bypassed(atom);
}

bool CUT_DRIX_UTIL::is_lutram_intrinsic_rom(const CDB_ATOM_NODE* atom)
{
    // The kind is tested before the mode is read, because get_ram_mode() reports an internal error
    // for texts it does not know, such as a DSP's "m27x27".
    return atom != nullptr && atom->is_lutram() && CUT_RAM_UTIL::get_ram_mode(atom) == CUT_RAM_MODE_ROM;
}

bool CUT_RAM_UTIL::is_intrinsic_rom(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ram() && get_ram_mode(atom) == CUT_RAM_MODE_ROM;
}

int CUT_RAM_UTIL::get_ram_mode(const CDB_ATOM_NODE* atom)
{
    const std::string* v = l_param(atom, "operation_mode");
    // An absent mode means single port, while an unknown text is reported as an internal error and
    // not mapped to a default.
    if (v == nullptr || *v == "single_port") return CUT_RAM_MODE_SINGLE_PORT;
    if (*v == "rom") return CUT_RAM_MODE_ROM;
    if (*v == "simple_dual_port") return CUT_RAM_MODE_SIMPLE_DUAL_PORT;
    if (*v == "true_dual_port") return CUT_RAM_MODE_TRUE_DUAL_PORT;
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "unknown RAM operation_mode '%s'", v->c_str());
}

bool CUT_RAM_UTIL::ram_mode_is(const CDB_ATOM_NODE* atom, CDB_RAM_PORT_ENUM port, int flag)
{
    // ECC is a setting of each port and is never a result of get_ram_mode(), so it needs its own
    // branch.
    if (flag == CUT_RAM_MODE_ECC) {
        const std::string* v = l_param(atom, port == CDB_RAM_PORT_A ? "port_a_enable_ecc" : "port_b_enable_ecc");
        return v != nullptr && *v == "true";
    }
    // The operating mode belongs to the whole RAM, so the port makes no difference here.
    return get_ram_mode(atom) == flag;
}

int CUT_RAM_UTIL::get_data_width(const CDB_ATOM_NODE* atom, CDB_RAM_PORT_ENUM port)
{
    return l_int_param(atom, port == CDB_RAM_PORT_A ? "port_a_data_width" : "port_b_data_width", 0);
}

int CUT_RAM_UTIL::get_enable_coherent_read(const CDB_ATOM_NODE* atom)
{
    return l_int_param(atom, "enable_coherent_read", 1);
}

std::string CUT_RAM_UTIL::get_mif_filename(const CDB_ATOM_NODE* atom)
{
    const std::string* v = l_param(atom, "init_file");
    return v == nullptr ? std::string() : *v;
}

DB_INPUT_PORT_TYPE CUT_RAM_UTIL::get_physical_port_clock(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    // This overload knows the address inputs and the next one the data outputs; the enum type of
    // the argument picks between them. A port that neither handles reads as not registered.
    if (port == DB_IPORT_ADDR) return l_clock_param(atom, "port_a_address_clock");
    if (port == DB_IPORT_ADDR_B) return l_clock_param(atom, "port_b_address_clock");
    return dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
}

DB_INPUT_PORT_TYPE CUT_RAM_UTIL::get_physical_port_clock(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port)
{
    if (port == DB_OPORT_DATAOUT_A) return l_clock_param(atom, "port_a_data_out_clock");
    if (port == DB_OPORT_DATAOUT_B) return l_clock_param(atom, "port_b_data_out_clock");
    return dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
}

// The false argument is passed on to the manager's own getter; the result can be null, so callers
// must test it.
AMM_ATOM_MOD_MANAGER* CUT_UTIL::get_atom_mod_manager() { return AMM_ATOM_MOD_MANAGER::get(false); }

const char* cut_atom_kind_name(CDB_ATOM_KIND kind)
{
    switch (kind) {
        case CDB_ATOM_KIND_LUT:
            return "LUT";
        case CDB_ATOM_KIND_FF:
            return "FF";
        case CDB_ATOM_KIND_LATCH:
            return "LATCH";
        case CDB_ATOM_KIND_INPUT:
            return "INPUT";
        case CDB_ATOM_KIND_OUTPUT:
            return "OUTPUT";
        case CDB_ATOM_KIND_RAM:
            return "RAM";
        case CDB_ATOM_KIND_DSP:
            return "DSP";
    }
    // Placed after the switch, without a default case, so that compilers that warn about unhandled
    // enumerators can point out a newly added kind.
    return "UNKNOWN";
}

void CUT_ATOM_UTIL::set_atom_with_cmp_generated_flag(CDB_ATOM_NODE* atom)
{
    MSG_CHECK_IN(atom != nullptr, "RTM", __FILE__);
    atom->set_cmp_generated(true);
}

bool CUT_DRIX_UTIL::enable_ff(CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    // Writes an explicit "false" where the parameter might have been absent; is_ff_bypassed()
    // treats both alike.
    atom->set_param("bypassed", "false");
    return true;
}

bool CUT_DRIX_UTIL::disable_ff(CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    atom->set_param("bypassed", "true");
    return true;
}

bool CUT_ATOM_UTIL::is_periphery_ff(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->has_trait(CDB_ATOM_TRAIT_PERIPHERY_FF);
}

bool CUT_DRIX_UTIL::is_a_scm(const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_scm(); }

bool CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ram()) return false;
    // ECC at either port is enough to go on; with both off there is no ECC stage to judge.
    if (!CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_ECC) &&
        !CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_B, CUT_RAM_MODE_ECC))
        return false;
    const std::string* v = l_param(atom, "ecc_pipeline_stage_enabled");
    // The stage must be switched on explicitly, so an absent parameter counts as unpipelined.
    return v == nullptr || *v != "true";
}

std::string CUT_RAM_UTIL::get_ram_mode_string(const CDB_ATOM_NODE* atom)
{
    switch (get_ram_mode(atom)) {
        case CUT_RAM_MODE_ROM:
            return "ROM";
        case CUT_RAM_MODE_SIMPLE_DUAL_PORT:
            return "Simple Dual Port";
        case CUT_RAM_MODE_TRUE_DUAL_PORT:
            return "True Dual Port";
        // Only single port is left for this case, because get_ram_mode() returns no other value
        // than the four modes.
        default:
            return "Single Port";
    }
}

int CUT_MAC_UNIFIED_UTIL::get_basic_mode(const CDB_ATOM_NODE* atom)
{
    // RAMs keep their mode under the same "operation_mode" key, so the kind must be checked before
    // the text is read.
    if (atom == nullptr || atom->get_kind() != CDB_ATOM_KIND_DSP) return CUT_MAC_BASIC_MODE_UNKNOWN;
    const std::string* v = l_param(atom, "operation_mode");
    if (v == nullptr) return CUT_MAC_BASIC_MODE_UNKNOWN;
    static const std::pair<const char*, int> modes[] = {{"m18x18_full", CUT_MAC_BASIC_MODE_M18X18_FULL},
                                                        {"m18x18_plus36", CUT_MAC_BASIC_MODE_M18X18_PLUS36},
                                                        {"m18x18_systolic", CUT_MAC_BASIC_MODE_M18X18_SYSTOLIC},
                                                        {"m18x18_sumof2", CUT_MAC_BASIC_MODE_M18X18_SUMOF2},
                                                        {"m27x27", CUT_MAC_BASIC_MODE_M27X27}};
    for (const auto& m : modes)
        if (*v == m.first) return m.second;
    return CUT_MAC_BASIC_MODE_UNKNOWN;
}
