# Installs the Windows build and checks what a Windows developer gets: the
# stripped DLL with its export table intact, MinGW's import library, the
# module definition, and the MSVC import library qorl_core.lib, which must
# name the exported functions and, linked by the MinGW linker, give a program
# that runs against the DLL, and which the CMake package names for programs
# built with MSVC's toolchain.
#   cmake -DBUILD_DIR=<build> -DWORK=<scratch> -DOBJDUMP=<objdump> -DNM=<nm>
#         -DC_COMPILER=<cc> -DEMULATOR=<runs a Windows program> -DSOURCE_DIR=<source>
#         -DVERSION=<project version> -DEXPECTED=<the exported functions>
#         -DMSVC_IMPORT_LIBRARY=<ON when qorl_core.lib is built>
#         -P check_windows_kit.cmake
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

# The names for check_exports.cmake, comma-separated: run() would split a list.
string(REPLACE ";" "," expected_names "${EXPECTED}")

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
set(files bin/qorl_core.dll lib/libqorl_core.dll.a lib/qorl_core.def include/qorl_core.h
    share/doc/qorl_core/LICENSE)
if(MSVC_IMPORT_LIBRARY)
  list(APPEND files lib/qorl_core.lib)
endif()
foreach(file IN LISTS files)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

# Stripped: no symbol table left, while the export table still names the ten
# functions (and the version resource stays).
set(dll "${prefix}/bin/qorl_core.dll")
run(${OBJDUMP} -t "${dll}")
if(run_output MATCHES "\\[ *[0-9]+\\]\\(sec")
  message(FATAL_ERROR "the installed DLL still has its symbol table")
endif()
run(${CMAKE_COMMAND} -DLIBRARY=${dll} -DOBJDUMP=${OBJDUMP} "-DEXPECTED=${expected_names}"
    -P "${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake")
run(${CMAKE_COMMAND} -DLIBRARY=${dll} -DOBJDUMP=${OBJDUMP} -DVERSION=${VERSION}
    -P "${CMAKE_CURRENT_LIST_DIR}/check_version_resource.cmake")
message(STATUS "installed DLL: stripped, exports and version resource intact")

if(NOT MSVC_IMPORT_LIBRARY)
  message(STATUS "no MSVC import library in this build (llvm-dlltool was not found)")
  return()
endif()

# qorl_core.lib holds, for each function, its thunk and its import address
# slot (__imp_<name>), every member naming qorl_core.dll; and no other
# function.
set(lib "${prefix}/lib/qorl_core.lib")
run(${NM} "${lib}")
set(listing "${run_output}")
foreach(name IN LISTS EXPECTED)
  if(NOT listing MATCHES "\n[0-9a-f]* *T ${name}\n" OR
     NOT listing MATCHES "\n[0-9a-f]* *[IT] __imp_${name}\n")
    message(FATAL_ERROR "qorl_core.lib does not import ${name}:\n${listing}")
  endif()
endforeach()
string(REGEX MATCHALL "\n[0-9a-f]* *T [A-Za-z][^\n]*" functions "${listing}")
list(LENGTH functions function_count)
list(LENGTH EXPECTED expected_count)
if(NOT function_count EQUAL expected_count)
  message(FATAL_ERROR "qorl_core.lib has ${function_count} functions, expected ${expected_count}")
endif()
string(REGEX MATCHALL "\n[^\n]+:\n" members "${listing}")
list(REMOVE_DUPLICATES members)
if(NOT members STREQUAL "\nqorl_core.dll:\n")
  message(FATAL_ERROR "qorl_core.lib names other DLLs than qorl_core.dll: ${members}")
endif()

# A program linked with qorl_core.lib instead of libqorl_core.dll.a runs with
# the DLL beside it.
set(program "${WORK}/consumer-msvc-lib.exe")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror "${SOURCE_DIR}/tests/consumer/consumer.c"
    "-I${prefix}/include" "${lib}" -o "${program}")
file(COPY "${dll}" DESTINATION "${WORK}")
run(${EMULATOR} "${program}")
if(NOT run_output MATCHES "^qorl_core ${VERSION}: 4 of 4 filters exact")
  message(FATAL_ERROR "the program linked with qorl_core.lib printed\n${run_output}")
endif()
message(STATUS "qorl_core.lib: ${expected_count} functions; a program linked with it: ${run_output}")

# The CMake package gives MSVC's toolchain qorl_core.lib, MinGW's
# libqorl_core.dll.a.
foreach(toolchain msvc mingw)
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer/implib" -B "${WORK}/implib-${toolchain}"
      "-DCMAKE_PREFIX_PATH=${prefix}" -DQORL_TOOLCHAIN=${toolchain})
  string(REGEX MATCH "${toolchain} \\([^\n]*" line "${run_output}")
  message(STATUS "import library for ${line}")
endforeach()
