// The register-property database in the project database: its model file
// round trip, the hand-over of a flow, and the project database's save and
// load, through real files in a directory of each test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/nvd/nvd_rtm_database.h"
#include "host/ztcl/ztcl.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_nvd_handover.h"
#include "tests/support/rtm_test_run_state.h"

namespace {

// Every table filled, with the edge values of each field: a text of length
// 0, both flags, the largest gid and port values.
std::unique_ptr<NVD_RTM_DATABASE> l_filled()
{
    // The caller owns the result; the tests hand it on to a model or a flow with release().
    auto db = std::make_unique<NVD_RTM_DATABASE>();
    db->m_required_regs.insert(HDB_NAME_GUID(7, 42));
    db->m_required_regs.insert(HDB_NAME_GUID(0, 0));
    db->m_atom_dont_touch[HDB_NAME_GUID(3, 1)] = NVD_RTM_DONT_TOUCH_INFO("", false, false);
    db->m_atom_dont_touch[HDB_NAME_GUID(4, 1)] = NVD_RTM_DONT_TOUCH_INFO("On empty slot on port d: text", true, true);
    db->m_re_dont_touch[0xFFFFFFFEu] = NVD_RTM_DONT_TOUCH_INFO("re text", true, false);
    db->m_re_dont_touch[5] = NVD_RTM_DONT_TOUCH_INFO("other", false, false);
    db->m_re_regs[HDB_NAME_GUID(9, 2)] = 0xFFFFFFFEu;
    NVD_RTM_ITERM_INFO iterm;
    iterm.m_host_word = 77;  // not stored
    iterm.m_atom_name = HDB_NAME_GUID(11, 3);
    iterm.m_port_type = 0xFFFF;
    iterm.m_port_index = 2;
    db->m_iterm_regs[HDB_NAME_GUID(10, 3)] = iterm;
    return db;
}

// Binary mode keeps the bytes exact for comparison and patching. A file that cannot be opened
// gives an empty string.
std::string l_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tests of the file format call the model handler directly and need no design. The hand-over tests
// call flow(), which opens the example and with it the project database that model_path() and
// model() rely on.
class RtmNvdHandover : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_nvd_" + std::to_string(::getpid());
        // The name depends only on the process, so tests in the same process reuse it and must
        // start by removing what is left.
        std::filesystem::remove_all(m_dir);
        ::mkdir(m_dir.c_str(), 0777);
        // Files written with a relative path then land in the directory that TearDown() removes.
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
        KHD_ROOT::get()->get_model_service()->reset();
        KHD_ROOT::get()->reset();
        // Only the path is set. The directory is not created here, so tests that write through the
        // handler create it themselves.
        gen_set_db_dir_path_string(m_dir + "/db");
        msg_clear_records();
    }
    void TearDown() override
    {
        // The flow was made with the interpreter and the example's environment, so it goes before
        // both.
        m_flow.reset();
        // Null in tests that never called flow().
        if (m_interp != nullptr) {
            // The globally registered interpreter is cleared before deletion, so nothing can reach
            // a deleted one through it.
            ztcl_set_interpreter(nullptr);
            Tcl_DeleteInterp(m_interp);
        }
        close_example();
        KHD_ROOT::get()->get_model_service()->reset();
        KHD_ROOT::get()->reset();
        gen_set_db_dir_path_string("");
        std::error_code ec;
        // Leaves the directory before removing it. Both calls take an error code, so a failed
        // cleanup does not throw.
        std::filesystem::current_path(testing::TempDir(), ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    RTM_FLOW& flow()
    {
        // Built on first use and then kept, so repeated calls within a test go through the same
        // flow.
        if (m_flow == nullptr) {
            open_example("s27");
            // Tcl requires this call before the first interpreter is created.
            Tcl_FindExecutable(nullptr);
            m_interp = Tcl_CreateInterp();
            ztcl_set_interpreter(m_interp);
            m_flow = std::make_unique<RTM_FLOW>(m_interp, m_env);
        }
        return *m_flow;
    }

    static KDB_PATH model_path()
    {
        KDB_PATH path = KHD_ROOT::get()->get_design("")->get_current_project_db()->get_path();
        // Changes a copy; the project database keeps its own path.
        path.set_model("rtm");
        return path;
    }
    static RTM_NVD_MODEL* model()
    {
        // Null means that there is no such model or that it has another type, since dynamic_cast
        // passes a null pointer through.
        return dynamic_cast<RTM_NVD_MODEL*>(KHD_ROOT::get()->get_model_service()->find_model(model_path(), "rtm"));
    }

    std::string m_dir;
    // A plain pointer owned by the fixture and freed in TearDown().
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<RTM_FLOW> m_flow;
};

TEST_F(RtmNvdHandover, ModelFileRoundTripsEveryTable)
{
    RTM_NVD_MODEL_HANDLER handler("rtm", RTM_NVD_MODEL::get_pdb_type_extension());
    EXPECT_EQ(handler.get_type_extension(), "nvd");
    std::filesystem::create_directories(m_dir + "/db");
    const std::string file = m_dir + "/db/design.rtm.nvd";
    const KDB_PATH path("design", "rtm");

    // A model without a database writes nothing.
    std::unique_ptr<KDB_MODEL> empty(handler.create_new_model(path));
    // Refusing must also leave no file behind, and the read after it shows that a missing file
    // gives null and not an empty model.
    EXPECT_FALSE(handler.write_model_to_file(empty.get(), KDB_FILE(FIO_PATH(file)), true));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))), nullptr);

    auto written = std::make_unique<RTM_NVD_MODEL>();
    written->set_object(l_filled().release());
    ASSERT_TRUE(handler.write_model_to_file(written.get(), KDB_FILE(FIO_PATH(file)), true));
    // Kept as the reference for the reordered database further down.
    const std::string bytes = l_read(file);

    std::unique_ptr<KDB_MODEL> read(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))));
    RTM_NVD_MODEL* typed = dynamic_cast<RTM_NVD_MODEL*>(read.get());
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(typed->get_object(), nullptr);
    // The path comes from the argument of the read call, not from the file name.
    EXPECT_EQ(typed->get_path(), path);
    EXPECT_EQ(nvd_rtm_database_dump(*typed->get_object()), nvd_rtm_database_dump(*written->get_object()));
    // It was 77 when written. The dumps above are equal all the same, so they do not show this
    // field, and it needs a check of its own.
    EXPECT_EQ(typed->get_object()->m_iterm_regs[HDB_NAME_GUID(10, 3)].m_host_word, 0u);

    // Equal tables give equal files, whatever order the entries came in.
    NVD_RTM_DATABASE reordered;
    const NVD_RTM_DATABASE& original = *written->get_object();
    for (auto it = original.m_re_dont_touch.begin(); it != original.m_re_dont_touch.end(); ++it)
        reordered.m_re_dont_touch.insert(*it);
    for (const HDB_NAME_GUID& g : original.m_required_regs) reordered.m_required_regs.insert(g);
    for (const auto& e : original.m_atom_dont_touch) reordered.m_atom_dont_touch[e.first] = e.second;
    for (const auto& e : original.m_re_regs) reordered.m_re_regs[e.first] = e.second;
    for (const auto& e : original.m_iterm_regs) reordered.m_iterm_regs[e.first] = e.second;
    // `original` refers to the database replaced here, so it is not read after this line.
    written->set_object(new NVD_RTM_DATABASE(std::move(reordered)));
    ASSERT_TRUE(handler.write_model_to_file(written.get(), KDB_FILE(FIO_PATH(file)), true));
    EXPECT_EQ(l_read(file), bytes);
}

