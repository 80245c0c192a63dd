// Memory relief around the solve and the temporary port-map model.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/flow/rtm_unload.h"

namespace {

using CFG = RTM_CFG;

// Any failure of stat counts as absence, not only a missing file.
bool l_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Returns the condition text of the internal error that f raises, so a test can tell which check
// fired. Exceptions of other types are not caught here.
std::string l_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression();
    }
    return "";
}

// The port maps, model service, partitions, switches and current device are shared by the whole
// process. SetUp therefore rebuilds them for each test, and a test may change them freely. The
// tests then drive RTM_UNLOAD and compare the shared state with m_original.
class RtmUnload : public testing::Test
{
protected:
    RtmUnload() : m_device(3, 2, 1) {}

    void SetUp() override
    {
        DMGR_UTILITY::set_current_device(&m_device);
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_db_dir = testing::TempDir() + "rtm_unload_" + std::to_string(::getpid());
        ::mkdir(m_db_dir.c_str(), 0777);
        gen_set_db_dir_path_string(m_db_dir);

        port_maps()->clear();
        port_maps()->add_map(3, {"dataa", "datab"});
        port_maps()->add_map(9, {"clk", "", "ena"});
        // A copy by value, so it keeps the contents while the live maps are emptied and refilled.
        m_original = *port_maps();

        KHD_ROOT::get()->clear_partitions();
        KHD_ROOT::get()->get_model_service()->reset();
        store()->add_model(U2B2_MAPPING_MODEL::s_model_type_string, std::make_unique<U2B2_MAPPING_MODEL>());

        // All three kinds of relief start switched on; tests that need one off clear it after this
        // point.
        CFG::RTM_UNLOAD_U2B2_PORT_MAP_DB.m_value = true;
        CFG::RTM_UNLOAD_U2B2_MODEL.m_value = true;
        CFG::RTM_UNLOAD_DYGR.m_value = true;
        m_dygr = std::make_unique<RTM_DYGR>(false, nullptr, nullptr);
    }

    void TearDown() override
    {
        // Teardown runs against the order of SetUp: the wrapper goes while the device is still the
        // current one.
        m_dygr.reset();
        KHD_ROOT::get()->clear_partitions();
        KHD_ROOT::get()->get_model_service()->reset();
        gen_set_db_dir_path_string("");
        DMGR_UTILITY::set_current_device(nullptr);
        std::error_code ec;
        // This overload reports a failure through ec instead of throwing, so a failed cleanup does
        // not fail the test.
        std::filesystem::remove_all(m_db_dir, ec);
    }

    static U2B2_PORT_MAP_DB* port_maps() { return DBCM_BUNDLE_SINGLETON::get_bundle()->get_u2b2_port_map_db(); }

    KDB_MODEL_STORE* store()
    {
        // SetUp clears the partitions, so its first call creates the one partition and later calls
        // find it again.
        if (KHD_ROOT::get()->get_partitions().empty()) KHD_ROOT::get()->add_partition("|");
        return KHD_ROOT::get()->get_partitions().front()->get_model_store(KHD_PARTITION::s_unspecified);
    }

    // The cast gives null for another kind of die information, so route_loaded() depends on the
    // device holding a DYGR_DIE_INFO.
    DYGR_DIE_INFO* die() { return dynamic_cast<DYGR_DIE_INFO*>(m_device.get_die_info()); }
    bool route_loaded() { return die()->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE); }
    bool mapping_model_present() { return store()->has_model(U2B2_MAPPING_MODEL::s_model_type_string); }
    std::string temp_model_file()
    {
        // Asking the service for the name makes the tests look at the very file it would use for
        // this path and type.
        return KHD_ROOT::get()->get_model_service()->get_model_file_name(RTM_TEMP_MODEL::get_temp_kdb_model_path(),
                                                                         RTM_TEMP_MODEL::s_model_type_string);
    }
    // Tests compare this count with 1 outright, which relies on the service reset in SetUp.
    int model_writes() { return KHD_ROOT::get()->get_model_service()->get_write_count(); }

    // Everything as the run found it.
    void expect_all_loaded()
    {
        EXPECT_TRUE(port_maps()->are_maps_loaded());
        // The loaded flag alone would not reveal maps that came back with different contents.
        EXPECT_TRUE(*port_maps() == m_original);
        EXPECT_TRUE(route_loaded());
    }
    void expect_all_unloaded()
    {
        EXPECT_FALSE(port_maps()->are_maps_loaded());
        // An empty table shows that the maps themselves were released and not just marked so.
        EXPECT_EQ(port_maps()->num_maps(), 0u);
        EXPECT_FALSE(route_loaded());
    }

    DEV_DEVICE m_device;
    std::string m_db_dir;
    U2B2_PORT_MAP_DB m_original;
    std::unique_ptr<RTM_DYGR> m_dygr;
};

