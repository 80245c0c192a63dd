// Host persistence layer: archives of segment files, the class registry of
// persistent objects, object-pointer transfers and the errors of the layer.
//
// An archive is a base path; each segment is one file beside it,
// BASE[.NAME]EXT. A segment is transferred in one direction: a writing
// segment collects the encoded bytes, which pdb_write_ptr puts into a
// temporary file beside the target (synced); PDB_ARCHIVE::close renames
// every temporary over its target and syncs the directory, so a failed
// write, or a process killed at any point, leaves the old file as it was. A reading segment loads and checks the whole file first.
//
// Encoding (the stand-in's own): the magic "PDBS", the version (u32) and
// the compression type (u32), then tagged items, then the end tag and a
// checksum (u32, FNV-1a over every byte before it). Numbers are fixed-width
// little-endian. Items: u32, i32, string (its length, then its bytes),
// object pointer (class id, or the null tag), begin and end of an object
// (class id) and of a collection. A read checks the magic, version,
// checksum, every tag, every class id and every length against the bytes
// left, and throws PDB_ERRC naming the file and the field otherwise.
// Objects are written inline at each pointer transfer: a pointer shared by
// two transfers is read back as two objects.
//
// Calling thread only; the class registry is filled by static initialisers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

class MEM_UTILS_CHUNK_ALLOC;
class PDB_ARCHIVE;
class PDB_BASE_SEGMENT;
class PDB_THUNK_INFO;

// The largest collection the layer transfers is one element smaller.
constexpr uint32_t PDB_MAX_COLLECTION_SIZE = 0x3FFFFFFF;

enum CLW_COMPRESSION_TYPE
{
    CLW_COMPRESSION_NONE = 0,
};

// A persistence error: a file that cannot be opened, read or written, or
// whose content is not a valid archive segment.
class PDB_ERRC : public std::runtime_error
{
public:
    explicit PDB_ERRC(const std::string& text) : std::runtime_error(text) {}
};

// A path the layer cannot use (an empty archive path, a missing segment
// file, a numeric model name).
class PDB_INVALID_PATH_ERRC : public PDB_ERRC
{
public:
    explicit PDB_INVALID_PATH_ERRC(const std::string& text) : PDB_ERRC(text) {}
};

// Throws PDB_ERRC for a broken invariant of a transfer; with a segment the
// text names its file and current field.
[[noreturn]] void pdb_internal_error(const PDB_BASE_SEGMENT* segment, const char* expression, const char* file,
                                     int line);

// Base of every persistent class; no data.
class PDB_OBJECT_BASE
{};
class PDB_OBJECT : public PDB_OBJECT_BASE
{};

// The class record of a persistent class. Constructing one registers it by
// its class id (a second record with the same id is a host internal error);
// destroying it unregisters it.
class PDB_THUNK_INFO
{
public:
    using MALLOC_FN = void* (*)(const PDB_THUNK_INFO&, size_t);
    using ALLOCATE_FN = void* (*)(const PDB_THUNK_INFO&, MEM_UTILS_CHUNK_ALLOC*);
    using ALLOCATE_ARRAY_FN = void* (*)(const PDB_THUNK_INFO&, uint64_t, MEM_UTILS_CHUNK_ALLOC*);
    using CONSTRUCTOR_FN = void (*)(void*);
    using DESTRUCTOR_FN = void (*)(void*);
    using SERIALIZER_FN = void (*)(PDB_BASE_SEGMENT&, void*);
    using VIRTUAL_THUNK_FN = const PDB_THUNK_INFO* (*)(const void*);
    using THIS_PTR_FN = void* (*)(void*);

    PDB_THUNK_INFO(const PDB_THUNK_INFO* base, uint32_t class_id, MALLOC_FN malloc_fn, ALLOCATE_FN allocate_fn,
                   ALLOCATE_ARRAY_FN allocate_array_fn, CONSTRUCTOR_FN constructor_fn, DESTRUCTOR_FN destructor_fn,
                   SERIALIZER_FN serializer_fn, VIRTUAL_THUNK_FN virtual_thunk_fn, THIS_PTR_FN this_ptr_fn, bool flag1,
                   bool flag2, const std::type_info& type, size_t size, const char* sub_system, const char* source_file,
                   int source_line);
    ~PDB_THUNK_INFO();
    PDB_THUNK_INFO(const PDB_THUNK_INFO&) = delete;
    PDB_THUNK_INFO& operator=(const PDB_THUNK_INFO&) = delete;

    // The record registered under the id; null when there is none.
    static const PDB_THUNK_INFO* find(uint32_t class_id);

