# Checks that a Windows build is what its users need: a 64-bit GUI program
# (no console window) with main as its entry, standalone, importing only DLLs
# that every Windows has. It reads the PE headers itself, so it runs wherever
# CMake runs: on Linux beside a cross build, in an MSYS2 shell, and on a
# Visual Studio machine that has no objdump and no bash.
#
#   cmake -DEXE=path/to/tolvane.exe [-DEXTRA_DLLS=a.dll;b.dll] [-DVERSION=X.Y.Z] -P tests/windows-exe/pe-check.cmake
#
# EXTRA_DLLS names DLLs the build may import besides Windows' own (a shared
# raylib from the toolchain's prefix); they are allowed, not required.
# VERSION also checks the resources: the application manifest where Windows
# reads it, with the settings the program relies on, and a version resource
# of that version. Whichever tool embedded them (windres, or Visual Studio's
# or LLVM's manifest tool), they are read from the .exe itself.
cmake_minimum_required(VERSION 3.25)

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "pe-check: FAILED: ${text}")
endfunction()
include("${CMAKE_CURRENT_LIST_DIR}/manifest-check.cmake")

if(NOT DEFINED EXE)
    fail("usage: cmake -DEXE=path/to/program.exe -P pe-check.cmake")
endif()
if(NOT EXISTS "${EXE}" OR IS_DIRECTORY "${EXE}")
    fail("no ${EXE}: build the program first (cmake --build --preset <preset>)")
endif()
file(SIZE "${EXE}" exe_size)

