# Helpers shared by the component folders. Each component keeps its sources in sub-folders,
# its unit tests in tests/ and its benchmarks in bench/; files are picked up by glob so that
# adding a file never means editing a shared list.

# talver_glob_sources(OUT DIR): every .cpp below DIR except tests/ and bench/.
function(talver_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found EXCLUDE REGEX "/(tests|bench)/")
  set(${out} ${found} PARENT_SCOPE)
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