    const PDB_THUNK_INFO* base() const { return m_base; }
    uint32_t class_id() const { return m_class_id; }
    const std::type_info& type() const { return m_type; }
    size_t size() const { return m_size; }
    const std::string& sub_system() const { return m_sub_system; }
    const std::string& source_file() const { return m_source_file; }
    int source_line() const { return m_source_line; }

    const MALLOC_FN malloc_fn;
    const ALLOCATE_FN allocate_fn;
    const ALLOCATE_ARRAY_FN allocate_array_fn;
    const CONSTRUCTOR_FN constructor_fn;
    const DESTRUCTOR_FN destructor_fn;
    const SERIALIZER_FN serializer_fn;
    const VIRTUAL_THUNK_FN virtual_thunk_fn;
    const THIS_PTR_FN this_ptr_fn;

    bool flag1() const { return m_flag1; }
    bool flag2() const { return m_flag2; }

private:
    const PDB_THUNK_INFO* m_base;
    uint32_t m_class_id;
    // Two flags of the host's records; the stand-in keeps them unused.
    bool m_flag1;
    bool m_flag2;
    const std::type_info& m_type;
    size_t m_size;
    std::string m_sub_system;
    std::string m_source_file;
    int m_source_line;
};

// One segment of an archive in one direction. The transfers write in a
// writing segment and read (and check) in a reading one.
class PDB_BASE_SEGMENT
{
public:
    // BASE[.NAME]EXT of the archive's base path.
    static std::string filename(const PDB_ARCHIVE& archive, const std::string& name, const std::string& extension);

    virtual ~PDB_BASE_SEGMENT();
    PDB_BASE_SEGMENT(const PDB_BASE_SEGMENT&) = delete;
    PDB_BASE_SEGMENT& operator=(const PDB_BASE_SEGMENT&) = delete;

    bool is_reading() const { return m_reading; }
    const std::string& get_filename() const { return m_filename; }
    MEM_UTILS_CHUNK_ALLOC* get_chunk_alloc() const { return m_chunk_alloc; }

    // Context for the layer's messages: the field being transferred, the
    // source line, the element index of the collection (-1 outside one).
    void set_field(const char* field, int line)
    {
        m_field = field;
        m_line = line;
    }
    void set_element_index(long index) { m_element_index = index; }
    // The host's kind of the item being transferred; context only.
    void set_item_kind(int kind) { m_item_kind = kind; }
    int get_item_kind() const { return m_item_kind; }
    const char* get_field() const { return m_field; }
    int get_line() const { return m_line; }
    long get_element_index() const { return m_element_index; }

    void xfr_u32(uint32_t& value);
    void xfr_i32(int32_t& value);
    // Writing: `length` must be the string's size. Reading: the stored
    // length must equal `length`, which must fit in the bytes left.
    void xfr_string(std::string& value, uint32_t length);
    // Writing: the object through its class record's serializer (null
    // writes the null mark). Reading: a new object of the stored class,
    // which must be `thunk`'s, allocated with the segment's chunk allocator
    // (or the heap), constructed and read; null for the null mark. A read
    // that fails destroys and frees the object again.
    void xfr_ptr(void*& object, const PDB_THUNK_INFO& thunk);
    void xfr_begin_object(const PDB_THUNK_INFO& thunk, const void* object);
    void xfr_end_object(const PDB_THUNK_INFO& thunk, const void* object);
    void xfr_begin_collection();
    void xfr_end_collection();

    // Reading: a collection of `count` elements of at least `items_each`
    // items each must fit in the bytes left.
    void check_collection_size(uint32_t count, unsigned int items_each) const;
    size_t bytes_left() const { return m_data.size() - m_pos; }

    // Throws PDB_ERRC naming the file, the field and the element.
    [[noreturn]] void error(const std::string& what) const;

protected:
    PDB_BASE_SEGMENT(const PDB_ARCHIVE& archive, const std::string& name, const std::string& extension, bool reading,
                     MEM_UTILS_CHUNK_ALLOC* chunk_alloc);

private:
    friend void* pdb_read_segment_ptr(PDB_BASE_SEGMENT& segment, void (*xfr)(PDB_BASE_SEGMENT&, void*&));
    friend void pdb_write_segment_ptr(PDB_ARCHIVE& archive, PDB_BASE_SEGMENT& segment,
                                      void (*xfr)(PDB_BASE_SEGMENT&, void*&), void* object,
                                      CLW_COMPRESSION_TYPE compression);

    void put_tag(uint8_t tag);
    void put_u32(uint32_t value);
    void expect_tag(uint8_t tag, const char* what);
    uint32_t get_u32();
    void load();
    void finish_read();
    void finish_write();
    // Frees an object read by this segment.
    static void discard(const PDB_THUNK_INFO& thunk, void* object, MEM_UTILS_CHUNK_ALLOC* chunk_alloc);

