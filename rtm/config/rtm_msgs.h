// The engine's user-visible messages: thirteen numbered messages, each built
// by one factory and posted through the host message service. Loading the
// engine registers the thirteen ids with the host.
//
// A factory returns a new message that the caller owns: post it, then delete
// it. An info factory returns a null message (whose post does nothing) when
// the host's message index suppresses its id; errors are always built.
//
// Failed Boost assertions anywhere in the engine become internal errors
// (sub-system "RTM", the assertion's expression, file and line): the engine
// is built with BOOST_ENABLE_ASSERT_HANDLER and defines the handler here.
#pragma once

#include "host/msg/msg.h"

namespace MSG_RTM {

// Catalogue strings: the text (placeholders in the host's "%N!fmt!" form),
// a slash, the kind letter and the catalogue key.
inline constexpr const char* RTM_SHC_STEP_NAME = "Skyhop step #%1!s! completed./IRTM_SHC_STEP_NAME";
inline constexpr const char* RTM_TESSO_RETIMER_START = "Starting Tesso-Retimer operations./IRTM_TESSO_RETIMER_START";
inline constexpr const char* RTM_SKYHOP_START =
    "Starting Skyhop Timing Closure Recommendations analysis./IRTM_SKYHOP_START";
inline constexpr const char* RTM_SKYHOP_COMPLETED =
    "Completed Skyhop Timing Closure Recommendations analysis./IRTM_SKYHOP_COMPLETED";
inline constexpr const char* RTM_SHC_ENABLED =
    "Skyhop compilation is enabled and will provide recommendations for RTL changes that can "
    "improve design performance./IRTM_SHC_ENABLED";
inline constexpr const char* RTM_SHC_DISABLED =
    "Skyhop compilation is not enabled. More detailed recommendations for improving design "
    "performance are available by enabling the Skyhop compilation flow./IRTM_SHC_DISABLED";
inline constexpr const char* RTM_TESSO_PIPELINING_COMPLETED =
    "Completed Tesso-Pipelining operations/IRTM_TESSO_PIPELINING_COMPLETED";
inline constexpr const char* RTM_TESSO_RETIMER_COMPLETED =
    "Completed Tesso-Retimer operations./IRTM_TESSO_RETIMER_COMPLETED";
inline constexpr const char* RTM_TESSO_RETIMER_FAILED_REPOPULATION =
    "Tesso-Retimer failed to successfully retime the circuit./ERTM_TESSO_RETIMER_FAILED_REPOPULATION";
inline constexpr const char* RTM_TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT =
    "Tesso-Retimer failed to place the register %1!s! at the assigned Tesso-Register location "
    "constraint./ERTM_TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT";
inline constexpr const char* RTM_TESSO_RETIMER_NO_MOVES =
    "The Tesso-Retimer was unable to optimize the design due to retiming restrictions. Run "
    "Skyhop Timing Closure Recommendations to see step-by-step suggestions for design changes "
    "and show the estimated performance improvement from making these changes."
    "/IRTM_TESSO_RETIMER_NO_MOVES";
inline constexpr const char* RTM_TESSO_RETIMER_SKYHOP_NO_MOVES =
    "Unable to provide further Skyhop analysis of the design due to retiming restrictions (RTL "
    "or timing constraints)./IRTM_TESSO_RETIMER_SKYHOP_NO_MOVES";
inline constexpr const char* RTM_TESSO_REG_COUNT = "Number of Tesso-Registers: %1!s!/IRTM_TESSO_REG_COUNT";

// The registration table, in registration order.
inline constexpr unsigned long NUM_IDS = 13;
extern const unsigned int s_ids[NUM_IDS];
extern const MSG_POST_TYPE s_post_types[NUM_IDS];

namespace I {
MSG_I* SHC_STEP_NAME(const char* step_number);  // 17959
MSG_I* TESSO_RETIMER_START();                   // 17966
MSG_I* SKYHOP_START();                          // 18747
MSG_I* SKYHOP_COMPLETED();                      // 18748
MSG_I* SHC_ENABLED();                           // 17961
MSG_I* SHC_DISABLED();                          // 17962
MSG_I* TESSO_PIPELINING_COMPLETED();            // 17967
MSG_I* TESSO_RETIMER_COMPLETED();               // 17968
MSG_I* TESSO_RETIMER_NO_MOVES();                // 18914
MSG_I* TESSO_RETIMER_SKYHOP_NO_MOVES();         // 19245
MSG_I* TESSO_REG_COUNT(const char* count);      // 19077
}  // namespace I

namespace E {
MSG_E* TESSO_RETIMER_FAILED_REPOPULATION();                              // 18139
MSG_E* TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT(const char* register_name);  // 18752
}  // namespace E

// A host debug message with the printf-formatted text (level 2 without a
// level). The caller owns it.
MSG_D* DEBUG_MSG(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
MSG_D* DEBUG_MSG(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace MSG_RTM
