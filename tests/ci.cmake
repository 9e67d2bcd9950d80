# The hosted CI definition, checked here: the workflow file against the
# linter, the presets, the scripts and the README; and the two checks its
# Windows and macOS jobs run, fed with right and wrong programs.
find_program(TOLVANE_NODE NAMES node nodejs)
if(NOT TOLVANE_NODE)
    message(FATAL_ERROR "The CI workflow checks need Node.js (Debian: nodejs, npm); run scripts/bootstrap")
endif()
add_test(NAME ci.workflow COMMAND "${TOLVANE_NODE}" --test "${CMAKE_CURRENT_SOURCE_DIR}/ci/check-workflow.test.js")
set_tests_properties(ci.workflow PROPERTIES
    TIMEOUT 120 LABELS ci ENVIRONMENT "TOLVANE_NPM_DIR=${TOLVANE_DEPS_DIR}/npm")

add_test(NAME ci.start-check COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/ci/portable-checks" start)
set_tests_properties(ci.start-check PROPERTIES TIMEOUT 120 LABELS ci)

# The PE check's cases damage copies of the cross-built program.
if(EXISTS "${TOLVANE_WINDOWS_BUILD_DIR}/CMakeCache.txt")
    add_test(NAME ci.pe-check
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/ci/portable-checks" pe "${TOLVANE_WINDOWS_BUILD_DIR}/tolvane.exe")
    set_tests_properties(ci.pe-check PROPERTIES TIMEOUT 120 LABELS ci)
endif()