TEST_F(RtmUnload, EarlyRetimingUnloadsNothingButReloadStillBringsBackRouteData)
{
    // With true as first argument both unload calls leave everything alone. The second would
    // otherwise raise an error, since no reload_if_necessary came before it.
    RTM_UNLOAD relief(true, m_dygr.get());
    relief.unload("pre-retime_circuit");
    relief.unload_if_necessary("post-clock-legality");
    expect_all_loaded();
    EXPECT_TRUE(mapping_model_present());
    EXPECT_FALSE(l_exists(temp_model_file()));

    // Route data that something else released comes back.
    die()->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    // No unload took place, yet this raises no error for the port maps, unlike the same call on an
    // object made with false.
    relief.reload("post-retime_circuit");
    EXPECT_TRUE(route_loaded());
}

TEST_F(RtmUnload, UnloadReleasesEachResourceAndReloadBringsBackMapsAndRouteGraph)
{
    RTM_UNLOAD relief(false, m_dygr.get());
    relief.unload("pre-retime_circuit");
    expect_all_unloaded();
    EXPECT_FALSE(mapping_model_present());
    // The released maps now exist only in this file, which the reload below reads.
    EXPECT_TRUE(l_exists(temp_model_file()));

    // A second unload finds everything released.
    relief.unload("again");
    // The maps are already out, so writing again would replace the good copy with an empty one.
    EXPECT_EQ(model_writes(), 1);

    relief.reload("post-retime_circuit");
    expect_all_loaded();
    // The mapping models are never brought back here.
    EXPECT_FALSE(mapping_model_present());
}

TEST_F(RtmUnload, PortMapsAreSavedOncePerObjectAndTheCopyIsDeletedWithIt)
{
    {
        RTM_UNLOAD relief(false, m_dygr.get());
        for (int cycle = 0; cycle < 3; ++cycle) {
            // Only the first pass writes the file. The reload leaves it on disk, so passes two and
            // three release the maps without saving them again.
            relief.unload("cycle");
            relief.reload("cycle");
            expect_all_loaded();
        }
        EXPECT_EQ(model_writes(), 1);
        EXPECT_TRUE(l_exists(temp_model_file()));
    }
    // The inner block ends the object's life, and its destructor removes the file.
    EXPECT_FALSE(l_exists(temp_model_file()));

    // Without a write there is nothing to delete, and nothing is touched.
    const int writes = model_writes();
    {
        RTM_UNLOAD relief(false, m_dygr.get());
        // The maps are loaded at this point, so the pair records that and releases nothing; the
        // count stays at 1.
        relief.reload_if_necessary("pair");
        relief.unload_if_necessary("pair");
    }
    EXPECT_EQ(model_writes(), writes);
}

// The destructor has to read the maps back before it deletes the file, or their only copy would be
// lost.
TEST_F(RtmUnload, DestroyingWhileMapsAreReleasedBringsThemBackFirst)
{
    {
        RTM_UNLOAD relief(false, m_dygr.get());
        relief.unload("pre-retime_circuit");
        EXPECT_FALSE(port_maps()->are_maps_loaded());
    }
    EXPECT_TRUE(port_maps()->are_maps_loaded());
    EXPECT_TRUE(*port_maps() == m_original);
    EXPECT_FALSE(l_exists(temp_model_file()));
}

// Each reload_if_necessary puts the state it found on a stack, and the matching
// unload_if_necessary takes it off. With a single flag the inner pair would overwrite the outer
// record, and the last call would leave everything loaded.
TEST_F(RtmUnload, IfNecessaryPairsNest)
{
    RTM_UNLOAD relief(false, m_dygr.get());
    relief.unload("pre-retime_circuit");

    relief.reload_if_necessary("pre-clock-legality");  // records "was released", brings back
    expect_all_loaded();
    relief.reload_if_necessary("inner");  // records "was loaded"
    relief.unload_if_necessary("inner");  // so leaves everything loaded
    expect_all_loaded();
    relief.unload_if_necessary("post-clock-legality");
    expect_all_unloaded();
    EXPECT_EQ(model_writes(), 1);
}

