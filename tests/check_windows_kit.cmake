# Installs the Windows build as docs/windows.md does, with a relative prefix,
# and checks what a Windows developer gets: the stripped DLL with its export
# table intact, MinGW's import library, the module definition, and no
# Python module (docs/windows.md says a cross-build has none); the kit used
# from another folder, through
# its .pc file and by a CMake project cross-built with the toolchain file
# that finds it through CMAKE_PREFIX_PATH; and the MSVC import library
# qorl_core.lib, which must name the exported functions and, linked by the
# MinGW linker, give a program that runs against the DLL, and which the CMake
# package names for programs built with MSVC's toolchain.
#   cmake -DBUILD_DIR=<build> -DWORK=<scratch> -DOBJDUMP=<objdump> -DNM=<nm>
#         -DC_COMPILER=<cc> -DEMULATOR=<runs a Windows program> -DSOURCE_DIR=<source>
#         -DVERSION=<project version> -DEXPECTED=<the exported functions>
#         -DMSVC_IMPORT_LIBRARY=<ON when qorl_core.lib is built>
#         -DPKG_CONFIG=<pkg-config, or empty> -DGENERATOR=<CMake generator>
#         -DTOOLCHAIN_FILE=<the build's toolchain file, or empty>
#         -P check_windows_kit.cmake
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

# The names for check_exports.cmake, comma-separated: run() would split a list.
string(REPLACE ";" "," expected_names "${EXPECTED}")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix qorl_core-win64
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix qorl_core-win64 failed:\n${out}")
endif()
set(prefix "${WORK}/qorl_core-win64")
set(files bin/qorl_core.dll lib/libqorl_core.dll.a lib/qorl_core.def include/qorl_core.h
    lib/cmake/qorl_core/qorl_coreConfig.cmake lib/pkgconfig/qorl_core.pc
    share/doc/qorl_core/LICENSE)
if(MSVC_IMPORT_LIBRARY)
  list(APPEND files lib/qorl_core.lib)
endif()
foreach(file IN LISTS files)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
file(GLOB_RECURSE python_files "${prefix}/*.py" "${prefix}/*.pyd")
if(python_files)
  message(FATAL_ERROR "the kit holds Python files, which docs/windows.md says it has none of: "
    "${python_files}")
endif()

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

# A program built from consumer.c must import the DLL and run with a copy of
# it beside it.
function(check_kit_consumer label program)
  run(${OBJDUMP} -p "${program}")
  if(NOT run_output MATCHES "DLL Name: qorl_core\\.dll")
    message(FATAL_ERROR "${label}: ${program} does not import qorl_core.dll")
  endif()
  get_filename_component(folder "${program}" DIRECTORY)
  file(COPY "${dll}" DESTINATION "${folder}")
  run(${EMULATOR} "${program}")
  if(NOT run_output MATCHES "^qorl_core ${VERSION}: 4 of 4 filters exact")
    message(FATAL_ERROR "${label}: the program printed\n${run_output}")
  endif()
  message(STATUS "${label}: ${run_output}")
endfunction()
set(elsewhere "${WORK}/elsewhere")
file(MAKE_DIRECTORY "${elsewhere}")

# pkg-config with the kit's .pc file alone (not the host's): it finds the
# kit from its own folder.
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs qorl_core WORKING_DIRECTORY "${elsewhere}"
    RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE flags)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs qorl_core failed:\n${flags}")
  endif()
  string(STRIP "${flags}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY "${elsewhere}/pkg-config")
  execute_process(COMMAND ${C_COMPILER} -std=c99 -Wall -Wextra -Werror
      "${SOURCE_DIR}/tests/consumer/consumer.c" ${flags} -o pkg-config/consumer.exe
    WORKING_DIRECTORY "${elsewhere}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "consumer.c with the kit's pkg-config flags (${flags}):\n${out}")
  endif()
  check_kit_consumer("pkg-config, from another folder" "${elsewhere}/pkg-config/consumer.exe")
  unset(ENV{PKG_CONFIG_LIBDIR})
endif()

# A CMake project cross-built with this build's toolchain file, which finds
# the kit through -DCMAKE_PREFIX_PATH=<kit>.
if(TOOLCHAIN_FILE)
  set(build "${elsewhere}/find_package")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer/find_package" -B "${build}"
      -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}" "-DCMAKE_PREFIX_PATH=${prefix}")
  run(${CMAKE_COMMAND} --build "${build}")
  check_kit_consumer("find_package with the toolchain file, from another folder" "${build}/consumer.exe")
endif()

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
check_kit_consumer("qorl_core.lib (${expected_count} functions), a program linked with it"
  "${program}")

# The CMake package gives MSVC's toolchain qorl_core.lib, MinGW's
# libqorl_core.dll.a.
foreach(toolchain msvc mingw)
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/consumer/implib" -B "${WORK}/implib-${toolchain}"
      "-DCMAKE_PREFIX_PATH=${prefix}" -DQORL_TOOLCHAIN=${toolchain})
  string(REGEX MATCH "${toolchain} \\([^\n]*" line "${run_output}")
  message(STATUS "import library for ${line}")
endforeach()
