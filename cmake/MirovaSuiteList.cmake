# Run at build time, after a test program links: lists its test suites into
# OUT as `set(mirova_suites ...)`, which the program's CTest include file reads.
# Usage: cmake -D EXE=<program> -D OUT=<file> -P MirovaSuiteList.cmake
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite line starts at the margin and ends its name with a dot; typed and
  # value-parameterised suites add a "# TypeParam = ..." comment after it.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
file(WRITE "${OUT}.new" "set(mirova_suites \"${suites}\")\n")
file(RENAME "${OUT}.new" "${OUT}")