TEST_F(RtmNvdHandover, DamagedFileGivesNoModelAndPostsTheError)
{
    RTM_NVD_MODEL_HANDLER handler("rtm", "nvd");
    std::filesystem::create_directories(m_dir + "/db");
    const std::string file = m_dir + "/db/design.rtm.nvd";
    RTM_NVD_MODEL written;
    written.set_object(l_filled().release());
    ASSERT_TRUE(handler.write_model_to_file(&written, KDB_FILE(FIO_PATH(file)), true));
    const std::string bytes = l_read(file);
    // An empty file, one cut in the middle and one that lacks just its last byte, which leaves the
    // checksum incomplete.
    for (const size_t cut : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        // The temporary stream closes at the end of the statement, so the shortened file is
        // complete on disk before it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        msg_clear_records();
        EXPECT_EQ(handler.read_model_from_file(KDB_PATH("design", "rtm"), KDB_FILE(FIO_PATH(file))), nullptr) << cut;
        // Stops the test when nothing was posted, since back() on an empty list is undefined.
        ASSERT_FALSE(msg_posted_messages().empty()) << cut;
        EXPECT_EQ(msg_posted_messages().back().id, KDB_PERSISTENCE_ERROR_ID) << cut;
    }
}

// A file that passes the layer's checks but holds a key twice or a flag
// that is neither 0 nor 1 is refused like any damaged file.
TEST_F(RtmNvdHandover, InvalidContentGivesNoModel)
{
    RTM_NVD_MODEL_HANDLER handler("rtm", "nvd");
    std::filesystem::create_directories(m_dir + "/db");
    const std::string file = m_dir + "/db/design.rtm.nvd";
    // Patches the first u32 item of value `from` after `after` to `to` and
    // seals the segment again (end tag, FNV-1a checksum).
    auto patched = [&](NVD_RTM_DATABASE* db, const std::string& after, char from, char to) {
        // The local model takes the database over, so a caller must not use or pass the same
        // pointer again.
        RTM_NVD_MODEL model;
        model.set_object(db);
        EXPECT_TRUE(handler.write_model_to_file(&model, KDB_FILE(FIO_PATH(file)), true));
        std::string bytes = l_read(file);
        // Removes the end tag (1 byte) and the checksum (4 bytes), which are rebuilt after the
        // patch.
        bytes.resize(bytes.size() - 5);
        // An item is a type byte followed by the value with its low byte first, so values below
        // 256 differ only in the byte after the type.
        const std::string item{'\x01', from, '\0', '\0', '\0'};
        // If `after` is missing, the search starts at npos and finds nothing; the check below then
        // fails and the patch is skipped.
        const size_t at = bytes.find(item, bytes.find(after));
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) bytes[at + 1] = to;
        bytes.push_back(static_cast<char>(0x7F));
        // The checksum covers everything up to and including the new end tag. Without it the file
        // would be refused as damaged, before its content is looked at.
        uint32_t h = 2166136261u;
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 16777619u;
        }
        // Stored low byte first, like the items.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };

    auto twice = new NVD_RTM_DATABASE();
    twice->m_required_regs.insert(HDB_NAME_GUID(5, 0));
    twice->m_required_regs.insert(HDB_NAME_GUID(6, 0));
    // Turns the key (6, 0) into (5, 0), which is already there. The tables cannot hold a key
    // twice, so only a patched file can.
    patched(twice, "", '\x06', '\x05');
    auto flag = new NVD_RTM_DATABASE();
    flag->m_re_dont_touch[9] = NVD_RTM_DONT_TOUCH_INFO("text", true, false);
    const std::string flag_bytes_after = "text";
    for (int round = 0; round < 2; ++round) {
        // Done in the second round because both patches write the same file, and the first round
        // must read the duplicate key first. The flag stored as 1 after the text becomes 2.
        if (round == 1) patched(flag, flag_bytes_after, '\x01', '\x02');
        msg_clear_records();
        EXPECT_EQ(handler.read_model_from_file(KDB_PATH("design", "rtm"), KDB_FILE(FIO_PATH(file))), nullptr) << round;
        ASSERT_FALSE(msg_posted_messages().empty()) << round;
        // The text must name the actual reason, which shows that the content check refused the
        // file and not the checksum.
        EXPECT_NE(msg_posted_messages().back().text.find(round == 0 ? "key stored twice" : "flag"), std::string::npos)
            << msg_posted_messages().back().text;
    }
}

