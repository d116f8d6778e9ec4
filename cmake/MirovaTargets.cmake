# One static library per folder; its sources are the folder's .cpp files,
# its tests the folder's tests/*Test.cpp files, one test program per library.

# The unity build (MIROVA_UNITY, for CI): a library's or a test program's
# sources compile MIROVA_UNITY_BATCH_SIZE at a time as one unit, so a name
# private to one file (an anonymous namespace, a static function, a macro, a
# file-scope using-directive) must not clash with another file's of the same
# target. The precompiled headers hold standard and test-framework headers
# only, never the project's own, so a file that misses one of its own
# includes still fails the ordinary build. All libraries share one
# precompiled header and all test programs another: each is compiled once.
# mirova_test_code(<target>): test programs and fuzz harnesses compile at -Og.
# Their code is assertions and fixtures that run once; at -O2, with GoogleTest's
# macros expanded, they took two thirds of the build's compile time, and -Og
# compiles them in about three quarters of -O1's time. The code under test
# keeps the build type's optimisation.
function(mirova_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

if(MIROVA_UNITY)
  # GCC takes a precompiled header only where the same macros are defined;
  # the GTK and GLib flags bring -pthread, which defines _REENTRANT, to some
  # targets. Defining it everywhere (glibc ignores it) lets all share one.
  add_compile_definitions(_REENTRANT)
  set(MIROVA_PCH_HEADERS
    <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <functional> <limits> <map>
    <memory> <optional> <set> <string> <string_view> <utility> <vector>)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/mirova_pch/pch.cpp
       CONTENT "// Only the precompiled headers are built from here.\n")
  add_library(mirova_pch OBJECT ${PROJECT_BINARY_DIR}/mirova_pch/pch.cpp)
  target_precompile_headers(mirova_pch PRIVATE ${MIROVA_PCH_HEADERS})
  if(MIROVA_BUILD_TESTS)
    add_library(mirova_pch_tests OBJECT ${PROJECT_BINARY_DIR}/mirova_pch/pch.cpp)
    target_link_libraries(mirova_pch_tests PRIVATE GTest::gtest)
    mirova_test_code(mirova_pch_tests)
    target_precompile_headers(mirova_pch_tests PRIVATE
      ${MIROVA_PCH_HEADERS} <sstream> <gtest/gtest.h>)
  endif()
  # GCC takes a precompiled header only in code of the same -fPIC/-fPIE
  # setting, so position-independent libraries share one of their own.
  add_library(mirova_pch_pic OBJECT ${PROJECT_BINARY_DIR}/mirova_pch/pch.cpp)
  set_target_properties(mirova_pch_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_precompile_headers(mirova_pch_pic PRIVATE ${MIROVA_PCH_HEADERS})
endif()

# mirova_position_independent(<library>...): builds the libraries as
# position-independent code, for a shared module that takes them in.
function(mirova_position_independent)
  set_target_properties(${ARGN} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(MIROVA_UNITY)
    set_target_properties(${ARGN} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM mirova_pch_pic)
  endif()
endfunction()

# mirova_unity(<target> <pch target>): compiles <target> as a unity build
# over the shared precompiled header of <pch target>, when MIROVA_UNITY is on.
function(mirova_unity target pch)
  if(NOT MIROVA_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${MIROVA_UNITY_BATCH_SIZE})
  target_precompile_headers(${target} REUSE_FROM ${pch})
  # Every source is included into a unit, so GCC takes it for a header and
  # warns of each test fixture in an anonymous namespace; and inlining across
  # the files of a unit brings out GCC 12's false bounds, overflow and uninitialised
  # warnings inside std::string and std::optional. The ordinary build, one
  # file a unit, keeps them all.
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage> -Wno-array-bounds -Wno-stringop-overflow
    -Wno-maybe-uninitialized)
  # The shared header is C++; C sources go without it.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(sources)
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# mirova_add_library(<name> [FOLDERS <subfolders...>] [EXCLUDE <subfolders...>]
#                    [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# FOLDERS makes one library of several folders below the current one (the
# model kernel); without it the library is the current folder. EXCLUDE leaves
# out subfolders that build as libraries of their own, and files that belong
# to a program (its main). DEPS are the
# libraries its headers expose, passed on to every user; PRIVATE_DEPS are the
# ones only its sources call, so a user above does not inherit them.
function(mirova_add_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    # Relative names, so that a checkout whose own path holds "tests" or
    # "fuzz" keeps its sources.
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "(^|/)(tests|fuzz)/")
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${folder}(/|$)")
  endforeach()
  if(NOT sources)
    # A folder whose code is all in headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  mirova_unity(${name} mirova_pch)
endfunction()

# mirova_add_suite_tests(<target> [ENVIRONMENT_MODIFICATION <operations...>])
# One CTest entry per test suite of a GoogleTest program, named after the
# suite and running it with --gtest_filter: a process per test case mostly
# paid for start-up (static initialisers, GTK, GL, the sanitizers' shadow
# memory), a process per program would leave cores idle behind one long
# program. The suites are listed when the program links, like
# gtest_discover_tests; a failure still names its test case in the output.
set(MIROVA_SUITE_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MirovaSuiteList.cmake)
function(mirova_add_suite_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT_MODIFICATION" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D OUT=${list_file}
            -P ${MIROVA_SUITE_LIST_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  set(environment "MIROVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  set(modification "${ARG_ENVIRONMENT_MODIFICATION}")
  file(GENERATE OUTPUT ${include_file} CONTENT "\
if(EXISTS \"${list_file}\")
  include(\"${list_file}\")
  foreach(suite IN LISTS mirova_suites)
    add_test(\"\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"\${suite}\" PROPERTIES
      WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
      ENVIRONMENT \"${environment}\"
      ENVIRONMENT_MODIFICATION \"${modification}\"
      SKIP_RETURN_CODE 77)
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# mirova_add_tests(<library> [FOLDER <subfolder> NAME <target>] [DEPS <targets...>]
#                  [ENVIRONMENT_MODIFICATION <operations...>] [SERIAL] [EXCLUDE <files...>])
# Builds tests/*.cpp of the current folder (or of FOLDER below it) into
# <library>_tests (or NAME); ENVIRONMENT_MODIFICATION is passed to every test.
# EXCLUDE leaves out the named files of that folder's tests: a program's
# display test may sit beside its headless tests.
# SERIAL makes the whole program one test that runs alone: tests that drive
# the shared display's real pointer and keyboard must not meet other windows.
function(mirova_add_tests library)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "FOLDER;NAME" "DEPS;ENVIRONMENT_MODIFICATION;EXCLUDE" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER .)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/tests/*.cpp)
  foreach(file IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/tests/${file}$")
  endforeach()
  if(NOT sources)
    return()
  endif()
  set(target ${library}_tests)
  if(ARG_NAME)
    set(target ${ARG_NAME})
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPS}
                        mirova_testsupport mirova_testmain GTest::gtest GTest::gmock)
  mirova_test_code(${target})
  mirova_unity(${target} mirova_pch_tests)
  if(ARG_SERIAL)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES RUN_SERIAL ON SKIP_RETURN_CODE 77
      ENVIRONMENT "MIROVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      ENVIRONMENT_MODIFICATION "${ARG_ENVIRONMENT_MODIFICATION}")
    return()
  endif()
  mirova_add_suite_tests(${target} ENVIRONMENT_MODIFICATION "${ARG_ENVIRONMENT_MODIFICATION}")
endfunction()

# mirova_add_fuzzer(<name> SOURCE <file> DEPS <targets...> [RUNS <n>] [MAX_LEN <bytes>] [TIMEOUT <s>])
# A fuzz target defines LLVMFuzzerTestOneInput. It is linked with our own
# deterministic driver (random and mutated inputs from a fixed seed) so that it
# runs with any compiler, and registered as a test that runs for a few seconds.
# With MIROVA_LIBFUZZER it is linked with clang's libFuzzer instead, for
# coverage-guided campaigns (scripts/fuzz.sh). MAX_LEN (default 8192) is the
# longest input worth trying in a campaign and TIMEOUT (default 10) the
# seconds one input may take under the sanitizers there; every target is
# listed with both in fuzz_targets.txt of the build folder, the table that
# scripts/fuzz.sh reads.
#
# The budget is decided here, for every entry alike. The plain build runs the
# seeds and then RUNS inputs (default 20000), the same ones on every machine.
# ASan and UBSan make an input several times slower, and the suite shares the
# cores with everything else, so a sanitizer build runs a fifth of RUNS and
# stops at a time limit, though never before a fiftieth of those; the seeds run
# whole in every build. The limit is well under a third of the suite's 300-s
# time-out: the seeds, the floor and the input running when it passes all come
# on top, and they slow down with the machine.
function(mirova_add_fuzzer name)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;RUNS;MAX_LEN;TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 8192)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 10)
  endif()
  file(RELATIVE_PATH folder ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  if(folder STREQUAL "")
    set(folder .)
  endif()
  set_property(GLOBAL APPEND PROPERTY MIROVA_FUZZ_CAMPAIGNS "${name} ${folder} ${ARG_MAX_LEN} ${ARG_TIMEOUT}")
  set(sanitized_share 5)      # a sanitizer build runs RUNS / this
  set(sanitized_seconds 45)   # and stops after this long
  set(sanitized_floor 50)     # but not before RUNS / sanitized_share / this
  if(MIROVA_LIBFUZZER)
    add_executable(${name} ${ARG_SOURCE})
    mirova_test_code(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} mirova_fuzzseeds)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # The target's entry points are renamed so that all of them link into the
    # one program mirova_fuzz (mirova_add_fuzz_program), which picks one by name.
    add_library(${name}_harness OBJECT ${ARG_SOURCE})
    mirova_test_code(${name}_harness)
    target_compile_definitions(${name}_harness PRIVATE
      LLVMFuzzerTestOneInput=MirovaFuzz_${name} MirovaFuzzSeeds=MirovaFuzzSeeds_${name})
    target_link_libraries(${name}_harness PUBLIC ${ARG_DEPS})
    target_include_directories(${name}_harness PRIVATE ${PROJECT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY MIROVA_FUZZ_TARGETS ${name})
  endif()
  set(budget -runs=${ARG_RUNS})
  if(SANITIZE OR MIROVA_LIBFUZZER)
    math(EXPR runs "(${ARG_RUNS} + ${sanitized_share} - 1) / ${sanitized_share}")
    math(EXPR floor "(${runs} + ${sanitized_floor} - 1) / ${sanitized_floor}")
    set(budget -runs=${runs} -max_total_time=${sanitized_seconds})
    if(NOT MIROVA_LIBFUZZER)  # libFuzzer has no floor
      list(APPEND budget -min_runs=${floor})
    endif()
  endif()
  if(MIROVA_LIBFUZZER)
    add_test(NAME ${name} COMMAND ${name} ${budget})
  else()
    add_test(NAME ${name} COMMAND mirova_fuzz ${name} ${budget})
  endif()
endfunction()

# mirova_add_fuzz_program(): after every folder, writes the table of every
# fuzz target (fuzz_targets.txt: name, build folder, MAX_LEN, TIMEOUT, one
# target a line) and links the fuzz targets of an ordinary build into
# mirova_fuzz with the table that names them.
function(mirova_add_fuzz_program)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  get_property(campaigns GLOBAL PROPERTY MIROVA_FUZZ_CAMPAIGNS)
  list(JOIN campaigns "\n" lines)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}\n")
  if(MIROVA_LIBFUZZER)
    return()
  endif()
  get_property(names GLOBAL PROPERTY MIROVA_FUZZ_TARGETS)
  set(declarations "")
  set(rows "")
  foreach(name IN LISTS names)
    string(APPEND declarations "extern \"C\" int MirovaFuzz_${name}(const uint8_t* data, size_t size);\n"
           "__attribute__((weak)) std::vector<std::string> MirovaFuzzSeeds_${name}();\n")
    string(APPEND rows "    {\"${name}\", MirovaFuzz_${name}, MirovaFuzzSeeds_${name}},\n")
  endforeach()
  list(LENGTH names count)
  set(table ${PROJECT_BINARY_DIR}/mirova_fuzz_targets.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT "\
// Written by the build: the fuzz targets linked into mirova_fuzz.
#include \"testsupport/FuzzDriver.h\"

${declarations}
const FuzzTarget kFuzzTargets[] = {
${rows}};
const size_t kFuzzTargetCount = ${count};
")
  add_executable(mirova_fuzz ${table} ${PROJECT_SOURCE_DIR}/testsupport/FuzzPrograms.cpp)
  mirova_test_code(mirova_fuzz)
  target_link_libraries(mirova_fuzz PRIVATE mirova_fuzzdriver)
  foreach(name IN LISTS names)
    target_link_libraries(mirova_fuzz PRIVATE ${name}_harness)
  endforeach()
endfunction()

# mirova_add_layer_check(FOLDERS <folders...> [ONE_LAYER <folders...>])
# Writes the layers, lowest first, one a line (the ONE_LAYER folders share a
# line), and registers a test that fails on any include of a higher layer,
# with a test of the check itself.
function(mirova_add_layer_check)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "FOLDERS;ONE_LAYER" ${ARGN})
  set(lines "")
  set(shared_written FALSE)
  foreach(folder IN LISTS ARG_FOLDERS)
    if(folder IN_LIST ARG_ONE_LAYER)
      if(NOT shared_written)
        list(JOIN ARG_ONE_LAYER " " shared)
        string(APPEND lines "${shared}\n")
        set(shared_written TRUE)
      endif()
    else()
      string(APPEND lines "${folder}\n")
    endif()
  endforeach()
  set(layers ${PROJECT_BINARY_DIR}/mirova_layers.txt)
  file(CONFIGURE OUTPUT ${layers} CONTENT "${lines}")
  add_test(NAME mirova_layers
           COMMAND ${MIROVA_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/layer_check.py ${PROJECT_SOURCE_DIR} ${layers})
  add_test(NAME mirova_layer_check_test
           COMMAND ${MIROVA_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/tests/layer_check_test.py)
endfunction()

# mirova_add_unity_check(): a test that fails when two sources of one target
# define the same namespace-scope name (cmake/unity_check.py), so that a clash
# shows in every build's tests, not first in CI's unity build.
function(mirova_add_unity_check)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  add_test(NAME mirova_unity_names
           COMMAND ${MIROVA_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/unity_check.py
                   ${PROJECT_BINARY_DIR}/compile_commands.json ${PROJECT_SOURCE_DIR})
  add_test(NAME mirova_unity_check_test
           COMMAND ${MIROVA_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/tests/unity_check_test.py)
endfunction()

# mirova_add_readme_check(): a test that fails when README.md outgrows a
# newcomer's few minutes or states a limit of the code that nothing checks
# (cmake/readme_check.py); after mirova_add_layer_check, whose layers it reads.
function(mirova_add_readme_check)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  add_test(NAME mirova_readme_claims
           COMMAND ${MIROVA_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/readme_check.py ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR}/mirova_layers.txt)
  add_test(NAME mirova_readme_check_test
           COMMAND ${MIROVA_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/tests/readme_check_test.py)
endfunction()
