/*
 * Turns objects into segment files of tagged items and back. The xfr_ methods work both ways,
 * chosen by m_reading: they append to m_data or consume it at m_pos. For a write,
 * pdb_write_segment_ptr builds the whole segment in memory and hands it to PDB_ARCHIVE::stage,
 * which writes a temporary file that close() renames to its target. For a read, load() checks the
 * whole file before the first transfer, and finish_read() demands that nothing is left over. Class
 * records register themselves by id, so that a stored pointer can be matched to its class.
 */
#include "host/pdb/pdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "host/fio/fio_file_system.h"
#include "host/fio/fio_temporaries.h"
#include "host/mem/mem_chunk_alloc.h"
#include "host/msg/msg.h"

namespace {

const unsigned char l_magic[4] = {'P', 'D', 'B', 'S'};
constexpr uint32_t l_version = 1;

// These values are written into files, so changing one makes existing segments unreadable.
enum L_TAG : uint8_t
{
    TAG_U32 = 0x01,
    TAG_I32 = 0x02,
    TAG_STRING = 0x03,
    TAG_PTR = 0x04,
    TAG_NULL_PTR = 0x05,
    TAG_BEGIN_OBJECT = 0x06,
    TAG_END_OBJECT = 0x07,
    TAG_BEGIN_COLLECTION = 0x08,
    TAG_END_COLLECTION = 0x09,
    TAG_END_OF_SEGMENT = 0x7F,
};

// Every item is a tag and at least four bytes.
constexpr size_t l_min_item_bytes = 5;
// Magic, version, compression; end tag and checksum.
constexpr size_t l_header_bytes = 12;
constexpr size_t l_trailer_bytes = 5;

const char* l_tag_name(uint8_t tag)
{
    switch (tag) {
        case TAG_U32:
            return "u32";
        case TAG_I32:
            return "i32";
        case TAG_STRING:
            return "string";
        case TAG_PTR:
            return "object pointer";
        case TAG_NULL_PTR:
            return "null pointer";
        case TAG_BEGIN_OBJECT:
            return "begin of object";
        case TAG_END_OBJECT:
            return "end of object";
        case TAG_BEGIN_COLLECTION:
            return "begin of collection";
        case TAG_END_COLLECTION:
            return "end of collection";
        case TAG_END_OF_SEGMENT:
            return "end of segment";
        default:
            return "unknown tag";
    }
}

// The result depends on the bytes and their order, and unsigned arithmetic wraps by definition.
// Stored files hold this sum, so a change of either constant makes load() refuse them.
uint32_t l_checksum(const unsigned char* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

// Takes the lowest byte first, as put_u32 writes it, so files do not depend on the machine's byte
// order: bytes 1, 2, 0, 0 give 513. The casts keep the shift by 24 out of signed int.
uint32_t l_load_u32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A static inside a function is built on first use, so class records in other files can register
// during start-up in any order. It also outlives those static records, whose destructors still use
// it.
std::map<uint32_t, const PDB_THUNK_INFO*>& l_registry()
{
    static std::map<uint32_t, const PDB_THUNK_INFO*> s_registry;
    return s_registry;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".". close() opens the result as a
// directory, so it is never empty.
std::string l_dir_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

[[noreturn]] void l_file_error(const std::string& what, const std::string& path, int error)
{
    throw PDB_ERRC(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

// ---------------------------------------------------------------------------

void pdb_internal_error(const PDB_BASE_SEGMENT* segment, const char* expression, const char* file, int line)
{
    const std::string text =
        std::string("persistence check failed: ") + expression + " (" + file + ":" + std::to_string(line) + ")";
    // error() adds the file, position and field and throws, so the line after it is reached only
    // without a segment.
    if (segment != nullptr) segment->error(text);
    throw PDB_ERRC(text);
}

// ---------------------------------------------------------------------------
// PDB_THUNK_INFO
// ---------------------------------------------------------------------------

PDB_THUNK_INFO::PDB_THUNK_INFO(const PDB_THUNK_INFO* base, uint32_t class_id, MALLOC_FN malloc_fn_,
                               ALLOCATE_FN allocate_fn_, ALLOCATE_ARRAY_FN allocate_array_fn_,
                               CONSTRUCTOR_FN constructor_fn_, DESTRUCTOR_FN destructor_fn_,
                               SERIALIZER_FN serializer_fn_, VIRTUAL_THUNK_FN virtual_thunk_fn_,
                               THIS_PTR_FN this_ptr_fn_, bool flag1, bool flag2, const std::type_info& type,
                               size_t size, const char* sub_system, const char* source_file, int source_line)
    : malloc_fn(malloc_fn_),
      allocate_fn(allocate_fn_),
      allocate_array_fn(allocate_array_fn_),
      constructor_fn(constructor_fn_),
      destructor_fn(destructor_fn_),
      serializer_fn(serializer_fn_),
      virtual_thunk_fn(virtual_thunk_fn_),
      this_ptr_fn(this_ptr_fn_),
      m_base(base),
      m_class_id(class_id),
      m_flag1(flag1),
      m_flag2(flag2),
      m_type(type),
      m_size(size),
      m_sub_system(sub_system ? sub_system : ""),
      m_source_file(source_file ? source_file : ""),
      m_source_line(source_line)
{
    // On a repeated id, emplace keeps the first record and the new one stays unregistered.
    if (!l_registry().emplace(class_id, this).second)
        MSG_INTERNAL_ERROR::report_varg("PDB", __FILE__, __LINE__, "Class id 0x%08x registered twice (%s:%d)", class_id,
                                        m_source_file.c_str(), source_line);
}

PDB_THUNK_INFO::~PDB_THUNK_INFO()
{
    // A record that lost its id to another must not remove the other's entry, hence the comparison
    // with this.
    auto it = l_registry().find(m_class_id);
    if (it != l_registry().end() && it->second == this) l_registry().erase(it);
}

const PDB_THUNK_INFO* PDB_THUNK_INFO::find(uint32_t class_id)
{
    auto it = l_registry().find(class_id);
    return it == l_registry().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// PDB_BASE_SEGMENT
// ---------------------------------------------------------------------------

std::string PDB_BASE_SEGMENT::filename(const PDB_ARCHIVE& archive, const std::string& name,
                                       const std::string& extension)
{
    // The extension must bring its own dot: base "top", name "rtm" and extension ".x" give
    // "top.rtm.x", and an empty name gives "top.x".
    return archive.get_base_path() + (name.empty() ? std::string() : "." + name) + extension;
}

PDB_BASE_SEGMENT::PDB_BASE_SEGMENT(const PDB_ARCHIVE& archive, const std::string& name, const std::string& extension,
                                   bool reading, MEM_UTILS_CHUNK_ALLOC* chunk_alloc)
    : m_reading(reading),
      m_filename(filename(archive, name, extension)),
      m_chunk_alloc(chunk_alloc)
{
    if (!archive.is_open()) throw PDB_ERRC("Archive of " + m_filename + " is not open");
}

PDB_BASE_SEGMENT::~PDB_BASE_SEGMENT() = default;

// Always throws, and callers rely on it: they have no return after the call. The byte position is
// given for reads only, because a write does not move m_pos.
void PDB_BASE_SEGMENT::error(const std::string& what) const
{
    std::string text = "Cannot read " + m_filename;
    if (!m_reading) text = "Cannot write " + m_filename;
    if (m_reading) text += " (byte " + std::to_string(m_pos) + ")";
    text += ": " + what;
    if (m_field != nullptr && *m_field != '\0') {
        text += " [field " + std::string(m_field);
        if (m_element_index >= 0) text += ", element " + std::to_string(m_element_index);
        text += "]";
    }
    throw PDB_ERRC(text);
}

void PDB_BASE_SEGMENT::put_tag(uint8_t tag) { m_data.push_back(tag); }

void PDB_BASE_SEGMENT::put_u32(uint32_t value)
{
    for (int i = 0; i < 4; ++i) m_data.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void PDB_BASE_SEGMENT::expect_tag(uint8_t tag, const char* what)
{
    // The position moves on only after a match, so a message about a bad tag gives the offset of
    // the tag itself.
    if (bytes_left() < 1) error(std::string("unexpected end, expected ") + what);
    const uint8_t found = m_data[m_pos];
    if (found != tag) error(std::string("bad tag: expected ") + what + ", found " + l_tag_name(found));
    ++m_pos;
}

uint32_t PDB_BASE_SEGMENT::get_u32()
{
    if (bytes_left() < 4) error("unexpected end of data");
    const uint32_t value = l_load_u32(&m_data[m_pos]);
    m_pos += 4;
    return value;
}

void PDB_BASE_SEGMENT::xfr_u32(uint32_t& value)
{
    if (!m_reading) {
        put_tag(TAG_U32);
        put_u32(value);
        return;
    }
    expect_tag(TAG_U32, "u32");
    value = get_u32();
}

void PDB_BASE_SEGMENT::xfr_i32(int32_t& value)
{
    if (!m_reading) {
        put_tag(TAG_I32);
        put_u32(static_cast<uint32_t>(value));
        return;
    }
    expect_tag(TAG_I32, "i32");
    value = static_cast<int32_t>(get_u32());
}

void PDB_BASE_SEGMENT::xfr_string(std::string& value, uint32_t length)
{
    if (!m_reading) {
        if (value.size() != length) pdb_internal_error(this, "value.size() == length", __FILE__, __LINE__);
        put_tag(TAG_STRING);
        put_u32(length);
        m_data.insert(m_data.end(), value.begin(), value.end());
        return;
    }
    expect_tag(TAG_STRING, "string");
    const uint32_t stored = get_u32();
    if (stored != length)
        error("string of " + std::to_string(stored) + " bytes where " + std::to_string(length) + " were announced");
    // Tested before the copy, so a wrong length cannot make assign read past the buffer.
    if (stored > bytes_left())
        error("string of " + std::to_string(stored) + " bytes past the end (" + std::to_string(bytes_left()) +
              " left)");
    value.assign(reinterpret_cast<const char*>(&m_data[m_pos]), stored);
    m_pos += stored;
}

void PDB_BASE_SEGMENT::discard(const PDB_THUNK_INFO& thunk, void* object, MEM_UTILS_CHUNK_ALLOC* chunk_alloc)
{
    // The destructor runs before the memory goes. The pointer must be the one allocate_fn
    // returned, not the one adjusted by this_ptr_fn.
    thunk.destructor_fn(object);
    // Chunk memory belongs to its allocator.
    if (chunk_alloc == nullptr) ::operator delete(object);
}

void PDB_BASE_SEGMENT::xfr_ptr(void*& object, const PDB_THUNK_INFO& thunk)
{
    if (!m_reading) {
        if (object == nullptr) {
            put_tag(TAG_NULL_PTR);
            put_u32(0);
            return;
        }
        put_tag(TAG_PTR);
        put_u32(thunk.class_id());
        thunk.serializer_fn(*this, object);
        return;
    }
    // Peeks at the tag without consuming it, because expect_tag would turn a null mark into an
    // error.
    if (bytes_left() >= 1 && m_data[m_pos] == TAG_NULL_PTR) {
        ++m_pos;
        if (get_u32() != 0) error("bad null pointer mark");
        object = nullptr;
        return;
    }
    expect_tag(TAG_PTR, "object pointer");
    const uint32_t id = get_u32();
    const PDB_THUNK_INFO* stored = PDB_THUNK_INFO::find(id);
    if (stored == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "unknown class id 0x%08x", id);
        error(text);
    }
    // Being registered is not enough: the stored class has to be the very record the caller
    // expects, so a derived class is refused too.
    if (stored != &thunk) {
        char text[96];
        std::snprintf(text, sizeof text, "class id 0x%08x where 0x%08x was expected", id, thunk.class_id());
        error(text);
    }
    void* memory = thunk.allocate_fn(thunk, m_chunk_alloc);
    thunk.constructor_fn(memory);
    // m_depth counts the pointer reads in progress, so both exits must lower it. Only the
    // outermost read brings it back to 0 and records the raw memory, which pdb_read_segment_ptr
    // frees on a late failure.
    ++m_depth;
    try {
        thunk.serializer_fn(*this, memory);
    } catch (...) {
        --m_depth;
        discard(thunk, memory, m_chunk_alloc);
        throw;
    }
    --m_depth;
    if (m_depth == 0) {
        m_top_thunk = &thunk;
        m_top_object = memory;
    }
    object = thunk.this_ptr_fn(memory);
}

void PDB_BASE_SEGMENT::xfr_begin_object(const PDB_THUNK_INFO& thunk, const void* /*object*/)
{
    if (!m_reading) {
        put_tag(TAG_BEGIN_OBJECT);
        put_u32(thunk.class_id());
        return;
    }
    expect_tag(TAG_BEGIN_OBJECT, "begin of object");
    if (get_u32() != thunk.class_id()) error("begin of object of another class");
}

void PDB_BASE_SEGMENT::xfr_end_object(const PDB_THUNK_INFO& thunk, const void* /*object*/)
{
    if (!m_reading) {
        put_tag(TAG_END_OBJECT);
        put_u32(thunk.class_id());
        return;
    }
    expect_tag(TAG_END_OBJECT, "end of object");
    if (get_u32() != thunk.class_id()) error("end of object of another class");
}

void PDB_BASE_SEGMENT::xfr_begin_collection()
{
    if (!m_reading) {
        put_tag(TAG_BEGIN_COLLECTION);
        // The count travels earlier as a separate u32; this 0 is filler that keeps the item at a
        // tag plus four bytes, the minimum check_collection_size counts on.
        put_u32(0);
        return;
    }
    expect_tag(TAG_BEGIN_COLLECTION, "begin of collection");
    if (get_u32() != 0) error("bad begin of collection");
}

void PDB_BASE_SEGMENT::xfr_end_collection()
{
    if (!m_reading) {
        put_tag(TAG_END_COLLECTION);
        put_u32(0);
        return;
    }
    expect_tag(TAG_END_COLLECTION, "end of collection");
    if (get_u32() != 0) error("bad end of collection");
}

void PDB_BASE_SEGMENT::check_collection_size(uint32_t count, unsigned int items_each) const
{
    if (!m_reading) return;
    // Computed in 64 bits so that a huge count cannot wrap: 1000000000 entries of 2 items need
    // 10000000000 bytes. Refusing here stops a damaged count before the caller loops over it.
    const uint64_t need = static_cast<uint64_t>(count) * items_each * l_min_item_bytes;
    if (need > bytes_left())
        error("a collection of " + std::to_string(count) + " elements cannot fit in the " +
              std::to_string(bytes_left()) + " bytes left");
}

void PDB_BASE_SEGMENT::load()
{
    struct stat st;
    // A failed stat has its own exception type, so callers can tell it from damaged data.
    if (::stat(m_filename.c_str(), &st) != 0)
        throw PDB_INVALID_PATH_ERRC("No segment file " + m_filename + ": " + std::strerror(errno));
    std::ifstream in(m_filename, std::ios::binary);
    if (!in) l_file_error("Cannot open", m_filename, errno);
    // Block reads into storage of the file's size; to the end of the file
    // should it have grown since the stat.
    m_data.clear();
    m_data.reserve(static_cast<size_t>(st.st_size));
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) m_data.insert(m_data.end(), block, block + in.gcount());
    if (in.bad()) l_file_error("Cannot read", m_filename, errno);
    m_pos = 0;
    // At least 12 + 5 = 17 bytes, so the header reads and the subtraction of 4 below stay inside
    // the data.
    if (m_data.size() < l_header_bytes + l_trailer_bytes) error("truncated segment");
    if (std::memcmp(m_data.data(), l_magic, sizeof l_magic) != 0) error("not an archive segment");
    // The checksum covers everything before its own four bytes, header and end tag included.
    const size_t body_end = m_data.size() - 4;
    if (l_load_u32(&m_data[body_end]) != l_checksum(m_data.data(), body_end))
        error("checksum mismatch (truncated or corrupted)");
    // Skips the magic. Version and compression are bare words without tags, so get_u32 reads them
    // directly.
    m_pos = 4;
    const uint32_t version = get_u32();
    if (version != l_version) error("unsupported version " + std::to_string(version));
    const uint32_t compression = get_u32();
    if (compression != CLW_COMPRESSION_NONE) error("unsupported compression " + std::to_string(compression));
    // The end tag and the checksum are no longer part of what the transfers
    // may read.
    if (m_data[body_end - 1] != TAG_END_OF_SEGMENT) error("no end of segment");
    m_data.resize(body_end - 1);
}

void PDB_BASE_SEGMENT::finish_read()
{
    // Clears the field and index so that left-over bytes are not blamed on the last field.
    m_field = "";
    m_element_index = -1;
    if (bytes_left() != 0) error(std::to_string(bytes_left()) + " bytes after the last item");
}

void PDB_BASE_SEGMENT::finish_write()
{
    // The tag goes in before the sum is taken, because load() includes it when it checks.
    put_tag(TAG_END_OF_SEGMENT);
    const uint32_t sum = l_checksum(m_data.data(), m_data.size());
    put_u32(sum);
}

void* pdb_read_segment_ptr(PDB_BASE_SEGMENT& segment, PDB_XFR_PTR_FN xfr)
{
    segment.load();
    void* object = nullptr;
    // Stays outside the try block: when reading an object fails, xfr_ptr has already freed it.
    xfr(segment, object);
    try {
        segment.finish_read();
    } catch (...) {
        // The object is complete but no caller holds it yet. It is freed through m_top_object, the
        // raw memory, because the pointer in object may have been adjusted.
        if (segment.m_top_object != nullptr)
            PDB_BASE_SEGMENT::discard(*segment.m_top_thunk, segment.m_top_object, segment.m_chunk_alloc);
        throw;
    }
    return object;
}

void pdb_write_segment_ptr(PDB_ARCHIVE& archive, PDB_BASE_SEGMENT& segment, PDB_XFR_PTR_FN xfr, void* object,
                           CLW_COMPRESSION_TYPE compression)
{
    if (compression != CLW_COMPRESSION_NONE)
        throw PDB_ERRC("Cannot write " + segment.get_filename() + ": unsupported compression " +
                       std::to_string(static_cast<int>(compression)));
    segment.m_data.assign(l_magic, l_magic + sizeof l_magic);
    segment.put_u32(l_version);
    segment.put_u32(static_cast<uint32_t>(compression));
    xfr(segment, object);
    segment.finish_write();
    archive.stage(segment.get_filename(), segment.m_data);
}

// ---------------------------------------------------------------------------
// PDB_ARCHIVE
// ---------------------------------------------------------------------------

PDB_ARCHIVE::~PDB_ARCHIVE() { discard_pending(); }

void PDB_ARCHIVE::open(const std::string& base_path)
{
    if (base_path.empty()) throw PDB_INVALID_PATH_ERRC("Cannot open an archive without a path");
    // Files staged under an earlier path are dropped; the empty-path test comes first, so a
    // refused open keeps them.
    discard_pending();
    m_base_path = base_path;
    m_open = true;
}

void PDB_ARCHIVE::discard_pending()
{
    // Runs from the destructor too, so files staged without a close() never reach their targets.
    for (const PENDING& p : m_pending) fio_drop_temporary(p.temporary);
    m_pending.clear();
}

void PDB_ARCHIVE::stage(const std::string& target, const std::vector<unsigned char>& bytes)
{
    // Registered until renamed or removed: a signal that ends the run
    // removes it.
    std::string temporary;
    const int fd = fio_make_temporary(target, temporary);
    if (fd < 0) l_file_error("Cannot write", target, errno);
    const int error =
        FIO_FILE_SYSTEM::write_replacement(fd, target, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (error != 0) {
        fio_drop_temporary(temporary);
        l_file_error("Cannot write", target, error);
    }
    // Listed only once fully written, so close() does not rename a partial file.
    m_pending.push_back(PENDING{target, temporary});
}

void PDB_ARCHIVE::close()
{
    m_open = false;
    // Renames go one by one, so a failure leaves the earlier targets already replaced.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const int error = fio_rename_temporary(m_pending[i].temporary, m_pending[i].target);
        if (error != 0) {
            // Copied because the two calls below destroy the entry.
            const std::string target = m_pending[i].target;
            // Entries before i are renamed and must not be dropped. With three files and a failure
            // at index 1, entry 0 leaves the list and the temporaries of 1 and 2 are removed.
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(i));
            discard_pending();
            l_file_error("Cannot write", target, error);
        }
    }
    // The renames last only once their directories are on disk: each
    // directory is synced once, a failure names its first target.
    std::vector<std::pair<std::string, std::string>> dirs;
    for (const PENDING& p : m_pending) {
        const std::string dir = l_dir_of(p.target);
        bool seen = false;
        for (const auto& d : dirs) seen = seen || d.first == dir;
        if (!seen) dirs.emplace_back(dir, p.target);
    }
    // No temporaries remain, so the list is emptied before the syncs, which may throw.
    m_pending.clear();
    for (const auto& d : dirs) {
        const int fd = ::open(d.first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) l_file_error("Cannot write", d.second, errno);
        // errno is saved before ::close can change it.
        const int error = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (error != 0) l_file_error("Cannot write", d.second, error);
    }
}

std::string gen_generate_pdb_filename(const std::string& first, const std::string& second, const char* third)
{
    // Adds the dots itself and skips empty parts: "top", "" and "x" give "top.x". A null third
    // part is allowed.
    std::string name = first;
    if (!second.empty()) name += "." + second;
    if (third != nullptr && *third != '\0') name += "." + std::string(third);
    return name;
}
