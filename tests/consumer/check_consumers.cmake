# Builds and runs the consumer program three ways: against the installed
# tree with find_package and with pkg-config, and against the source tree as
# a subproject (whose install, with an absolute library directory, is then
# checked through pkg-config too).
#   cmake -DBUILD_DIR=<main build> -DSOURCE_DIR=<source> -DWORK=<scratch>
#         -DGENERATOR=<generator> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#         -DPKG_CONFIG=<pkg-config or empty> -DVERSION=<project version>
#         -P check_consumers.cmake
set(here "${CMAKE_CURRENT_LIST_DIR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The program says "qorl_core <header version>: 4 of 4 filters exact" and
# exits 0; the header's version is the project's.
function(run_consumer label)
  run(${ARGN})
  if(NOT run_output MATCHES "^qorl_core ${VERSION}: 4 of 4 filters exact")
    message(FATAL_ERROR "${label}: unexpected output\n${run_output}")
  endif()
  message(STATUS "${label}: ${run_output}")
endfunction()

set(configure_args -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")

# Checks that the .pc file in `pc_dir` gives `variable` the value `expected`,
# compiles consumer.c with the flags it gives, and runs the program with the
# library directory it names.
function(check_pkg_config label pc_dir variable expected)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  run(${PKG_CONFIG} --variable=${variable} qorl_core)
  string(STRIP "${run_output}" value)
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "${label}: qorl_core.pc gives ${variable}=${value}, expected ${expected}")
  endif()
  run(${PKG_CONFIG} --modversion qorl_core)
  if(NOT run_output MATCHES "^${VERSION}\n")
    message(FATAL_ERROR "${label}: qorl_core.pc has version ${run_output}")
  endif()
  run(${PKG_CONFIG} --cflags --libs qorl_core)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${PKG_CONFIG} --variable=libdir qorl_core)
  string(STRIP "${run_output}" libdir)
  set(program "${WORK}/consumer-${label}")
  # As a strict C99 program, so that the installed header is checked too.
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror "${here}/consumer.c"
      -o "${program}" ${flags})
  set(ENV{LD_LIBRARY_PATH} "${libdir}")
  run_consumer("pkg-config (${label})" "${program}")
  unset(ENV{LD_LIBRARY_PATH})
endfunction()

# 1. The installed tree.
set(prefix "${WORK}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file include/qorl_core.h lib/cmake/qorl_core/qorl_coreConfig.cmake
        lib/cmake/qorl_core/qorl_coreConfigVersion.cmake lib/pkgconfig/qorl_core.pc)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

# The installed demo finds the installed library on its own.
if(EXISTS "${prefix}/bin/qorl-demo")
  run("${prefix}/bin/qorl-demo")
  if(NOT run_output MATCHES "gradient [^\n]* exact")
    message(FATAL_ERROR "the installed demo printed\n${run_output}")
  endif()
endif()

# 2. find_package against it.
run(${CMAKE_COMMAND} -S "${here}/find_package" -B "${WORK}/find_package" ${configure_args}
    "-DCMAKE_PREFIX_PATH=${prefix}")
run(${CMAKE_COMMAND} --build "${WORK}/find_package")
run_consumer("find_package" "${WORK}/find_package/consumer")

# 3. pkg-config against it.
if(PKG_CONFIG)
  check_pkg_config(relative-libdir "${prefix}/lib/pkgconfig" libdir "${prefix}/lib")
endif()

# 4. The source tree as a subproject, installed with an absolute libdir. The
# parent sets no build type, so a subproject that picked one would show.
set(abs_libdir "${WORK}/elsewhere/lib64")
run(${CMAKE_COMMAND} -S "${here}/subproject" -B "${WORK}/subproject" ${configure_args}
    "-DQORL_SOURCE_DIR=${SOURCE_DIR}" "-DCMAKE_INSTALL_LIBDIR=${abs_libdir}")
run(${CMAKE_COMMAND} --build "${WORK}/subproject")
run_consumer("add_subdirectory" "${WORK}/subproject/consumer")
if(PKG_CONFIG)
  run(${CMAKE_COMMAND} --install "${WORK}/subproject" --prefix "${WORK}/sub-prefix")
  check_pkg_config(absolute-libdir "${abs_libdir}/pkgconfig" libdir "${abs_libdir}")
endif()
