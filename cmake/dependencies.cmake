# Every dependency is a Debian package installed by scripts/setup.sh; a missing one
# fails the configure step naming the package to install.

function(rtm_require found package)
  if(NOT ${found})
    message(FATAL_ERROR "Missing dependency: install the Debian package '${package}' (scripts/setup.sh does).")
  endif()
endfunction()

find_package(Threads REQUIRED)

find_package(Boost 1.73 COMPONENTS regex QUIET)
rtm_require(Boost_FOUND "libboost-dev libboost-regex-dev")

find_package(TBB QUIET)
rtm_require(TBB_FOUND "libtbb-dev")

find_package(lemon CONFIG QUIET)
rtm_require(lemon_FOUND "liblemon-dev")
add_library(rtm_lemon INTERFACE)
target_include_directories(rtm_lemon SYSTEM INTERFACE ${LEMON_INCLUDE_DIRS})
target_link_libraries(rtm_lemon INTERFACE ${LEMON_LIBRARIES})
# Where LEMON's assertions are compiled in (Debug), every translation unit
# routes them to the engine's internal error (rtm/lemon/rtm_lemon_assert.h).
target_compile_definitions(rtm_lemon INTERFACE
  $<$<CONFIG:Debug>:LEMON_ASSERT_CUSTOM;LEMON_CUSTOM_ASSERT_HANDLER=rtm_lemon_assert_failed>)
target_compile_options(rtm_lemon INTERFACE
  $<$<CONFIG:Debug>:-include;${PROJECT_SOURCE_DIR}/rtm/lemon/rtm_lemon_assert.h>)

find_package(TCL QUIET)
if(NOT TCL_INCLUDE_PATH OR NOT TCL_LIBRARY)
  rtm_require(FALSE "tcl-dev")
endif()
find_program(RTM_TCLSH NAMES tclsh8.6 tclsh)
add_library(rtm_tcl INTERFACE)
target_include_directories(rtm_tcl SYSTEM INTERFACE ${TCL_INCLUDE_PATH})
target_link_libraries(rtm_tcl INTERFACE ${TCL_LIBRARY})

find_package(nlohmann_json 3 QUIET)
rtm_require(nlohmann_json_FOUND "nlohmann-json3-dev")

# BuDDy ships neither a CMake nor a pkg-config file.
find_path(BUDDY_INCLUDE_DIR bdd.h)
find_library(BUDDY_LIBRARY bdd)
if(NOT BUDDY_INCLUDE_DIR OR NOT BUDDY_LIBRARY)
  rtm_require(FALSE "libbdd-dev")
endif()
add_library(rtm_buddy INTERFACE)
target_include_directories(rtm_buddy SYSTEM INTERFACE ${BUDDY_INCLUDE_DIR})
target_link_libraries(rtm_buddy INTERFACE ${BUDDY_LIBRARY})

if(RTM_BUILD_TESTS)
  find_package(GTest QUIET)
  rtm_require(GTest_FOUND "libgtest-dev")
  include(GoogleTest)
endif()
if(RTM_BUILD_BENCH)
  find_package(benchmark QUIET)
  rtm_require(benchmark_FOUND "libbenchmark-dev")
endif()
