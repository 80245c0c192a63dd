/*
 * Stores, loads and dumps the five hash tables of the retiming register database. operator<<
 * serves both directions: a write sorts each table and sends its entries, while a read empties the
 * tables and fills them from the segment, refusing repeated keys. Each table passes through
 * l_count, its entries and l_end, and small helpers move names, flags, ports and texts by
 * reference, so the same helper writes a value or overwrites it. The class record s_thunk connects
 * this to the persistence layer. The dump shares the sorting code, so its order matches the stored
 * order.
 */
#include "host/nvd/nvd_rtm_database.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/pdb/pdb_class_thunk.h"

bool NVD_RTM_DONT_TOUCH_INFO::operator>(const NVD_RTM_DONT_TOUCH_INFO& other) const
{
    // With different flags, this record is greater exactly when its own flag is the set one,
    // whatever the texts say.
    if (m_caller_flag != other.m_caller_flag) return m_caller_flag;
    // std::string::compare orders by char_traits<char>, which compares as
    // unsigned char.
    return m_text.compare(other.m_text) > 0;
}

namespace {

using L_SEGMENT = PDB_SEGMENT_TEMPLATE<PDB_NVD_SEG_BASE>;

// Symbol first, then id: symbol 1 with id 9 sorts before symbol 2 with id 0. Needed for the set of
// required registers, whose elements are bare names without the first member that l_sorted reads.
struct L_NAME_LESS
{
    bool operator()(const HDB_NAME_GUID& a, const HDB_NAME_GUID& b) const
    {
        unsigned int ai = 0, as = 0, bi = 0, bs = 0;
        a.get_id_ksym(ai, as);
        b.get_id_ksym(bi, bs);
        return as != bs ? as < bs : ai < bi;
    }
};

// One sort key: ksym in the high half, id in the low, so that key order is
// L_NAME_LESS order.
std::uint64_t l_key(const HDB_NAME_GUID& name)
{
    unsigned int id = 0, ksym = 0;
    name.get_id_ksym(id, ksym);
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. Symbol 2
    // with id 5 gives 0x200000005.
    return (static_cast<std::uint64_t>(ksym) << 32) | id;
}
std::uint64_t l_key(std::uint32_t gid) { return gid; }

// The map's entries in key order. The keys are copied next to the entry
// pointers, so that the sort compares within its own array instead of
// reaching into the map's nodes.
template <class MAP, class ENTRY = typename std::remove_reference<decltype(*std::declval<const MAP&>().begin())>::type>
std::vector<ENTRY*> l_sorted(const MAP& map)
{
    std::vector<std::pair<std::uint64_t, ENTRY*>> keyed;
    keyed.reserve(map.size());
    // The pointers refer to the map's own entries, so the map must stay unchanged while the result
    // is in use.
    for (const auto& entry : map) keyed.emplace_back(l_key(entry.first), &entry);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ENTRY*> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

uint32_t l_count(PDB_BASE_SEGMENT& segment, size_t size, unsigned int items_each, const char* field, int line)
{
    segment.set_field(field, line);
    uint32_t count = static_cast<uint32_t>(size);
    // Tests the full size_t, since the 32-bit count may have lost high bits: 4294967297 entries
    // would become 1 and pass the test below.
    if (!segment.is_reading() && size >= PDB_MAX_COLLECTION_SIZE)
        pdb_internal_error(&segment, "size < PDB_MAX_COLLECTION_SIZE", __FILE__, line);
    segment.xfr_u32(count);
    if (!(count < PDB_MAX_COLLECTION_SIZE))
        pdb_internal_error(&segment, "size < PDB_MAX_COLLECTION_SIZE", __FILE__, line);
    // items_each stands for the tagged items one entry takes in the file. It may be too low but
    // not too high, or a valid file would be refused: ten required names at 2 items each need at
    // least 100 bytes.
    segment.check_collection_size(count, items_each);
    segment.xfr_begin_collection();
    return count;
}

void l_end(PDB_BASE_SEGMENT& segment)
{
    // Without the reset, a bad end mark would be blamed on the last element.
    segment.set_element_index(-1);
    segment.xfr_end_collection();
}

void l_name(PDB_BASE_SEGMENT& segment, HDB_NAME_GUID& name)
{
    unsigned int id = 0, ksym = 0;
    name.get_id_ksym(id, ksym);
    // Both directions rebuild the name: a write gets the same pair back, a read the stored one.
    // Callers that write therefore pass a copy, not a key inside a table.
    uint32_t i = id, k = ksym;
    segment.xfr_u32(i);
    segment.xfr_u32(k);
    name = HDB_NAME_GUID(i, k);
}

void l_flag(PDB_BASE_SEGMENT& segment, bool& flag)
{
    uint32_t v = flag ? 1 : 0;
    segment.xfr_u32(v);
    if (v > 1) segment.error("flag is neither 0 nor 1");
    flag = v == 1;
}

void l_u16(PDB_BASE_SEGMENT& segment, std::uint16_t& value)
{
    uint32_t v = value;
    segment.xfr_u32(v);
    // Tested before the narrowing cast, so a stored 65536 is an error instead of port 0. A write
    // cannot fail here, as its value starts out as 16 bits.
    if (v > 0xFFFF) segment.error("port value above 16 bits");
    value = static_cast<std::uint16_t>(v);
}

void l_info(PDB_BASE_SEGMENT& segment, NVD_RTM_DONT_TOUCH_INFO& info)
{
    uint32_t length = static_cast<uint32_t>(info.m_text.size());
    if (!segment.is_reading() && info.m_text.size() >= PDB_MAX_COLLECTION_SIZE)
        pdb_internal_error(&segment, "text.size() < PDB_MAX_COLLECTION_SIZE", __FILE__, __LINE__);
    // The length is sent on its own and again inside the string item, because xfr_string needs it
    // up front and compares the two.
    segment.xfr_u32(length);
    segment.xfr_string(info.m_text, length);
    l_flag(segment, info.m_caller_flag);
    l_flag(segment, info.m_empty_slot);
}

void l_duplicate(PDB_BASE_SEGMENT& segment) { segment.error("key stored twice"); }

}  // namespace

// The items carry a type tag but no field name, so both branches of a table must move the same
// items in the same order. Two swapped u32 items would pass the tag checks and land in the wrong
// fields.
void NVD_RTM_DATABASE::operator<<(L_SEGMENT& segment)
{
    const bool reading = segment.is_reading();
    segment.xfr_begin_object(s_thunk, this);
    // The tables are emptied only after the begin mark has matched, so an object of another class
    // leaves them as they were; a later error leaves them partly filled.
    if (reading) {
        m_required_regs.clear();
        m_atom_dont_touch.clear();
        m_re_dont_touch.clear();
        m_re_regs.clear();
        m_iterm_regs.clear();
    }

    uint32_t n = l_count(segment, m_required_regs.size(), 2, "m_required_regs", __LINE__);
    if (!reading) {
        std::vector<HDB_NAME_GUID> names;
        for (const HDB_NAME_GUID& g : m_required_regs) names.push_back(g);
        std::sort(names.begin(), names.end(), L_NAME_LESS());
        for (HDB_NAME_GUID& name : names) l_name(segment, name);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            // Set before the transfers so that an error message names this element.
            segment.set_element_index(i);
            HDB_NAME_GUID name;
            l_name(segment, name);
            if (!m_required_regs.insert(name).second) l_duplicate(segment);
        }
    }
    l_end(segment);

