# Runs every fuzz target of a fuzz build for a bounded time and fails on the first crash:
#   cmake -DBUILD=<fuzz build dir> -DSECONDS=<seconds per target> -P tests/fuzz/run.cmake
# Each target keeps its corpus under <build>/fuzz-corpus/<target>, starts from the seeds in
# tests/fuzz/seeds/<target> when present, and leaves crash inputs in <build>/fuzz-artifacts.
if(NOT DEFINED BUILD OR NOT DEFINED SECONDS)
  message(FATAL_ERROR "usage: cmake -DBUILD=<dir> -DSECONDS=<n> -P run.cmake")
endif()
get_filename_component(build "${BUILD}" ABSOLUTE)
get_filename_component(seeds "${CMAKE_CURRENT_LIST_DIR}/seeds" ABSOLUTE)

set(targets implode_fuzzer explode_fuzzer crash_record_fuzzer)
foreach(target IN LISTS targets)
  if(NOT EXISTS "${build}/${target}")
    message(FATAL_ERROR "fuzz target ${build}/${target} is not built")
  endif()
  set(corpus "${build}/fuzz-corpus/${target}")
  set(artifacts "${build}/fuzz-artifacts/${target}/")
  file(MAKE_DIRECTORY "${corpus}" "${artifacts}")
  set(dirs "${corpus}")
  if(IS_DIRECTORY "${seeds}/${target}")
    list(APPEND dirs "${seeds}/${target}")
  endif()
  message(STATUS "fuzzing ${target} for ${SECONDS} s")
  execute_process(
    COMMAND "${build}/${target}" -max_total_time=${SECONDS} -max_len=8192 -len_control=0 -timeout=60
            -print_final_stats=1 -artifact_prefix=${artifacts} ${dirs}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${target} failed (status ${status}); crash input in ${artifacts}")
  endif()
  message(STATUS "${target}: no failure in ${SECONDS} s")
endforeach()
