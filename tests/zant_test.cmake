# zant_test(name sources...): a GoogleTest program linked against the engine
# and the shared test support, registered with CTest.
function(zant_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE Halvek zant_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
