# Fuzzes every picture kind of the core's table, one corpus after another:
#   cmake -DFUZZER=fuzz-pictures -DOPTIONS="-runs=...;..." -DSOURCE=fuzz/
#         -DWORK=build-folder -P run-picture-fuzzers.cmake
# Each kind's committed seeds (SOURCE/corpus/NAME) and earlier findings
# (SOURCE/regressions/NAME) are replayed, then searched from, as the kind's
# first extension; new finds go to a scratch corpus under WORK.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${FUZZER} --list-kinds OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0 OR listing STREQUAL "")
  message(FATAL_ERROR "${FUZZER} --list-kinds gave no picture kinds (${listed})")
endif()
string(REPLACE "\n" ";" rows "${listing}")
set(done)
foreach(row IN LISTS rows)
  if(row STREQUAL "")
    continue()
  endif()
  separate_arguments(fields UNIX_COMMAND "${row}")
  list(GET fields 0 extension)
  list(GET fields 1 corpus)
  if(corpus IN_LIST done)
    continue()
  endif()
  list(APPEND done ${corpus})
  if(NOT IS_DIRECTORY ${SOURCE}/corpus/${corpus})
    message(FATAL_ERROR "The picture kind .${extension} has no fuzz corpus: add seeds to fuzz/corpus/${corpus} "
                        "(tools/MakeFuzzSeeds.cpp)")
  endif()
  set(regressions)
  if(IS_DIRECTORY ${SOURCE}/regressions/${corpus})
    set(regressions ${SOURCE}/regressions/${corpus})
  endif()
  file(MAKE_DIRECTORY ${WORK}/corpus-${corpus})
  message(STATUS "Fuzzing .${extension} (corpus ${corpus})")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                          LSAN_OPTIONS=suppressions=${SOURCE}/../tests/lsan-suppressions.txt
                          ${FUZZER} --kind=${extension} ${OPTIONS} ${WORK}/corpus-${corpus}
                          ${SOURCE}/corpus/${corpus} ${regressions}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The .${extension} fuzzer failed (${result}); its finding is in the output above")
  endif()
endforeach()
