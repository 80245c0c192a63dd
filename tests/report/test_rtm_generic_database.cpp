// The generic database through real model files in a directory of each
// test's own: the round trip, the two exported functions, and files that
// are corrupted, truncated or cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gen/gen_path.h"
#include "host/kdb/kdb_pdb_model.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/pdb/pdb_class_thunk.h"
#include "rtm/report/rtm_generic_database.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using SEG = PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>;
using HANDLER = KDB_PDB_MODEL_HANDLER<RTM_GENERIC_DATABASE, (CLW_COMPRESSION_TYPE)0>;
using MODEL = KDB_PDB_MODEL<RTM_GENERIC_DATABASE>;

const char* const l_child_marker = "RTM_TEST_GENERIC_DB_CHILD";
const char* const l_child_dir = "RTM_TEST_GENERIC_DB_DIR";

std::map<std::string, int> l_entries(const RTM_GENERIC_DATABASE& db)
{
    std::map<std::string, int> out;
    for (const auto& e : db.m_c_cycle_map) out[e.first] = e.second;
    return out;
}

std::string l_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void l_write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The segment trailer of the stand-in's encoding: the end tag and the
// FNV-1a checksum of every byte before it. Used to seal a body cut short.
std::string l_seal(std::string body)
{
    body.push_back(static_cast<char>(0x7F));
    uint32_t h = 2166136261u;
    for (unsigned char c : body) {
        h ^= c;
        h *= 16777619u;
    }
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
    return body;
}

// Writes a segment whose items `s_body` writes, as a model file would hold.
std::function<void(PDB_BASE_SEGMENT&)> s_body;
void l_body_xfr(PDB_BASE_SEGMENT& segment, void*& /*object*/) { s_body(segment); }

void l_write_crafted(const std::string& archive_path, std::function<void(PDB_BASE_SEGMENT&)> body)
{
    s_body = std::move(body);
    PDB_ARCHIVE archive;
    archive.open(archive_path);
    pdb_write_ptr<SEG>(archive, "", ".rtm", &l_body_xfr, nullptr, 0, -1, CLW_COMPRESSION_NONE);
    archive.close();
}

// Reads the object part of a segment into a database of the test's own.
RTM_GENERIC_DATABASE* s_target = nullptr;
void l_read_into_target(PDB_BASE_SEGMENT& segment, void*& object)
{
    *s_target << dynamic_cast<SEG&>(segment);
    object = nullptr;
}

class RtmGenericDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rtm_generic_db_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        use_dir(m_dir);
        msg_clear_records();
    }
    void TearDown() override
    {
        service()->reset();
        gen_set_db_dir_path_string("");
        std::filesystem::remove_all(m_dir);
    }

    static void use_dir(const std::string& dir)
    {
        service()->reset();
        gen_set_db_dir_path_string(dir);
    }
    static KDB_MODEL_SERVICE* service() { return KHD_ROOT::get()->get_model_service(); }
    // What a new process sees: no model or handler in memory.
    static void forget_models() { service()->reset(); }

    std::string model_file() const { return m_dir + "/design.generic_rtm.rtm"; }
    std::string archive_path() const { return m_dir + "/design.generic_rtm"; }

    static void store(const std::map<std::string, int>& entries)
    {
        RTM_GENERIC_DATABASE db;
        for (const auto& e : entries) db.m_c_cycle_map[e.first] = e.second;
        rtm_write_to_generic_rtm_db(db);
    }

    static std::vector<std::string> error_texts()
    {
        std::vector<std::string> out;
        for (const MSG_POSTED& m : msg_posted_messages())
            if (m.type == MSG_POST_TYPE_ERROR && m.id == KDB_PERSISTENCE_ERROR_ID) out.push_back(m.text);
        return out;
    }

    size_t dir_entries() const
    {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(m_dir); it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }

    std::string m_dir;
};

}  // namespace

TEST_F(RtmGenericDatabase, ModelFileIsTheSegmentOfTheModelPath)
{
    EXPECT_EQ(rtm_generic_database_type_extension(), "rtm");
    store({{"clk", 1}});
    EXPECT_TRUE(std::filesystem::exists(model_file()));
    EXPECT_EQ(dir_entries(), 1u);  // no temporary left behind
}

