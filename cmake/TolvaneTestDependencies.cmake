# What the Linux build's tests need beyond the program's own dependencies,
# with the Debian package that provides each: TOLVANE_TESTS_MISSING lists
# what is not here (empty when all is).
include_guard(GLOBAL)
include(TolvaneMissing)

find_package(GTest QUIET)
find_program(TOLVANE_NODE NAMES node nodejs)
# The tests run python3 by name. CMake's FindPython3 would start it several
# times to learn what it is: 0.7 s of a first configure on 2 cores.
find_program(TOLVANE_PYTHON3 NAMES python3)
set(TOLVANE_TESTS_MISSING ${TOLVANE_DRIVE_MISSING})
tolvane_note_missing(TOLVANE_TESTS_MISSING "${GTest_FOUND}" "GoogleTest (libgtest-dev)")
tolvane_note_missing(TOLVANE_TESTS_MISSING "${TOLVANE_NODE}" "Node.js (nodejs, npm)")
tolvane_note_missing(TOLVANE_TESTS_MISSING "${TOLVANE_PYTHON3}" "Python 3 (python3)")
if(GTest_FOUND)
    include(GoogleTest)
endif()
