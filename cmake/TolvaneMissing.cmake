include_guard(GLOBAL)

# Adds WHAT (a library and the Debian package that provides it) to the list
# in LIST_VAR unless FOUND is true, so that what is missing is said in one line.
function(tolvane_note_missing list_var found what)
    if(NOT found)
        list(APPEND ${list_var} "${what}")
        set(${list_var} "${${list_var}}" PARENT_SCOPE)
    endif()
endfunction()