TEST_F(RtmNvdHandover, HandOverMakesTheModelRtmOfTheProjectDatabase)
{
    NVD_RTM_DATABASE* db = l_filled().release();
    // Taken now, because the second hand-over replaces this database and it must not be read after
    // that.
    const std::string dump = nvd_rtm_database_dump(*db);
    flow().serialize_nvd_rtm_database(db);
    RTM_NVD_MODEL* m = model();
    ASSERT_NE(m, nullptr);
    // The same pointer, so the model holds the database itself and not a copy.
    EXPECT_EQ(m->get_object(), db);
    EXPECT_EQ(m->get_type(), "rtm");
    const KDB_PATH& project = KHD_ROOT::get()->get_design("")->get_current_project_db()->get_path();
    EXPECT_EQ(m->get_path().get_design(), project.get_design());
    EXPECT_EQ(m->get_path().get_model(), "rtm");
    EXPECT_EQ(KHD_ROOT::get()->get_design("")->get_current_project_db()->get_model_count(), 1u);
    // The hand-over writes no file; the save does.
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/db/design.rtm.nvd"));

    // A second hand-over finds the handler (a second registration would be
    // an internal error) and the model, which takes the new database.
    NVD_RTM_DATABASE* second = new NVD_RTM_DATABASE();
    second->m_required_regs.insert(HDB_NAME_GUID(1, 1));
    flow().serialize_nvd_rtm_database(second);
    // The model object stays the same and only its database changes, so pointers to the model
    // survive a second hand-over.
    EXPECT_EQ(model(), m);
    EXPECT_EQ(m->get_object(), second);
    EXPECT_EQ(KHD_ROOT::get()->get_design("")->get_current_project_db()->get_model_count(), 1u);

    // Save and load: the model read back has the same path and equal tables.
    KDB_PROJECT_DB* project_db = KHD_ROOT::get()->get_design("")->get_current_project_db();
    // Taken before load(), which may replace the model and the database with it.
    const std::string second_dump = nvd_rtm_database_dump(*second);
    ASSERT_TRUE(project_db->save());
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/db/design.rtm.nvd"));
    ASSERT_TRUE(project_db->load());
    // Looked up again instead of reusing `m`, which may no longer be valid after the load.
    RTM_NVD_MODEL* loaded = model();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->get_object(), nullptr);
    EXPECT_EQ(loaded->get_path(), model_path());
    EXPECT_EQ(nvd_rtm_database_dump(*loaded->get_object()), second_dump);
    // The first database differs from the second, so this rules out that stale content was saved.
    EXPECT_NE(nvd_rtm_database_dump(*loaded->get_object()), dump);
}

TEST_F(RtmNvdHandover, LoadWithoutAFileFailsAndSaveOfAnEmptyProjectSucceeds)
{
    // Called first because it opens the example, and the next line needs its project database.
    RTM_FLOW& f = flow();
    KDB_PROJECT_DB* project_db = KHD_ROOT::get()->get_design("")->get_current_project_db();
    EXPECT_TRUE(project_db->save());
    // With no model in the project there is no file to miss, so loading succeeds.
    EXPECT_TRUE(project_db->load());
    f.serialize_nvd_rtm_database(new NVD_RTM_DATABASE());
    // Now there is a model but its file was never saved, so the load fails.
    EXPECT_FALSE(project_db->load());
    // Saving still works after the failed load, and the file it writes is what the next load
    // needs.
    ASSERT_TRUE(project_db->save());
    EXPECT_TRUE(project_db->load());
    ASSERT_NE(model(), nullptr);
    // Empty tables still count as a database: they are written and read back, unlike a model
    // without any database.
    EXPECT_EQ(nvd_rtm_database_dump(*model()->get_object()), nvd_rtm_database_dump(NVD_RTM_DATABASE()));
}

}  // namespace
