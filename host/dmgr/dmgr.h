// Host device manager: the device of the running compile.
//
// The host (and tests) set the current device before the engine runs; the
// engine only reads it, on the host's calling thread.
#pragma once

#include <string>

class DEV_DEVICE;
class TDB_TIMING_MODEL;

constexpr int DMGR_GRADE_REVISION_NONE = 0;

struct DMGR_UTILITY
{
    // The current device, or null while the host has set none.
    static DEV_DEVICE* get_current_device();
    // The grade revision of a timing model's part: the stand-in's parts have
    // one, DMGR_GRADE_REVISION_NONE.
    static int get_grade_revision_enum_for_model(const TDB_TIMING_MODEL& model);
    // The speed-grade text of a timing model, as the host's file names use
    // it: "-<speed grade>_<corner name>_<temperature>c", with
    // "_<voltage>mv" before the temperature when `with_voltage`. The corner
    // name is written as the model holds it.
    static std::string get_speed_grade_timing_model_string(const TDB_TIMING_MODEL& model, bool with_voltage);

    // Host-side API: `device` is not owned and must outlive its use as the
    // current device; null clears it.
    static void set_current_device(DEV_DEVICE* device);
};