TEST_F(RtmGenericDatabase, EntriesRoundTripThroughTheFile)
{
    const std::vector<std::map<std::string, int>> cases = {
        {},
        {{"", 4}},
        {{"clk", -7}, {"clk2", 0}, {"a b|c", 2147483647}},
    };
    for (const auto& entries : cases) {
        store(entries);
        forget_models();
        RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(l_entries(*db), entries);
        forget_models();
    }
    EXPECT_TRUE(error_texts().empty());
}

TEST_F(RtmGenericDatabase, ReadingIntoAFilledDatabaseEmptiesItFirst)
{
    RTM_GENERIC_DATABASE stored;
    stored.m_c_cycle_map["b"] = 2;
    l_write_crafted(m_dir + "/plain", [&stored](PDB_BASE_SEGMENT& s) { stored << dynamic_cast<SEG&>(s); });
    RTM_GENERIC_DATABASE filled;
    for (int i = 0; i < 100; ++i) filled.m_c_cycle_map["clk" + std::to_string(i)] = i;
    s_target = &filled;
    PDB_ARCHIVE archive;
    archive.open(m_dir + "/plain");
    EXPECT_EQ(pdb_read_ptr<SEG>(archive, "", ".rtm", &l_read_into_target, nullptr, "RTM"), nullptr);
    EXPECT_EQ(l_entries(filled), (std::map<std::string, int>{{"b", 2}}));
}

TEST_F(RtmGenericDatabase, GetWithoutTheModelIsNullAndKeepsTheHandler)
{
    EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);
    EXPECT_TRUE(service()->has_handler("generic_rtm"));
    EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);  // the registered handler is reused
    EXPECT_FALSE(std::filesystem::exists(model_file()));
}

TEST_F(RtmGenericDatabase, CallerObjectIsCopiedAndTheModelsOwnIsWrittenItself)
{
    {
        auto mine = std::make_unique<RTM_GENERIC_DATABASE>();
        mine->m_c_cycle_map["clk"] = 3;
        rtm_write_to_generic_rtm_db(*mine);
    }  // the caller's object is gone
    RTM_GENERIC_DATABASE* own = rtm_get_generic_rtm_db();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(l_entries(*own), (std::map<std::string, int>{{"clk", 3}}));
    EXPECT_EQ(rtm_get_generic_rtm_db(), own);

    own->m_c_cycle_map["clk"] = 4;
    rtm_write_to_generic_rtm_db(*own);
    EXPECT_EQ(rtm_get_generic_rtm_db(), own);  // not replaced by a copy
    forget_models();
    ASSERT_NE(rtm_get_generic_rtm_db(), nullptr);
    EXPECT_EQ(l_entries(*rtm_get_generic_rtm_db()), (std::map<std::string, int>{{"clk", 4}}));
}

TEST_F(RtmGenericDatabase, MissingFileReadsAsNullWithoutOpeningAnArchive)
{
    msg_set_debug_channel("kdb", 3);
    HANDLER handler("generic_rtm", "rtm");
    const KDB_PATH path("design", "generic_rtm");
    auto opened = [] {
        for (const MSG_DEBUG_LINE& l : msg_debug_lines())
            if (l.text.find("KDB_PDB_MODEL_HANDLER: reading from") != std::string::npos) return true;
        return false;
    };
    EXPECT_EQ(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(model_file()))), nullptr);
    EXPECT_FALSE(opened());
    store({{"clk", 1}});
    std::unique_ptr<KDB_MODEL> model(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(model_file()))));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->get_type(), "generic_rtm");
    EXPECT_TRUE(model->get_path() == path);
    EXPECT_TRUE(opened());
    msg_set_debug_channel("kdb", -1);
}

TEST_F(RtmGenericDatabase, SecondProcessReadsWhatTheFirstStored)
{
    if (rtm_test_is_child(l_child_marker)) {
        use_dir(getenv(l_child_dir));
        store({{"clk", 7}, {"Top-level Input ports", 2}});
        return;
    }
    rtm_test_run_in_child(l_child_marker, nullptr, {{l_child_dir, m_dir}});
    RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(l_entries(*db), (std::map<std::string, int>{{"Top-level Input ports", 2}, {"clk", 7}}));
}

