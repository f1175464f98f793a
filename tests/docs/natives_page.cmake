# docs/natives.md is the program's native tables as tools/make-natives-doc
# writes them: the test fails, naming the command that regenerates the page,
# when they differ.
add_test(NAME docs_natives_page
         COMMAND ${PROJECT_SOURCE_DIR}/tools/make-natives-doc --zant $<TARGET_FILE:zant> --check)
set_tests_properties(docs_natives_page PROPERTIES TIMEOUT 300)
