// Host device manager: the device of the running compile.
//
// The host (and tests) set the current device before the engine runs; the
// engine only reads it, on the host's calling thread.
#pragma once

class DEV_DEVICE;

struct DMGR_UTILITY
{
    // The current device, or null while the host has set none.
    static DEV_DEVICE* get_current_device();

    // Host-side API: `device` is not owned and must outlive its use as the
    // current device; null clears it.
    static void set_current_device(DEV_DEVICE* device);
};
