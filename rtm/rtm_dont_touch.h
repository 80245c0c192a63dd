// Don't-touch rules: the registers and nodes the retimer may not move or
// change.
//
// The timing-constraint and analyzer tests on host timing nodes are static
// and read host data only, so they run from parallel loops; the callback of
// a constraint scan is local to each call.
#pragma once

#include "host/sta/sta.h"

class RTM_KSF;
class TDB_NETLIST;
class TDB_NODE;

class RTM_DONT_TOUCH_MGR
{
public:
    // Classifies the constraints on the edges of one node, record by record.
    class NON_FALSE_PATH_EXCEPTION_CALLBACK : public STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        explicit NON_FALSE_PATH_EXCEPTION_CALLBACK(bool latency_insensitive_mode)
            : m_latency_insensitive_mode(latency_insensitive_mode)
        {
        }

        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER&) const override { return true; }

        // The record's own classification: whether it counts.
        bool classify(const STA_SLACK_CALCULATOR_HELPER& helper);

        bool m_latency_insensitive_mode;
        // A min/max, multicycle or counted max-skew constraint was seen.
        bool m_constraint_found = false;
        // A constraint or false path that is not a latency-insensitive false
        // path was seen.
        bool m_exception_found = false;
    };

    // True when timing constraints make the node don't-touch. `ksf` may be
    // null; `non_re_mode` is set in prediction and depopulation runs.
    static bool is_dont_touch_sdc_constraints(const TDB_NODE* node, const TDB_NETLIST* netlist, const RTM_KSF* ksf,
                                              STA_SLACK_CALCULATOR* calculator, bool non_re_mode);
    // True when the analyzer can update the node incrementally and no data
    // fan-in of it comes from the clock network.
    static bool sta_is_ok_to_modify(const TDB_NODE* node, const TDB_NETLIST* netlist);
};