    n = l_count(segment, m_atom_dont_touch.size(), 5, "m_atom_dont_touch", __LINE__);
    if (!reading) {
        for (const auto& it : l_sorted(m_atom_dont_touch)) {
            // Copies, because the helpers take non-const references and a key in the map is const.
            HDB_NAME_GUID name = it->first;
            NVD_RTM_DONT_TOUCH_INFO info = it->second;
            l_name(segment, name);
            l_info(segment, info);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            segment.set_element_index(i);
            HDB_NAME_GUID name;
            NVD_RTM_DONT_TOUCH_INFO info;
            l_name(segment, name);
            l_info(segment, info);
            if (!m_atom_dont_touch.insert(name, std::move(info)).second) l_duplicate(segment);
        }
    }
    l_end(segment);

    n = l_count(segment, m_re_dont_touch.size(), 4, "m_re_dont_touch", __LINE__);
    if (!reading) {
        for (const auto& it : l_sorted(m_re_dont_touch)) {
            uint32_t gid = it->first;
            NVD_RTM_DONT_TOUCH_INFO info = it->second;
            segment.xfr_u32(gid);
            l_info(segment, info);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            segment.set_element_index(i);
            uint32_t gid = 0;
            NVD_RTM_DONT_TOUCH_INFO info;
            segment.xfr_u32(gid);
            l_info(segment, info);
            if (!m_re_dont_touch.emplace(gid, std::move(info)).second) l_duplicate(segment);
        }
    }
    l_end(segment);