TEST_F(RtmUnload, PairWhileLoadedLeavesLoadedButReleasesMappingModelsOnce)
{
    RTM_UNLOAD relief(false, m_dygr.get());
    relief.reload_if_necessary("pre-clock-legality");
    relief.unload_if_necessary("post-clock-legality");
    expect_all_loaded();
    // The mapping models go even though the recorded state keeps the maps and route data loaded.
    // The maps were never released, so no file is written.
    EXPECT_FALSE(mapping_model_present());
    EXPECT_FALSE(l_exists(temp_model_file()));
}

TEST_F(RtmUnload, MisuseIsAnInternalError)
{
    struct CASE
    {
        const char* name;
        std::function<void(RTM_UNLOAD&)> misuse;
        const char* expression;
    };
    // The expected texts are the failed conditions as written in the code, so renaming one of
    // those members changes them too.
    const std::vector<CASE> cases = {
        {"reload without unload", [](RTM_UNLOAD& r) { r.reload("x"); }, "m_is_u2b2_port_map_unloaded"},
        {"unpaired port-map unload", [](RTM_UNLOAD& r) { r.unload_u2b2_port_map_db_if_necessary(); },
         "!m_u2b2_port_map_was_unloaded.empty()"},
        {"unpaired route-graph unload", [](RTM_UNLOAD& r) { r.unload_dygr_if_necessary(); },
         "!m_dygr_was_unloaded.empty()"},
    };
    for (const CASE& c : cases) {
        // A new object for each case keeps the records of one misuse out of the next.
        RTM_UNLOAD relief(false, m_dygr.get());
        EXPECT_EQ(l_error_of([&] { c.misuse(relief); }), c.expression) << c.name;
    }

    // An object may be built without the wrapper; the error comes only when an operation needs it.
    RTM_UNLOAD without_dygr(false, nullptr);
    EXPECT_EQ(l_error_of([&] { without_dygr.unload_dygr(); }), "m_rtm_dygr");
    EXPECT_EQ(l_error_of([&] { without_dygr.reload_dygr_if_necessary(); }), "m_rtm_dygr");

    // With the relief switched off the same calls do nothing (the route
    // graph's reload is not gated, and still needs the wrapper).
    CFG::RTM_UNLOAD_U2B2_PORT_MAP_DB.m_value = false;
    CFG::RTM_UNLOAD_DYGR.m_value = false;
    RTM_UNLOAD off(false, m_dygr.get());
    // Neither call has its partner, so this also shows that the switches are looked at before the
    // pairing checks.
    EXPECT_EQ(l_error_of([&] {
                  off.reload("x");
                  off.unload_if_necessary("y");
              }),
              "");
}

TEST_F(RtmUnload, MemoryLinesFrameEachOperation)
{
    msg_set_debug_channel("rtm", 2);
    msg_clear_records();
    // The values are bytes and the log prints them in units of 2^30, so 3ull << 30 appears as
    // 3.0000. The ull suffix is needed because 3 << 30 does not fit a 32-bit int.
    mem_info_set_test_usage(3ull << 30, 5ull << 30);
    RTM_MEM::m_curr_peak = 4ull << 30;
    // With these two off, the mapping model is the only thing left to release, so one line stands
    // between the two memory lines.
    CFG::RTM_UNLOAD_U2B2_PORT_MAP_DB.m_value = false;
    CFG::RTM_UNLOAD_DYGR.m_value = false;
    RTM_UNLOAD relief(false, m_dygr.get());
    relief.unload("pre-retime_circuit");
    mem_info_clear_test_usage();
    msg_set_debug_channel("rtm", -1);

    std::vector<std::string> lines;
    // The lines are collected while relief still exists, so nothing its destructor might log can
    // get in.
    for (const MSG_DEBUG_LINE& l : msg_debug_lines()) lines.push_back(l.text);
    const std::vector<std::string> expected = {
        "Allocated: 3.0000   Peak: 5.0000   RTM_MEM::peak 4.0000  - Pre-Unload: pre-retime_circuit",
        "Unloading U2B2 model",
        "Allocated: 3.0000   Peak: 5.0000   RTM_MEM::peak 4.0000  - Post-Unload: pre-retime_circuit",
    };
    EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// The temporary model
// ---------------------------------------------------------------------------

class OTHER_MODEL : public KDB_MODEL
{
public:
    // The header type is what sets this model apart; "other" differs from the type the temporary
    // model code expects.
    OTHER_MODEL() { get_header().set_type("other"); }
};

TEST_F(RtmUnload, TemporaryModelRoundTripsThePortMapsAndHandsOverOwnership)
{
    RTM_TEMP_MODEL::write_to_temp_kdb_model(port_maps());
    RTM_TEMP_MODEL::write_to_temp_kdb_model(port_maps());  // the registered handler is reused
    EXPECT_TRUE(KHD_ROOT::get()->get_model_service()->has_handler("rtm_temp"));

    // Each read gives the caller ownership of the maps, hence the unique_ptr. The second read must
    // deliver them again although the first took them away.
    for (int read = 0; read < 2; ++read) {
        std::unique_ptr<U2B2_PORT_MAP_DB> copy(RTM_TEMP_MODEL::read_from_temp_kdb_model());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(*copy == m_original);
        // The model keeps no pointer to what it handed over.
        auto* model = dynamic_cast<RTM_TEMP_MODEL*>(KHD_ROOT::get()->get_model_service()->get_model(
            RTM_TEMP_MODEL::get_temp_kdb_model_path(), "rtm_temp", KDB_MODEL_SERVICE::ACCESS_READ));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->get_port_map_db(), nullptr);
    }

    RTM_TEMP_MODEL::delete_temp_kdb_model();
    EXPECT_FALSE(l_exists(temp_model_file()));
}

