# One static library per folder; its sources are the folder's .cpp files,
# its tests the folder's tests/*Test.cpp files, one test program per library.

# mirova_add_library(<name> [FOLDERS <subfolders...>] [EXCLUDE <subfolders...>]
#                    [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# FOLDERS makes one library of several folders below the current one (the
# model kernel); without it the library is the current folder. EXCLUDE leaves
# out subfolders that build as libraries of their own. DEPS are the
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
    list(FILTER sources EXCLUDE REGEX "^${folder}/")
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
endfunction()

# mirova_add_tests(<library> [FOLDER <subfolder> NAME <target>] [DEPS <targets...>]
#                  [ENVIRONMENT_MODIFICATION <operations...>])
# Builds tests/*.cpp of the current folder (or of FOLDER below it) into
# <library>_tests (or NAME); ENVIRONMENT_MODIFICATION is passed to every test.
function(mirova_add_tests library)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FOLDER;NAME" "DEPS;ENVIRONMENT_MODIFICATION" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER .)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${library}_tests)
  if(ARG_NAME)
    set(target ${ARG_NAME})
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPS}
                        mirova_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MIROVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "${ARG_ENVIRONMENT_MODIFICATION}")
endfunction()

# mirova_add_fuzzer(<name> SOURCE <file> DEPS <targets...> [RUNS <n>])
# A fuzz target defines LLVMFuzzerTestOneInput. It is linked with our own
# deterministic driver (random and mutated inputs from a fixed seed) so that it
# runs with any compiler, and registered as a test that runs for a few seconds.
# With MIROVA_LIBFUZZER it is linked with clang's libFuzzer instead, for
# coverage-guided campaigns (scripts/fuzz.sh).
function(mirova_add_fuzzer name)
  if(NOT MIROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;RUNS" "DEPS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(${name} ${ARG_SOURCE})
  if(MIROVA_LIBFUZZER)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} mirova_fuzzseeds)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} mirova_fuzzdriver)
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${ARG_RUNS})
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
