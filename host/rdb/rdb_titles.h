// Titles and fixed texts of the host report database that report builders
// take by name: panel and folder titles, column titles and cell texts.
// Every text is distinct and never empty.
#pragma once

// Panels and folders.
inline constexpr char RDB_LEGAL_STR[] = "Legal Notice";
// Being inline, each array is one object shared by the sources that include it; == against another
// char pointer compares addresses, so compare the characters.
inline constexpr char RDB_SETTINGS[] = "Settings";
inline constexpr char RDB_TIMING_MODELS[] = "Timing Models";
// Also the start of "Retime Stage" and "Retime Settings", so a prefix match on it takes those in
// too; match the whole title.
inline constexpr char RDB_RTM[] = "Retime";
inline constexpr char RDB_INI_USAGE_TABLE_NAME[] = "INI Usage";
inline constexpr char RDB_FINAL_RESET_SEQUENCE[] = "Reset Sequence Requirement";
inline constexpr char RDB_RTM_FOLDER_NAME[] = "Retime Stage";
// Ends in the whole of RDB_RTM_FOLDER_NAME: a substring search for "Retime Stage" finds this
// folder as well.
inline constexpr char RDB_RTM_SKYHOP_FOLDER_NAME[] = "Skyhop Retime Stage";
inline constexpr char RDB_RTM_LIMIT_FOLDER_NAME[] = "Retiming Limit Details";
inline constexpr char RDB_RTM_SHC_FOLDER_NAME[] = "Skyhop Step Details";
inline constexpr char RDB_RTM_SETTINGS_TBL_STR[] = "Retime Settings";
// Shares its first 14 characters with the folder title "Retiming Limit Details"; the two part only
// at the "s".
inline constexpr char RDB_RTM_LIMIT_TBL[] = "Retiming Limits";
inline constexpr char RDB_RTM_SHC_SUMMARY_TBL[] = "Skyhop Step Summary";
inline constexpr char RDB_RTM_CLOCK_FMAX_SUMMARY_TBL[] = "Clock Fmax Summary";
inline constexpr char RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL[] = "Clock Worst-Case Slack Summary";
inline constexpr char RDB_RTM_RECOMMENDATIONS_TBL[] = "Recommendations for Critical Chain";
// Complete with its closing parenthesis, while the per-step title below stays open for the number.
// Both begin with "Optimizations Analyzed (", so only what follows tells them apart.
inline constexpr char RDB_RTM_OPTIMIZATIONS_CUMULATIVE_TBL[] = "Optimizations Analyzed (Cumulative)";
// The engine writes "%s%d)" of it with the step: "Optimizations Analyzed (Step 2)".
inline constexpr char RDB_RTM_OPTIMIZATIONS_DIFF_TBL[] = "Optimizations Analyzed (Step ";

// Column titles.
inline constexpr char RDB_RTM_CLOCK_NAME[] = "Clock Name";
inline constexpr char RDB_RTM_CLOCK_TRANSFER[] = "Clock Transfer";
inline constexpr char RDB_RTM_FMAX[] = "Fmax";
inline constexpr char RDB_RTM_FMAX_RESTRICTED[] = "Restricted Fmax";
inline constexpr char RDB_RTM_SLACK[] = "Slack";
inline constexpr char RDB_RTM_RELATIONSHIP[] = "Relationship";
inline constexpr char RDB_RTM_LIMITING_REASON[] = "Limiting Reason";
inline constexpr char RDB_RTM_RECOMMENDATION[] = "Recommendation";
inline constexpr char RDB_RTM_PERFORMANCE_LIMIT[] = "Performance Limit";
inline constexpr char RDB_RTM_STEP_COL[] = "Step";
inline constexpr char RDB_RTM_SKYHOP_COL[] = "Skyhop Step Kind";
inline constexpr char RDB_RTM_WITH_DRAVELINE[] = "With Draveline";
inline constexpr char RDB_RTM_WITHOUT_DRAVELINE[] = "Without Draveline";
inline constexpr char RDB_RTM_TESSO_RETIMING[] = "Tesso-Retiming";
inline constexpr char RDB_RTM_TESSO_PIPELINING[] = "Tesso-Pipelining";
inline constexpr char RDB_RTM_TESSO_OPTIMIZATION[] = "Tesso-Optimization";
// This and the next two are "Achieved with " plus the three titles above, as separate literals: a
// rename there has to be repeated here.
inline constexpr char RDB_RTM_ACHIEVED_TESSO_RETIMING[] = "Achieved with Tesso-Retiming";
inline constexpr char RDB_RTM_ACHIEVED_TESSO_PIPELINING[] = "Achieved with Tesso-Pipelining";
inline constexpr char RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION[] = "Achieved with Tesso-Optimization";
inline constexpr char RDB_TESSO_REGISTER_DESCRIPTION[] = "Description";
inline constexpr char RDB_TESSO_REGISTER_VALUE[] = "Value";

// Cell texts.
inline constexpr char RDB_NONE[] = "--";
// Not interchangeable with RDB_NONE, which is "--": a test for one does not recognise the other.
inline constexpr char RDB_RTM_NONE[] = "None";
inline constexpr char RDB_RTM_STEP_BASE[] = "Base Performance";
// Step labels read "Intermediate Step 1 (...)".
inline constexpr char RDB_RTM_STEP_INTERMEDIATE[] = "Intermediate Step ";
inline constexpr char RDB_RTM_STEP_SKYHOP_LIMIT[] = "Skyhop Limit";
// "Critical Chain at " plus the text of RDB_RTM_STEP_BASE; the next does the same with
// RDB_RTM_STEP_SKYHOP_LIMIT. Nothing ties the literals together, so change them in pairs.
inline constexpr char RDB_RTM_CRITICAL_CHAIN_BASE[] = "Critical Chain at Base Performance";
inline constexpr char RDB_RTM_CRITICAL_CHAIN_AT_SKYHOP_LIMIT[] = "Critical Chain at Skyhop Limit";
inline constexpr char RDB_RTM_OPTIMIZATIONS_ANALYZED_INTERMEDIATE[] = "Optimizations Analyzed at Intermediate Step";
inline constexpr char RDB_RTM_BLE_REGISTER[] = "BLE REG";
inline constexpr char RDB_RTM_TESSO_REGISTER[] = "Tesso-REG";
// The plain register text plus " (bypassed)", as in the next: a prefix test for "BLE REG" accepts
// both, so test the longer one first.
inline constexpr char RDB_RTM_BYPASSED_BLE_REGISTER[] = "BLE REG (bypassed)";
inline constexpr char RDB_RTM_BYPASSED_TESSO_REGISTER[] = "Tesso-REG (bypassed)";

// Prefixes of nested rows.
inline constexpr char RDB_TAB[] = "    ";
// Half of RDB_TAB, so text that starts with RDB_TAB also starts with this: test for RDB_TAB first
// when telling them apart.
inline constexpr char RDB_INDENT[] = "  ";
