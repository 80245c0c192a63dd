// Host delay annotator: loads the device timing data of a timing model into
// the current timing netlist, as one of its corners.
//
// Calling thread only.
#pragma once

class CMP_FACADE;
class TDB_TIMING_MODEL;

class PTI_DELAY_ANNOTATOR
{
public:
    // How the annotator is run (the host's numbering; see start).
    enum INVOKE_MODE
    {
        INVOKE_MODE_FULL = 0,
        INVOKE_MODE_INCREMENTAL = 1,
        INVOKE_MODE_LOAD_CORNER = 2,
    };

    // The second argument is the host's and is not used by the stand-in.
    PTI_DELAY_ANNOTATOR(CMP_FACADE* facade, bool reserved);

    // Annotation for the retimer (the annotator's one-byte setting).
    void set_retimer_mode(bool on) { m_retimer_mode = on; }
    bool get_retimer_mode() const { return m_retimer_mode; }

    // Annotates the model. In modes 0 and 2, for the open design's project
    // and a model that is loaded (or while no netlist is current), builds a
    // fresh timing netlist from the design's atom netlist and makes it
    // current (TDB_MANAGER, STA_DB_MGR) without a timing engine, its retimer
    // mode the annotator's. Otherwise loads the model as a corner of the
    // current netlist. False when no facade or model is given, the part has
    // no such model, or there is nothing to load it into.
    // The two flags are the host's and are not used by the stand-in.
    bool start(INVOKE_MODE mode, bool reserved1, const TDB_TIMING_MODEL* model, bool reserved2);

    // Releases every loaded device timing model; the host loads them again on
    // demand. The stand-in keeps no model data beyond the corners it loaded,
    // which stay; it counts the call and releases the memory it accounts to
    // timing models ("PTI", host/mem). The flag is the host's and is not used
    // (pti_unload.cpp).
    static void unload_all_models(bool reserved);
    // Host side: how often every model was unloaded.
    static int get_unload_all_count();

private:
    CMP_FACADE* m_facade;
    bool m_retimer_mode = false;
};
