// One prediction call.
#include "host/msg/msg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

// Stops the call with an internal error report and does no prediction work of its own.
void RTM_RACAD_RETIMING_PREDICTION::perform_retiming_prediction()
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_RACAD_RETIMING_PREDICTION::perform_retiming_prediction", "RTM",
                               __FILE__, __LINE__);
}