// A model file that cannot be read: the error is posted once naming the
// file, no model is had and the file stays as it was; the next write makes
// a new model and replaces the file with a readable one.
TEST_F(RtmGenericDatabase, BadModelFilesArePostedOnceAndThenReplaced)
{
    store({{"abcdefgh", 5}});
    const std::string valid = l_read(model_file());
    const size_t key_at = valid.find("abcdefgh");
    ASSERT_NE(key_at, std::string::npos);

    struct CASE
    {
        const char* name;
        std::function<void()> make;
        const char* error;
    };
    const std::vector<CASE> cases = {
        {"empty file", [this] { l_write(model_file(), ""); }, "(byte 0): truncated segment"},
        {"text file", [this] { l_write(model_file(), "generic_rtm: clk=3\n"); }, "not an archive segment"},
        {"truncated", [this, valid] { l_write(model_file(), valid.substr(0, valid.size() - 9)); }, "checksum"},
        {"key past the end", [this, valid, key_at] { l_write(model_file(), l_seal(valid.substr(0, key_at + 3))); },
         "past the end"},
        {"bad tag",
         [this] {
             l_write_crafted(archive_path(), [](PDB_BASE_SEGMENT& s) {
                 int32_t wrong = 1;
                 s.xfr_i32(wrong);
             });
         },
         "bad tag: expected object pointer, found i32"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const std::string before = l_read(model_file());
        forget_models();
        msg_clear_records();
        EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);
        const std::vector<std::string> errors = error_texts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(model_file()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);
        EXPECT_EQ(l_read(model_file()), before);
        RTM_GENERIC_DATABASE mine;
        mine.m_c_cycle_map["clk"] = 6;
        EXPECT_EQ(rtm_internal_error([&] { rtm_write_to_generic_rtm_db(mine); }), "<no internal error>");
        EXPECT_EQ(error_texts().size(), 1u);
        forget_models();
        ASSERT_NE(rtm_get_generic_rtm_db(), nullptr);
        EXPECT_EQ(l_entries(*rtm_get_generic_rtm_db()), (std::map<std::string, int>{{"clk", 6}}));
        EXPECT_EQ(error_texts().size(), 1u);
    }
}

// A process killed while it writes a model file (here by SIGXFSZ at the
// size limit, in the middle of the temporary file) leaves the old file, or
// none when there was none: never an empty or partial one.
TEST_F(RtmGenericDatabase, KilledWriteLeavesTheOldFileOrNone)
{
    HANDLER handler("generic_rtm", "rtm");
    auto model_of = [&handler](int entries) {
        std::unique_ptr<KDB_MODEL> model(handler.create_new_model(KDB_PATH("design", "generic_rtm")));
        auto* db = new RTM_GENERIC_DATABASE();
        for (int i = 0; i < entries; ++i) db->m_c_cycle_map["clock_" + std::to_string(i)] = i;
        dynamic_cast<MODEL&>(*model).set_object(db);
        return model;
    };
    auto killed_write = [&](KDB_MODEL* model) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            struct rlimit small = {4096, 4096};
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &small);
            handler.write_model_to_file(model, KDB_FILE(FIO_PATH(model_file())), false);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    };
    // Large enough to pass the limit.
    std::unique_ptr<KDB_MODEL> big = model_of(2000);

    killed_write(big.get());
    EXPECT_FALSE(std::filesystem::exists(model_file()));
    EXPECT_EQ(dir_entries(), 1u);  // the temporary is left, and nothing else

    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    std::unique_ptr<KDB_MODEL> small = model_of(1);
    ASSERT_TRUE(handler.write_model_to_file(small.get(), KDB_FILE(FIO_PATH(model_file())), false));
    const std::string before = l_read(model_file());
    killed_write(big.get());
    EXPECT_EQ(l_read(model_file()), before);
    std::unique_ptr<KDB_MODEL> read(
        handler.read_model_from_file(KDB_PATH("design", "generic_rtm"), KDB_FILE(FIO_PATH(model_file()))));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(l_entries(*dynamic_cast<MODEL&>(*read).get_object()), (std::map<std::string, int>{{"clock_0", 0}}));
    EXPECT_TRUE(error_texts().empty());
}

// Object parts written by hand after the real pointer mark.
class RtmGenericDatabaseCrafted : public RtmGenericDatabase
{
protected:
    // The pointer mark of the class, then `inside` between the object marks.
    // With `trailing`, one more u32 after the pointer transfer.
    void write_object(std::function<void(PDB_BASE_SEGMENT&)> inside, bool trailing = false)
    {
        s_inside = std::move(inside);
        l_write_crafted(archive_path(), [trailing](PDB_BASE_SEGMENT& s) {
            RAW raw;
            void* p = &raw;
            s.xfr_ptr(p, s_raw_thunk);
            uint32_t extra = 0;
            if (trailing) s.xfr_u32(extra);
        });
    }

