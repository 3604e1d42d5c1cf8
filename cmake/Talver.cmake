# Helpers shared by the component folders. Each component keeps its sources in sub-folders,
# its unit tests in tests/, its benchmarks in bench/ and the helpers both of them use in
# testsupport/ (a benchmark never builds a test's source); files are picked up by glob so that
# adding a file never means editing a shared list.

# talver_glob_sources(OUT DIR): every .cpp below DIR except tests/, bench/ and testsupport/.
function(talver_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found EXCLUDE REGEX "/(tests|bench|testsupport)/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# talver_add_test_support(NAME DIR LIBS...): the helpers in DIR/testsupport/ that tests and
# benchmarks share, as a static library of its .cpp files (an interface target when it holds
# headers only), linked with LIBS.
function(talver_add_test_support name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/testsupport/*.cpp")
  if(found)
    add_library(${name} STATIC ${found})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# talver_add_tests(NAME DIR LIBS...): one GoogleTest executable from DIR/tests/*.cpp.
function(talver_add_tests name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  # Parameterised cases are named by their index: some parameters print as raw bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()

# talver_add_bench(NAME DIR LIBS...): one Google Benchmark executable from DIR/bench/*.cpp.
function(talver_add_bench name dir)
  if(NOT TALVER_BENCHMARKS)
    return()
  endif()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/bench/*.cpp")
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark_main)
endfunction()

# talver_program_runner(OUT TARGET): what a test script (CMake or Python) runs TARGET by: its
# file, or in a cross build a script of the same name under emulated/ that runs it through the
# emulator (ctest prepends the emulator only to a test whose command is the target itself).
function(talver_program_runner out target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(runner "${PROJECT_BINARY_DIR}/emulated/${target}")
  get_property(made GLOBAL PROPERTY "talver_runner_${target}")
  if(NOT made)
    set(command "exec")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      string(APPEND command " '${word}'")
    endforeach()
    file(GENERATE OUTPUT "${runner}"
         CONTENT "#!/bin/sh\n${command} '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY "talver_runner_${target}" TRUE)
  endif()
  set(${out} "${runner}" PARENT_SCOPE)
endfunction()
