# The window driver's own cases: it is run against programs that go wrong
# (tests/windows-exe/fixtures/bad-window.cpp) and with wrong arguments, and each
# run must fail, within its time limit, saying what it saw.
#
#   cmake -DDRIVER=tolvane-drive.exe -DBAD=tolvane-bad-window.exe -DREFERENCE=screen.png
#         [-DEMULATOR=runner;args] -P tests/windows-exe/driver-check.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS DRIVER BAD REFERENCE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "usage: cmake -DDRIVER=... -DBAD=... -DREFERENCE=... [-DEMULATOR=...] -P driver-check.cmake")
    endif()
endforeach()

set(scratch "${CMAKE_CURRENT_BINARY_DIR}/driver-faults")
set(confirm "confirm,--reference=${REFERENCE},--build-dir=${scratch}/build,--json=${scratch}/report.json,--log=${scratch}/confirm/tolvane.log")
# case | exit status | what its output must say (a regular expression) | driver arguments (a ,-list)
# A case whose window does appear has 30 s for it, as Wine starts slowly on a
# busy machine; one that must see no window waits the 5 s it is given.
set(cases
    "a window of another title|1|window is titled \"Quenwick Build Confirmation \\(old\\)\", not \"Quenwick Build Confirmation\" \\(for 3 s\\)|case,screen,--window-s=30,--program=${BAD},--reference=${REFERENCE},--,wrong-title"
    "no window at all, still running|1|no window titled .* appeared within 5 s: the program still runs and shows no window at all|case,screen,--window-s=5,--program=${BAD},--reference=${REFERENCE},--,no-window"
    "a crash before the window|1|the program ended \\(status 0xC0000005 \\(an access violation: it crashed\\)\\) before a window|case,screen,--window-s=5,--program=${BAD},--reference=${REFERENCE},--,crash"
    "the right title on a blank screen|1|one colour only, \\(255, 255, 255\\)|case,screen,--window-s=30,--program=${BAD},--reference=${REFERENCE},--,blank"
    "a window where it should fail|1|its window opened, where it should have failed|case,fails,--window-s=30,--program=${BAD},--,blank"
    "ends with 0 where it should fail|1|ended with status 0, not status 1|case,fails,--window-s=5,--program=${BAD},--,quits"
    "hangs where it should fail|1|still running 5 s after start, with no window of its own|case,fails,--window-s=5,--program=${BAD},--,no-window"
    "an unknown verb|2|no verb 'nonsense'|nonsense,--program=${BAD}"
    "an unknown case|2|no case named 'nonsense'|case,nonsense,--program=${BAD},--reference=${REFERENCE}"
    "no program given|2|--program= is needed|case,screen,--reference=${REFERENCE}"
    "a program that is not there|2|no program at|case,screen,--program=${BAD}.missing,--reference=${REFERENCE}"
    "an unknown option|2|unknown option --colour|case,screen,--program=${BAD},--reference=${REFERENCE},--colour=blue"
    "a limit that is not a number|2|not a number|case,screen,--program=${BAD},--reference=${REFERENCE},--window-s=soon"
    # The confirm target's verb: the setup report names each cause.
    "confirm: the program is not built|1|tolvane: NOT BUILT.*is not there: the program was not built|${confirm},--program=${BAD}.missing"
    "confirm: it ends before its window|1|NOT CONFIRMED.*the confirmation screen was not seen: the program ended \\(status 0\\) before a window|${confirm},--program=${BAD},--,quits"
    "confirm: not the confirmation screen|1|NOT CONFIRMED.*the confirmation screen was not seen: .*(one colour only|another screen)|${confirm},--wait=3,--program=${BAD},--,blank")

# The driver keeps the folder of each failed case: these go with the scratch folder.
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
set(failures 0)
foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 expected_status)
    # The phrase may hold a | of its own: it is all between the status and
    # the arguments.
    list(POP_BACK fields args)
    list(SUBLIST fields 2 -1 phrase)
    list(JOIN phrase "|" phrase)
    string(REPLACE "," ";" args "${args}")
    string(TIMESTAMP started "%s")
    execute_process(COMMAND ${EMULATOR} "${DRIVER}" ${args} WORKING_DIRECTORY "${scratch}"
        OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status TIMEOUT 120)
    string(TIMESTAMP ended "%s")
    math(EXPR seconds "${ended} - ${started}")
    string(REPLACE "\r" "" output "${output}")
    if(NOT status STREQUAL expected_status)
        message(SEND_ERROR "${name}: the driver ended with '${status}', not ${expected_status}:\n${output}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT output MATCHES "${phrase}")
        message(SEND_ERROR "${name}: the driver failed, but did not say /${phrase}/:\n${output}")
        math(EXPR failures "${failures} + 1")
    elseif(seconds GREATER 90)
        # Its own limits are 5 to 15 s; the rest is room for Wine's start on a busy machine.
        message(SEND_ERROR "${name}: the driver took ${seconds} s to fail, beyond its limits")
        math(EXPR failures "${failures} + 1")
    else()
        message(STATUS "${name}: status ${status} in ${seconds} s, saying /${phrase}/")
    endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
if(failures)
    message(FATAL_ERROR "${failures} of the driver's cases did not fail as they should")
endif()