    // A class whose serializer writes the hand-made part under the real
    // class id's marks: registered under another id, its pointer mark is
    // patched to the real id by writing through the real record's marks.
    struct RAW
    {
        void operator<<(SEG& s)
        {
            s.xfr_begin_object(RTM_GENERIC_DATABASE::s_thunk, this);
            s_inside(s);
            s.xfr_end_object(RTM_GENERIC_DATABASE::s_thunk, this);
        }
        static const PDB_THUNK_INFO s_thunk;
    };
    static std::function<void(PDB_BASE_SEGMENT&)> s_inside;
    static const PDB_THUNK_INFO& s_raw_thunk;

    std::string read_error()
    {
        // The pointer mark names RAW's class id: make it the real one.
        std::string bytes = l_read(model_file());
        const uint32_t raw_id = RAW::s_thunk.class_id();
        const uint32_t real_id = RTM_GENERIC_DATABASE::s_class_id;
        const std::string from(reinterpret_cast<const char*>(&raw_id), 4);
        const std::string to(reinterpret_cast<const char*>(&real_id), 4);
        const size_t at = bytes.find(from);
        if (at != std::string::npos) {
            bytes.replace(at, 4, to);
            bytes = l_seal(bytes.substr(0, bytes.size() - 5));
            l_write(model_file(), bytes);
        }
        forget_models();
        msg_clear_records();
        EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);
        const std::vector<std::string> errors = error_texts();
        return errors.size() == 1 ? errors[0] : std::string("<") + std::to_string(errors.size()) + " errors>";
    }
};

std::function<void(PDB_BASE_SEGMENT&)> RtmGenericDatabaseCrafted::s_inside;
const PDB_THUNK_INFO RtmGenericDatabaseCrafted::RAW::s_thunk(
    &RtmGenericDatabaseCrafted::RAW::s_thunk, 0x7E57C1A5, &PDB_CLASS_THUNK<RAW>::malloc_fn,
    &PDB_CLASS_THUNK<RAW>::allocate_fn, &PDB_CLASS_THUNK<RAW>::allocate_array_fn, &PDB_CLASS_THUNK<RAW>::constructor_fn,
    &PDB_CLASS_THUNK<RAW>::destructor_fn, &PDB_CLASS_THUNK<RAW>::serializer_fn, &PDB_CLASS_THUNK<RAW>::virtual_thunk_fn,
    &PDB_CLASS_THUNK<RAW>::this_ptr_fn, false, false, typeid(RAW), sizeof(RAW), "TEST", __FILE__, __LINE__);
const PDB_THUNK_INFO& RtmGenericDatabaseCrafted::s_raw_thunk = RtmGenericDatabaseCrafted::RAW::s_thunk;

TEST_F(RtmGenericDatabaseCrafted, CountsAndLengthsAreCheckedBeforeUse)
{
    struct CASE
    {
        const char* name;
        std::function<void(PDB_BASE_SEGMENT&)> inside;
        const char* error;
    };
    auto u32 = [](PDB_BASE_SEGMENT& s, uint32_t v) { s.xfr_u32(v); };
    const std::vector<CASE> cases = {
        {"count at the limit", [u32](PDB_BASE_SEGMENT& s) { u32(s, PDB_MAX_COLLECTION_SIZE); },
         "size < PDB_MAX_COLLECTION_SIZE"},
        {"count without its entries", [u32](PDB_BASE_SEGMENT& s) { u32(s, 1000000); }, "cannot fit"},
        {"key length beyond its bytes",
         [u32](PDB_BASE_SEGMENT& s) {
             u32(s, 1);
             s.xfr_begin_collection();
             u32(s, 4000000000u);
             std::string key = "ab";
             s.xfr_string(key, 2);
             int32_t v = 1;
             s.xfr_i32(v);
             s.xfr_end_collection();
         },
         "bytes where 4000000000 were announced"},
        {"missing end of collection",
         [u32](PDB_BASE_SEGMENT& s) {
             u32(s, 0);
             s.xfr_begin_collection();
         },
         "bad tag: expected end of collection, found end of object"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        write_object(c.inside);
        const std::string error = read_error();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find(model_file()), std::string::npos) << error;
    }
}

