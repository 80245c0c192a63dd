// Host run context handed to the engine: numbered boolean flow flags set by
// the host's flow for the run that follows.
#pragma once

class RTM_ENV
{
public:
    enum BOOL_DATA
    {
        // The route stage has pre-expanded logic blocks.
        FIT_ROUTE_STAGE_PRE_EXPANDED_LABS = 0,
        SPAR_FLOW__RUN_RELAXED_RETIMER = 1,
        SPAR_FLOW__RUN_STRICT_RETIMER = 2,
        BOOL_DATA_COUNT = 3
    };

    RTM_ENV() = default;
    virtual ~RTM_ENV() = default;

    // False for a flag the host never set (or outside the known range).
    virtual bool get_bool_data(int flag) const;

    // Host-side API.
    void set_bool_data(int flag, bool on);

private:
    bool m_bool_data[BOOL_DATA_COUNT] = {};
};