    bool m_reading;
    std::string m_filename;
    MEM_UTILS_CHUNK_ALLOC* m_chunk_alloc;
    std::vector<unsigned char> m_data;
    size_t m_pos = 0;
    const char* m_field = "";
    int m_line = 0;
    long m_element_index = -1;
    int m_item_kind = 0;
    // The object a top-level pointer transfer read, freed when the segment
    // turns out bad after it.
    int m_depth = 0;
    const PDB_THUNK_INFO* m_top_thunk = nullptr;
    void* m_top_object = nullptr;
};

// The segment base of the engine's persistent classes.
class PDB_RTM_SEG_BASE : public PDB_BASE_SEGMENT
{
protected:
    using PDB_BASE_SEGMENT::PDB_BASE_SEGMENT;
};

// The segment base of the register-property database.
class PDB_NVD_SEG_BASE : public PDB_BASE_SEGMENT
{
protected:
    using PDB_BASE_SEGMENT::PDB_BASE_SEGMENT;
};

template <class BASE>
class PDB_SEGMENT_TEMPLATE : public BASE
{
public:
    PDB_SEGMENT_TEMPLATE(const PDB_ARCHIVE& archive, const std::string& name, const std::string& extension,
                         bool reading, MEM_UTILS_CHUNK_ALLOC* chunk_alloc)
        : BASE(archive, name, extension, reading, chunk_alloc)
    {}
};

// An archive on a base path. Written segments wait in temporary files until
// close renames them over their targets; an archive destroyed without a
// successful close removes them.
class PDB_ARCHIVE
{
public:
    PDB_ARCHIVE() = default;
    ~PDB_ARCHIVE();
    PDB_ARCHIVE(const PDB_ARCHIVE&) = delete;
    PDB_ARCHIVE& operator=(const PDB_ARCHIVE&) = delete;

    // An empty base path is PDB_INVALID_PATH_ERRC.
    void open(const std::string& base_path);
    // Renames the written segments into place; a failed rename is PDB_ERRC
    // and removes the temporaries not yet renamed.
    void close();
    bool is_open() const { return m_open; }
    const std::string& get_base_path() const { return m_base_path; }

    // Host side: a segment's bytes into a temporary file beside `target`.
    void stage(const std::string& target, const std::vector<unsigned char>& bytes);

private:
    struct PENDING
    {
        std::string target;
        std::string temporary;
    };
    void discard_pending();

    std::string m_base_path;
    bool m_open = false;
    std::vector<PENDING> m_pending;
};

using PDB_XFR_PTR_FN = void (*)(PDB_BASE_SEGMENT&, void*&);

// The transfer of one object pointer with the class record of T, for a
// segment of type SEG; each persistent class declares its own.
template <class SEG, class T>
void pdb_xfr_ptr_func(PDB_BASE_SEGMENT& segment, void*& object);

// The shared steps of the two calls below.
void* pdb_read_segment_ptr(PDB_BASE_SEGMENT& segment, PDB_XFR_PTR_FN xfr);
void pdb_write_segment_ptr(PDB_ARCHIVE& archive, PDB_BASE_SEGMENT& segment, PDB_XFR_PTR_FN xfr, void* object,
                           CLW_COMPRESSION_TYPE compression);

// Reads the object pointer of the segment (name, extension) of the open
// archive through `xfr`; the caller owns the result (null for a null
// pointer). A missing segment file is PDB_INVALID_PATH_ERRC; any other
// failure PDB_ERRC.
template <class SEG = PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>>
void* pdb_read_ptr(PDB_ARCHIVE& archive, const std::string& name, const std::string& extension, PDB_XFR_PTR_FN xfr,
                   MEM_UTILS_CHUNK_ALLOC* chunk_alloc, const char* /*sub_system*/)
{
    SEG segment(archive, name, extension, true, chunk_alloc);
    return pdb_read_segment_ptr(segment, xfr);
}

// Writes the object pointer into the segment (name, extension) of the open
// archive through `xfr`; the file is replaced at the archive's close. The
// two integers are not used; only compression type 0 is supported.
template <class SEG = PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>>
void pdb_write_ptr(PDB_ARCHIVE& archive, const std::string& name, const std::string& extension, PDB_XFR_PTR_FN xfr,
                   const void* object, int /*first*/, int /*second*/, CLW_COMPRESSION_TYPE compression)
{
    SEG segment(archive, name, extension, false, nullptr);
    pdb_write_segment_ptr(archive, segment, xfr, const_cast<void*>(object), compression);
}

// An archive file name for up to three names: "A", "A.B", "A.B.C" (empty
// or null names are left out).
std::string gen_generate_pdb_filename(const std::string& first, const std::string& second, const char* third);