TEST_F(RtmGenericDatabaseCrafted, BytesAfterTheObjectAreRefused)
{
    write_object(
        [](PDB_BASE_SEGMENT& s) {
            uint32_t one = 1, length = 3;
            std::string key = "clk";
            int32_t value = 2;
            s.xfr_u32(one);
            s.xfr_begin_collection();
            s.xfr_u32(length);
            s.xfr_string(key, length);
            s.xfr_i32(value);
            s.xfr_end_collection();
        },
        true);
    const std::string error = read_error();
    EXPECT_NE(error.find("5 bytes after the last item"), std::string::npos) << error;
}

TEST_F(RtmGenericDatabaseCrafted, UnknownClassIdIsRefused)
{
    write_object([](PDB_BASE_SEGMENT& s) {
        uint32_t zero = 0;
        s.xfr_u32(zero);
        s.xfr_begin_collection();
        s.xfr_end_collection();
    });
    // RAW's own id in the pointer mark: a class the reader does not expect.
    forget_models();
    msg_clear_records();
    EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);
    ASSERT_EQ(error_texts().size(), 1u);
    EXPECT_NE(error_texts()[0].find("class id 0x7e57c1a5 where 0xde7ea868 was expected"), std::string::npos)
        << error_texts()[0];
    {
        // An id no record has.
        std::string bytes = l_read(model_file());
        const uint32_t raw_id = RAW::s_thunk.class_id();
        const uint32_t other = 0x0BADC1A5;
        const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&raw_id), 4));
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 4, std::string(reinterpret_cast<const char*>(&other), 4));
        l_write(model_file(), l_seal(bytes.substr(0, bytes.size() - 5)));
    }
    forget_models();
    msg_clear_records();
    EXPECT_EQ(rtm_get_generic_rtm_db(), nullptr);
    ASSERT_EQ(error_texts().size(), 1u);
    EXPECT_NE(error_texts()[0].find("unknown class id 0x0badc1a5"), std::string::npos) << error_texts()[0];
}

TEST_F(RtmGenericDatabaseCrafted, ClockNamedTwiceIsRejectedOnceAllEntriesAreRead)
{
    write_object([](PDB_BASE_SEGMENT& s) {
        uint32_t count = 2;
        s.xfr_u32(count);
        s.xfr_begin_collection();
        for (int32_t v : {1, 2}) {
            uint32_t length = 3;
            std::string key = "clk";
            s.xfr_u32(length);
            s.xfr_string(key, length);
            s.xfr_i32(v);
        }
        s.xfr_end_collection();
    });
    std::string bytes = l_read(model_file());
    const uint32_t raw_id = RAW::s_thunk.class_id();
    const uint32_t real_id = RTM_GENERIC_DATABASE::s_class_id;
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&raw_id), 4));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, std::string(reinterpret_cast<const char*>(&real_id), 4));
    l_write(model_file(), l_seal(bytes.substr(0, bytes.size() - 5)));
    forget_models();
    EXPECT_EQ(rtm_internal_error([] { rtm_get_generic_rtm_db(); }), "size == (UINT)_hash_map.size()");
}

TEST_F(RtmGenericDatabase, UnwritableModelFileKeepsTheOldOneAndIsWriteOk)
{
    store({{"clk", 1}});
    const std::string before = l_read(model_file());
    // Writes past a few bytes fail, for root too.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 8;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RTM_GENERIC_DATABASE* own = rtm_get_generic_rtm_db();
    ASSERT_NE(own, nullptr);
    own->m_c_cycle_map["clk"] = 2;
    const std::string error = rtm_internal_error([own] { rtm_write_to_generic_rtm_db(*own); });
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, "write_ok");
    EXPECT_EQ(l_read(model_file()), before);
    EXPECT_EQ(dir_entries(), 1u);
    EXPECT_EQ(error_texts().size(), 1u);

    // A directory that cannot hold the model.
    use_dir("/proc/rtm_generic_db");
    RTM_GENERIC_DATABASE mine;
    EXPECT_EQ(rtm_internal_error([&] { rtm_write_to_generic_rtm_db(mine); }), "write_ok");
}

