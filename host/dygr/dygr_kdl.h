// Host route-graph emulator: the host service that keeps a device's route
// data for the router's model and may release it when the device allows.
//
// Calling thread only.
#pragma once

class DEV_DEVICE;

namespace DYGR_KDL {
class EMULATOR
{
public:
    // Lets the emulator release the route data it holds for the device; the
    // host loads it again on demand. The stand-in records the permission and
    // releases the memory it accounts to route data ("KDL", host/mem).
    static void allow_unload(const DEV_DEVICE* device);

    // Host side: how often unloading was allowed, and forgetting that.
    static int get_allow_unload_count();
    static void reset();
};
}  // namespace DYGR_KDL
