// The register-property database of a post-fit retiming: where retiming put
// registers (at routing elements or at atom inputs), which registers must
// stay, and why registers could not be moved (don't-touch texts). The
// engine fills it; the host stores and reads it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/hdb/hdb.h"
#include "host/kdb/kdb_pdb_model.h"
#include "host/pdb/pdb.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"

// One don't-touch text with its two flags.
struct NVD_RTM_DONT_TOUCH_INFO
{
    std::string m_text;
    // Set by the caller: true for the texts of the retimer's own node
    // checks, false for recommendation texts.
    bool m_caller_flag = false;
    // True only for texts about an empty slot on an atom input.
    bool m_empty_slot = false;

    NVD_RTM_DONT_TOUCH_INFO() = default;
    NVD_RTM_DONT_TOUCH_INFO(std::string text, bool caller_flag, bool empty_slot)
        : m_text(std::move(text)),
          m_caller_flag(caller_flag),
          m_empty_slot(empty_slot)
    {}

    // Strict order of records: a set caller flag is greater than a clear
    // one; with equal caller flags the text decides, compared byte by byte
    // as unsigned characters (a proper prefix is the smaller). The empty-slot
    // flag does not take part, so two records differing only in it are not
    // greater than each other.
    bool operator>(const NVD_RTM_DONT_TOUCH_INFO& other) const;
};

// A register placed at an atom input.
struct NVD_RTM_ITERM_INFO
{
    // Host-private leading word; the retimer neither sets nor copies it.
    std::uint64_t m_host_word = 0;
    // The instance name of the atom that owns the input (its guid).
    HDB_NAME_GUID m_atom_name;
    std::uint16_t m_port_type = 0;
    std::uint16_t m_port_index = 0;
};

// The five tables, in declaration order.
//
// Persistent: one object transfer holding the five tables in that order,
// each as its entry count, a begin mark, the entries and an end mark. A
// name is its id and symbol (u32 each); a don't-touch record its text
// (length, bytes) and its two flags (u32 each); an input record the atom's
// name, the port type and the port index (u32 each; the host word is not
// stored). The tables are written in ascending key order (names by symbol,
// then id), so equal databases give equal files. Reading empties the
// tables first; a key stored twice, a count at or above
// PDB_MAX_COLLECTION_SIZE, a flag other than 0 or 1 or a port value above
// 16 bits is a persistence error (PDB_ERRC).
struct NVD_RTM_DATABASE : public PDB_OBJECT
{
    static constexpr uint32_t s_class_id = 0x4E564452;
    // The class record.
    static const PDB_THUNK_INFO s_thunk;

    void operator<<(PDB_SEGMENT_TEMPLATE<PDB_NVD_SEG_BASE>& segment);

    KTL_HASH_SET_LITE<HDB_NAME_GUID, HDB_NAME_GUID_HASH_OPS> m_required_regs;
    KTL_HASH_LITE<HDB_NAME_GUID, NVD_RTM_DONT_TOUCH_INFO, HDB_NAME_GUID_HASH_OPS> m_atom_dont_touch;
    std::unordered_map<std::uint32_t, NVD_RTM_DONT_TOUCH_INFO> m_re_dont_touch;
    KTL_HASH_LITE<HDB_NAME_GUID, std::uint32_t, HDB_NAME_GUID_HASH_OPS> m_re_regs;
    KTL_HASH_LITE<HDB_NAME_GUID, NVD_RTM_ITERM_INFO, HDB_NAME_GUID_HASH_OPS> m_iterm_regs;
};

template <>
struct KDB_PDB_SEGMENT_BASE<NVD_RTM_DATABASE>
{
    using type = PDB_NVD_SEG_BASE;
};

// The tables as text, for tests and debug dumps: one line per entry, each
// table in ascending key order under its own heading line.
std::string nvd_rtm_database_dump(const NVD_RTM_DATABASE& database);