# Bytes [offset, offset + count) of the file as lowercase hex, two digits a byte.
function(read_hex out offset count)
    math(EXPR end "${offset} + ${count}")
    if(offset LESS 0 OR end GREATER exe_size)
        fail("${EXE} is cut short: ${count} bytes at offset ${offset} lie beyond its ${exe_size} bytes")
    endif()
    file(READ "${EXE}" hex OFFSET ${offset} LIMIT ${count} HEX)
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# A little-endian unsigned number of count (1, 2 or 4) bytes at offset.
function(read_uint out offset count)
    read_hex(hex ${offset} ${count})
    set(value "")
    foreach(byte RANGE 0 ${count})
        if(byte LESS count)
            math(EXPR at "(${count} - 1 - ${byte}) * 2")
            string(SUBSTRING "${hex}" ${at} 2 digits)
            string(APPEND value "${digits}")
        endif()
    endforeach()
    math(EXPR value "0x${value}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# Numbers of a header at base, given as NAME OFFSET SIZE ... (offsets from
# base); each is set in the caller's scope.
function(read_fields base)
    set(fields ${ARGN})
    while(fields)
        list(POP_FRONT fields name offset size)
        math(EXPR at "${base} + ${offset}")
        read_uint(value ${at} ${size})
        set(${name} ${value} PARENT_SCOPE)
    endwhile()
endfunction()

# The NUL-terminated ASCII string at offset (at most 256 bytes).
function(read_cstring out offset)
    math(EXPR room "${exe_size} - ${offset}")
    if(room GREATER 256)
        set(room 256)
    endif()
    read_hex(hex ${offset} ${room})
    set(text "")
    string(LENGTH "${hex}" digits)
    set(at 0)
    while(at LESS digits)
        string(SUBSTRING "${hex}" ${at} 2 byte)
        if(byte STREQUAL "00")
            break()
        endif()
        math(EXPR code "0x${byte}")
        string(ASCII ${code} char)
        string(APPEND text "${char}")
        math(EXPR at "${at} + 2")
    endwhile()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The entry of the given id in the resource directory at offset dir (of the
# resource section at root), or "" when there is none: a subdirectory's
# offset, or a data entry's.
function(resource_entry out root dir id)
    read_fields(${dir} named 12 2 ids 14 2)
    math(EXPR last "${named} + ${ids} - 1")
    if(last LESS 0)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    foreach(index RANGE 0 ${last})
        math(EXPR entry "${dir} + 16 + ${index} * 8")
        read_fields(${entry} name 0 4 target 4 4)
        if(id STREQUAL "first" OR name EQUAL id)
            math(EXPR found "${root} + (${target} & 0x7fffffff)")
            set(${out} ${found} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# File offset and size of resource type/id (its first language).
function(resource_data offset_var size_var type id what)
    if(directory_count LESS 3 OR resource_rva EQUAL 0)
        fail("no resources at all: ${what} is missing")
    endif()
    rva_to_offset(root ${resource_rva})
    resource_entry(names ${root} ${root} ${type})
    if(names)
        resource_entry(languages ${root} ${names} ${id})
    endif()
    if(languages)
        resource_entry(data ${root} ${languages} first)
    endif()
    if(NOT data)
        fail("no ${what} (resource type ${type}, id ${id})")
    endif()
    read_fields(${data} data_rva 0 4 data_size 4 4)
    rva_to_offset(data_offset ${data_rva})
    set(${offset_var} ${data_offset} PARENT_SCOPE)
    set(${size_var} ${data_size} PARENT_SCOPE)
endfunction()

# Lower-case hex of ASCII text as UTF-16LE, as version strings are stored.
function(utf16_hex out text)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(check_resources)
    # Windows reads a program's manifest only from type 24 (RT_MANIFEST), id 1.
    resource_data(at size 24 1 "application manifest, so the program would run in the ANSI code page,")
    file(READ "${EXE}" manifest OFFSET ${at} LIMIT ${size})
    message(STATUS "manifest: type 24, id 1")
    tolvane_check_manifest("${manifest}")

    # The version resource (type 16, id 1): its fixed part (signature
    # 0xfeef04bd) holds the file and product versions as major.minor.patch.0.
    resource_data(at size 16 1 "version resource")
    read_hex(version_info ${at} ${size})
    string(FIND "${version_info}" "bd04effe" fixed)
    if(fixed EQUAL -1)
        fail("the version resource has no fixed file information")
    endif()
    math(EXPR fixed "${at} + ${fixed} / 2")
    read_fields(${fixed} file_ms 8 4 file_ls 12 4 product_ms 16 4 product_ls 20 4)
    foreach(kind IN ITEMS file product)
        math(EXPR major "${${kind}_ms} >> 16")
        math(EXPR minor "${${kind}_ms} & 0xffff")
        math(EXPR patch "${${kind}_ls} >> 16")
        math(EXPR build "${${kind}_ls} & 0xffff")
        if(NOT "${major}.${minor}.${patch}.${build}" STREQUAL "${VERSION}.0")
            fail("the ${kind} version is ${major}.${minor}.${patch}.${build}, not ${VERSION}.0")
        endif()
    endforeach()
    foreach(field IN ITEMS "ProductName=Tolvane" "FileVersion=${VERSION}" "OriginalFilename=tolvane.exe")
        string(REPLACE "=" ";" field "${field}")
        list(GET field 0 key)
        list(GET field 1 value)
        utf16_hex(key_hex "${key}")
        utf16_hex(value_hex "${value}")
        # The key, its terminator and padding to 32 bits, then the value.
        if(NOT version_info MATCHES "${key_hex}0000(0000)?${value_hex}0000")
            fail("the version resource's ${key} is not '${value}'")
        endif()
    endforeach()
    message(STATUS "version resource: Tolvane ${VERSION}, tolvane.exe")
endfunction()

read_hex(dos_magic 0 2)
if(NOT dos_magic STREQUAL "4d5a")
    fail("${EXE} is not a Windows program: it does not start with 'MZ'")
endif()
read_uint(pe_offset 60 4)
read_hex(pe_signature ${pe_offset} 4)
if(NOT pe_signature STREQUAL "50450000")
    fail("${EXE} has no PE header (no 'PE\\0\\0' at offset ${pe_offset})")
endif()

# COFF file header, then the optional header.
math(EXPR coff "${pe_offset} + 4")
math(EXPR optional "${coff} + 20")
read_fields(${coff} machine 0 2 section_count 2 2 symbol_table 8 4 symbol_count 12 4 optional_size 16 2)
read_fields(${optional} magic 0 2 subsystem 68 2 directory_count 108 4 import_rva 120 4 resource_rva 128 4)
if(NOT machine EQUAL 34404) # 0x8664
    math(EXPR machine "${machine}" OUTPUT_FORMAT HEXADECIMAL)
    fail("machine is ${machine}, not 0x8664 (x86-64)")
endif()
if(NOT magic EQUAL 523) # 0x20b
    math(EXPR magic "${magic}" OUTPUT_FORMAT HEXADECIMAL)
    fail("optional header magic is ${magic}, not 0x20b (PE32+)")
endif()
if(NOT subsystem EQUAL 2)
    fail("subsystem is ${subsystem}, not 2 (Windows GUI): a console would open")
endif()
message(STATUS "PE32+ x86-64, subsystem 2 (Windows GUI)")

# Sections, to turn the import table's addresses into file offsets.
math(EXPR sections "${optional} + ${optional_size}")
function(rva_to_offset out rva)
    foreach(index RANGE 1 ${section_count})
        math(EXPR header "${sections} + (${index} - 1) * 40")
        read_fields(${header} virtual_size 8 4 virtual_address 12 4 raw_size 16 4 raw_offset 20 4)
        if(raw_size GREATER virtual_size)
            set(virtual_size ${raw_size})
        endif()
        math(EXPR section_end "${virtual_address} + ${virtual_size}")
        if(NOT rva LESS virtual_address AND rva LESS section_end)
            math(EXPR offset "${rva} - ${virtual_address} + ${raw_offset}")
            set(${out} ${offset} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    fail("address ${rva} lies in no section of ${EXE}")
endfunction()

# The import directory is data directory 1; each of its 20-byte entries names
# one DLL, and an entry of zeros ends it.
if(directory_count LESS 2 OR import_rva EQUAL 0)
    fail("no import table")
endif()
rva_to_offset(entry ${import_rva})
# Every Windows ships these; anything else (libstdc++, libgcc, winpthread,
# the Visual C++ runtime, raylib or GLFW as DLLs) would have to be copied
# beside the .exe.
set(system_dlls "^(kernel32|user32|gdi32|shell32|winmm|opengl32|msvcrt|advapi32|ole32|imm32|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
string(TOLOWER "${EXTRA_DLLS}" extra_dlls)
set(imports "")
while(TRUE)
    math(EXPR at "${entry} + 12")
    read_uint(name_rva ${at} 4)
    if(name_rva EQUAL 0)
        break()
    endif()
    rva_to_offset(name_offset ${name_rva})
    read_cstring(dll ${name_offset})
    string(TOLOWER "${dll}" dll_lower)
    if(NOT dll_lower MATCHES "${system_dlls}" AND NOT dll_lower IN_LIST extra_dlls)
        fail("imports ${dll}, which is not part of Windows")
    endif()
    list(APPEND imports "${dll}")
    math(EXPR entry "${entry} + 20")
endwhile()
if(NOT imports)
    fail("no import table")
endif()
list(JOIN imports " " imports)
message(STATUS "imports: ${imports}")

if(DEFINED VERSION)
    check_resources()
endif()

# The entry is the C runtime's, which calls main; no WinMain of our own. A
# MinGW build carries a COFF symbol table (18-byte records, short names
# inline); Visual Studio keeps symbols in a .pdb, and its linker was told the
# entry (/ENTRY:mainCRTStartup).
if(symbol_table EQUAL 0 OR symbol_count EQUAL 0)
    message(STATUS "no symbol table in the .exe (symbols are in a .pdb): main is not checked by name")
    return()
endif()
math(EXPR symbol_bytes "${symbol_count} * 18")
read_hex(symbols ${symbol_table} ${symbol_bytes})
string(REPEAT "." 36 record)
string(REGEX REPLACE "(${record})" "\\1;" records "${symbols}")
# Name "main", "WinMain" or "wWinMain", then a section number that is not 0
# (undefined), -1 (absolute) or -2 (debug): a function defined in the program.
set(defined "........((0[1-9a-f]|[1-9a-f].)[0-7].|00(0[1-9a-f]|[1-7].))")
set(main_record "^6d61696e00000000${defined}")
set(winmain_record "^(57696e4d61696e00|7757696e4d61696e)${defined}")
set(mains "${records}")
list(FILTER mains INCLUDE REGEX "${main_record}")
set(winmains "${records}")
list(FILTER winmains INCLUDE REGEX "${winmain_record}")
if(NOT mains)
    fail("no main in the program")
endif()
if(winmains)
    fail("the program defines a WinMain: main should be its entry")
endif()
message(STATUS "main is the program's entry")