TEST_F(RtmGenericDatabase, FailedRenameAtCloseThrowsAndLeavesNoTemporary)
{
    // A non-empty directory where the segment file would go.
    std::filesystem::create_directories(m_dir + "/blocked.rtm/inside");
    RTM_GENERIC_DATABASE db;
    PDB_ARCHIVE archive;
    archive.open(m_dir + "/blocked");
    pdb_write_ptr<SEG>(archive, "", ".rtm", &pdb_xfr_ptr_func<SEG, RTM_GENERIC_DATABASE>, &db, 0, -1,
                       CLW_COMPRESSION_NONE);
    EXPECT_EQ(dir_entries(), 2u);  // the temporary waits for the close
    try {
        archive.close();
        ADD_FAILURE() << "close succeeded";
    } catch (const PDB_ERRC& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot write " + m_dir + "/blocked.rtm"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir_entries(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/blocked.rtm/inside"));

    // The handler answers false for it, and for a model without a database.
    HANDLER handler("generic_rtm", "rtm");
    std::unique_ptr<KDB_MODEL> model(handler.create_new_model(KDB_PATH("design", "generic_rtm")));
    EXPECT_FALSE(handler.write_model_to_file(model.get(), KDB_FILE(FIO_PATH(model_file())), false));
    EXPECT_FALSE(std::filesystem::exists(model_file()));
    dynamic_cast<MODEL&>(*model).set_object(new RTM_GENERIC_DATABASE());
    EXPECT_FALSE(handler.write_model_to_file(model.get(), KDB_FILE(FIO_PATH(m_dir + "/blocked.rtm")), false));
    EXPECT_EQ(error_texts().size(), 1u);
    EXPECT_EQ(dir_entries(), 1u);
}

TEST_F(RtmGenericDatabase, NumericModelNamesAreRefused)
{
    for (const char* name : {"0", "123"}) {
        try {
            KDB_PATH path("design", name);
            ADD_FAILURE() << name;
        } catch (const PDB_INVALID_PATH_ERRC& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot have numeric model: \"") + name + "\"");
        }
    }
    KDB_PATH path("design");
    EXPECT_THROW(path.set_model("42"), PDB_INVALID_PATH_ERRC);
    path.set_model("rtm2");
    EXPECT_EQ(path.get_model(), "rtm2");
}

TEST_F(RtmGenericDatabase, LibraryExportsBothFunctions)
{
    const std::string command = std::string("nm -D --defined-only ") + RTM_ENGINE_LIB + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) symbols += buffer;
    const int status = pclose(pipe);
    if (status != 0 || symbols.empty()) GTEST_SKIP() << "nm is not available";
    EXPECT_NE(symbols.find(" T _Z22rtm_get_generic_rtm_dbv\n"), std::string::npos);
    EXPECT_NE(symbols.find(" T _Z27rtm_write_to_generic_rtm_dbR20RTM_GENERIC_DATABASE\n"), std::string::npos);
}

TEST_F(RtmGenericDatabase, ClassRecordMakesObjectsFromTheHeapOrAChunkAllocator)
{
    const PDB_THUNK_INFO& thunk = RTM_GENERIC_DATABASE::s_thunk;
    EXPECT_EQ(PDB_THUNK_INFO::find(0xDE7EA868), &thunk);
    EXPECT_EQ(thunk.sub_system(), "RTM");
    EXPECT_EQ(thunk.size(), sizeof(RTM_GENERIC_DATABASE));

    // Read into chunk memory: the allocator owns it, the object is only
    // destroyed.
    store({{"clk", 2}});
    MEM_UTILS_CHUNK_ALLOC chunks;
    PDB_ARCHIVE archive;
    archive.open(archive_path());
    void* object = pdb_read_ptr<SEG>(archive, "", ".rtm", &pdb_xfr_ptr_func<SEG, RTM_GENERIC_DATABASE>, &chunks, "RTM");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 8, 0u);
    EXPECT_EQ(l_entries(*static_cast<RTM_GENERIC_DATABASE*>(object)), (std::map<std::string, int>{{"clk", 2}}));
    thunk.destructor_fn(object);

    // An array of empty databases, from the heap and from the chunks.
    void* heap = thunk.allocate_array_fn(thunk, 3, nullptr);
    void* chunked = thunk.allocate_array_fn(thunk, 2, &chunks);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<RTM_GENERIC_DATABASE*>(heap)[i].m_c_cycle_map.size(), 0u);
    static_cast<RTM_GENERIC_DATABASE*>(heap)[2].m_c_cycle_map["x"] = 1;
    PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::free_array(heap);
    for (int i = 0; i < 2; ++i) static_cast<RTM_GENERIC_DATABASE*>(chunked)[i].~RTM_GENERIC_DATABASE();
    thunk.constructor_fn(nullptr);  // nothing to construct
    EXPECT_EQ(thunk.virtual_thunk_fn(nullptr), &thunk);
}