TEST_F(RtmUnload, HandlerRefusesForeignModelsAndAModelWithoutMapsIsAnError)
{
    RTM_TEMP_MODEL_HANDLER handler;
    EXPECT_EQ(handler.name_of_handled_type(), "rtm_temp");
    EXPECT_EQ(handler.get_type_extension(), "cdb");
    const std::string file = m_db_dir + "/foreign.cdb";
    OTHER_MODEL other;
    // A foreign or null model is refused with false, not with an internal error, and no file may
    // be left behind.
    EXPECT_FALSE(handler.write_model_to_file(&other, KDB_FILE(FIO_PATH(file)), true));
    EXPECT_FALSE(handler.write_model_to_file(nullptr, KDB_FILE(FIO_PATH(file)), true));
    EXPECT_FALSE(l_exists(file));

    // A model file without its port-map data reads back without maps.
    RTM_TEMP_MODEL::write_to_temp_kdb_model(port_maps());
    // The port maps lie beside the model file under the same name without the extension. Removing
    // just that file leaves a model that can still be found but has no maps.
    std::remove(FIO_PATH(temp_model_file()).no_extension().c_str());
    EXPECT_EQ(l_error_of([] { delete RTM_TEMP_MODEL::read_from_temp_kdb_model(); }), "port_map");
    RTM_TEMP_MODEL::delete_temp_kdb_model();
}

// A handler that claims the type but makes models of another.
class CLAIMING_HANDLER : public KDB_MODEL_HANDLER
{
public:
    // The service finds a handler by this name, so the claim is enough to be chosen for the
    // temporary model.
    const std::string& name_of_handled_type() const override { return m_type; }
    const std::string& get_type_extension() const override { return m_extension; }
    // The new model carries the type "other", which the check in write_to_temp_kdb_model compares
    // with the expected one.
    KDB_MODEL* create_new_model(const KDB_PATH&) override { return new OTHER_MODEL(); }
    KDB_MODEL* read_model_from_file(const KDB_PATH&, const KDB_FILE&) override { return new OTHER_MODEL(); }
    // Reports success, so the error the test sees cannot come from a failed write.
    bool write_model_to_file(KDB_MODEL*, const KDB_FILE&, bool) override { return true; }

private:
    // Members, because the two getters return references that must outlive the call.
    std::string m_type = "rtm_temp";
    std::string m_extension = "cdb";
};

TEST_F(RtmUnload, MissingOrForeignTemporaryModelIsAnInternalError)
{
    // Nothing written yet: the service has no model to hand out.
    EXPECT_EQ(l_error_of([] { delete RTM_TEMP_MODEL::read_from_temp_kdb_model(); }), "temp_model != nullptr");

    // Registered before the write, which uses a handler already present for the type and so
    // receives an OTHER_MODEL.
    KHD_ROOT::get()->get_model_service()->register_handler(new CLAIMING_HANDLER());
    EXPECT_EQ(l_error_of([this] { RTM_TEMP_MODEL::write_to_temp_kdb_model(port_maps()); }),
              "model->get_type() == RTM_TEMP_MODEL::s_model_type_string");
}

}  // namespace
