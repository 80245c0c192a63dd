// Host compiler-utility framework: the process-wide handle on the running
// compile, from which engine code outside a request (its Tcl commands) takes
// the current project facade.
//
// Set up by the host (and by tests); read on the host's Tcl thread.
#pragma once

class CMP_FACADE;

class KCU_FRAMEWORK
{
public:
    // The process-wide instance.
    static KCU_FRAMEWORK* get_kcu_instance();

    // The facade of the open project; null while none is open.
    CMP_FACADE* get_facade() const { return m_facade; }

    // Host-side API: the facade is not owned (null closes the project).
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }

private:
    KCU_FRAMEWORK() = default;

    CMP_FACADE* m_facade = nullptr;
};