    n = l_count(segment, m_re_regs.size(), 3, "m_re_regs", __LINE__);
    if (!reading) {
        for (const auto& it : l_sorted(m_re_regs)) {
            HDB_NAME_GUID name = it->first;
            uint32_t gid = it->second;
            l_name(segment, name);
            segment.xfr_u32(gid);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            segment.set_element_index(i);
            HDB_NAME_GUID name;
            uint32_t gid = 0;
            l_name(segment, name);
            segment.xfr_u32(gid);
            if (!m_re_regs.insert(name, gid).second) l_duplicate(segment);
        }
    }
    l_end(segment);

    n = l_count(segment, m_iterm_regs.size(), 6, "m_iterm_regs", __LINE__);
    if (!reading) {
        for (const auto& it : l_sorted(m_iterm_regs)) {
            HDB_NAME_GUID name = it->first;
            NVD_RTM_ITERM_INFO info = it->second;
            l_name(segment, name);
            l_name(segment, info.m_atom_name);
            l_u16(segment, info.m_port_type);
            l_u16(segment, info.m_port_index);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            segment.set_element_index(i);
            HDB_NAME_GUID name;
            // The host word is not transferred, so it keeps its default of 0 in an entry that was
            // read.
            NVD_RTM_ITERM_INFO info;
            l_name(segment, name);
            l_name(segment, info.m_atom_name);
            l_u16(segment, info.m_port_type);
            l_u16(segment, info.m_port_index);
            if (!m_iterm_regs.insert(name, info).second) l_duplicate(segment);
        }
    }
    l_end(segment);

    segment.xfr_end_object(s_thunk, this);
}

// The constructor enters the class id in the registry, which xfr_ptr searches on a read. That read
// compares record addresses, so the class must have exactly one record.
const PDB_THUNK_INFO NVD_RTM_DATABASE::s_thunk(&NVD_RTM_DATABASE::s_thunk, NVD_RTM_DATABASE::s_class_id,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::malloc_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::allocate_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::allocate_array_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::constructor_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::destructor_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::serializer_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::virtual_thunk_fn,
                                               &PDB_CLASS_THUNK<NVD_RTM_DATABASE, L_SEGMENT>::this_ptr_fn, false, false,
                                               typeid(NVD_RTM_DATABASE), sizeof(NVD_RTM_DATABASE), "RTM", __FILE__,
                                               __LINE__);

std::string nvd_rtm_database_dump(const NVD_RTM_DATABASE& database)
{
    std::ostringstream out;
    auto name = [&out](const HDB_NAME_GUID& g) {
        unsigned int id = 0, ksym = 0;
        g.get_id_ksym(id, ksym);
        // Symbol before id, as in the sort order: symbol 2 with id 5 prints as 2:5.
        out << ksym << ":" << id;
    };
    auto info = [&out](const NVD_RTM_DONT_TOUCH_INFO& i) {
        // Ends the line itself, so callers add no newline after it.
        out << " caller=" << (i.m_caller_flag ? 1 : 0) << " empty_slot=" << (i.m_empty_slot ? 1 : 0) << " \""
            << i.m_text << "\"\n";
    };
    out << "required registers:\n";
    std::vector<HDB_NAME_GUID> names;
    for (const HDB_NAME_GUID& g : database.m_required_regs) names.push_back(g);
    std::sort(names.begin(), names.end(), L_NAME_LESS());
    for (const HDB_NAME_GUID& g : names) {
        out << "  ";
        name(g);
        out << "\n";
    }
    out << "atom don't-touch:\n";
    for (const auto& it : l_sorted(database.m_atom_dont_touch)) {
        out << "  ";
        name(it->first);
        info(it->second);
    }
    out << "routing-element don't-touch:\n";
    for (const auto& it : l_sorted(database.m_re_dont_touch)) {
        out << "  " << it->first;
        info(it->second);
    }
    out << "routing-element registers:\n";
    for (const auto& it : l_sorted(database.m_re_regs)) {
        out << "  ";
        name(it->first);
        out << " gid=" << it->second << "\n";
    }
    out << "input registers:\n";
    for (const auto& it : l_sorted(database.m_iterm_regs)) {
        out << "  ";
        name(it->first);
        out << " atom=";
        name(it->second.m_atom_name);
        out << " port_type=" << it->second.m_port_type << " port_index=" << it->second.m_port_index << "\n";
    }
    return out.str();
}
