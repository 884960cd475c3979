# Builds and runs the consumer program, in one of three parts:
#   installed   against the installed tree, with find_package and with pkg-config;
#               the uninstall target then removes what the install put there;
#   static      against a static build of the library installed into the same
#               prefix as the shared one, each library through its own imported
#               target and .pc file;
#   readme      the README's snippets as printed: my_app.c built with its
#               find_package CMakeLists.txt and its pkg-config command against
#               the installed tree, and with its FetchContent CMakeLists.txt
#               from a git repository of the source tree; its Python example
#               with the installed module;
#   packaged    against the Debian packages' files unpacked into ROOT
#               (-DROOT=<root> -DMULTIARCH=<triplet>; scripts/package-tests
#               debian): the shared and the static library, each through
#               find_package and pkg-config, and the packaged demo;
#   subproject  against the source tree as a subproject: static, installing
#               nothing of its own, built optimised without a build type, and not
#               when the parent sets one; with the parent's BUILD_SHARED_LIBS and
#               QORL_INSTALL=ON, shared and installed (its .pc file checked with
#               an absolute library directory).
#   cmake -DPART=<part> -DBUILD_DIR=<main build> -DSOURCE_DIR=<source> -DWORK=<scratch>
#         -DGENERATOR=<generator> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#         -DPKG_CONFIG=<pkg-config or empty> -DREADELF=<readelf>
#         -DVERSION=<project version> -DEXPORTED=<the exported functions>
#         -P check_consumers.cmake
cmake_minimum_required(VERSION 3.25)
set(here "${CMAKE_CURRENT_LIST_DIR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
include("${here}/../run_checked.cmake")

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

# Checks that the .pc file in `pc_dir` gives `variable` the value `expected`
# (as a path: the file may name it through its own folder, ../.. from
# lib/pkgconfig), compiles consumer.c with the flags it gives (with --static, those for static
# linking), and runs the program with the library directory it names.
# PACKAGE names another .pc file than qorl_core.pc.
function(check_pkg_config label pc_dir variable expected)
  cmake_parse_arguments(PARSE_ARGV 4 arg "STATIC" "PACKAGE" "")
  if(arg_STATIC)
    set(static --static)
  endif()
  set(package qorl_core)
  if(arg_PACKAGE)
    set(package ${arg_PACKAGE})
  endif()
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  run(${PKG_CONFIG} --variable=${variable} ${package})
  string(STRIP "${run_output}" value)
  cmake_path(NORMAL_PATH value)
  string(REGEX REPLACE "(.)/$" "\\1" value "${value}")
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "${label}: qorl_core.pc gives ${variable}=${value}, expected ${expected}")
  endif()
  run(${PKG_CONFIG} --modversion ${package})
  if(NOT run_output MATCHES "^${VERSION}\n")
    message(FATAL_ERROR "${label}: qorl_core.pc has version ${run_output}")
  endif()
  run(${PKG_CONFIG} ${static} --cflags --libs ${package})
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${PKG_CONFIG} --variable=libdir ${package})
  string(STRIP "${run_output}" libdir)
  set(program "${WORK}/consumer-${label}")
  # As a strict C99 program, so that the installed header is checked too.
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror "${here}/consumer.c"
      -o "${program}" ${flags})
  set(ENV{LD_LIBRARY_PATH} "${libdir}")
  run_consumer("pkg-config (${label})" "${program}")
  unset(ENV{LD_LIBRARY_PATH})
endfunction()

# Fails unless every file named exists under `prefix`.
function(check_installed prefix)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${prefix}/${file}")
      message(FATAL_ERROR "the install in ${prefix} lacks ${file}")
    endif()
  endforeach()
endfunction()
set(package_files include/qorl_core.h lib/cmake/qorl_core/qorl_coreConfig.cmake
    lib/cmake/qorl_core/qorl_coreConfigVersion.cmake lib/pkgconfig/qorl_core.pc
    share/doc/qorl_core/LICENSE)

# Fails if the program at `path` needs the shared library at run time.
function(check_links_statically label path)
  run(${READELF} -dW "${path}")
  if(run_output MATCHES "NEEDED[^\n]*libqorl_core")
    message(FATAL_ERROR "${label}: linked against the shared library, not the static one")
  endif()
endfunction()

# Fails unless the program at `path` needs the shared library at run time.
function(check_links_shared label path)
  run(${READELF} -dW "${path}")
  if(NOT run_output MATCHES "NEEDED[^\n]*libqorl_core\\.so\\.")
    message(FATAL_ERROR "${label}: not linked against the shared library")
  endif()
endfunction()

# Fails unless the program at `path` links the `kind` of library: shared or
# static.
function(check_links label path kind)
  if(kind STREQUAL "shared")
    check_links_shared("${label}" "${path}")
  else()
    check_links_statically("${label}" "${path}")
  endif()
endfunction()

# Builds the consumer with find_package against `prefix`, linking
# qorl_core::<target>, which must be the `kind` of library (shared or
# static), and runs it. More arguments go to the configure command.
function(check_find_package label prefix target kind)
  string(MAKE_C_IDENTIFIER "${label}" build)
  set(build "${WORK}/find_package-${build}")
  run(${CMAKE_COMMAND} -S "${here}/find_package" -B "${build}" ${configure_args}
      "-DCMAKE_PREFIX_PATH=${prefix}" -DQORL_TARGET=qorl_core::${target} ${ARGN})
  run(${CMAKE_COMMAND} --build "${build}")
  check_links("find_package (${label})" "${build}/consumer" ${kind})
  run_consumer("find_package (${label})" "${build}/consumer")
endfunction()

# Fails unless the compile commands in `build` compile the library's own
# sources with -O2 exactly when `optimised` is ON, and the parent's consumer.c
# with no optimisation option at all.
function(check_optimisation label build optimised)
  file(READ "${build}/compile_commands.json" commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(library_files 0)
  set(parent_files 0)
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(JSON command GET "${commands}" ${i} command)
    string(FIND "${file}" "${SOURCE_DIR}/src/" at)
    if(at EQUAL 0)
      math(EXPR library_files "${library_files} + 1")
      if(optimised AND NOT command MATCHES " -O2( |$)")
        message(FATAL_ERROR "${label}: the library's ${file} is built without -O2:\n${command}")
      elseif(NOT optimised AND command MATCHES " -O2( |$)")
        message(FATAL_ERROR "${label}: the library's ${file} is built with -O2:\n${command}")
      endif()
    elseif(file MATCHES "consumer\\.c$")
      math(EXPR parent_files "${parent_files} + 1")
      if(command MATCHES " -O[0-9sgz]?( |$)")
        message(FATAL_ERROR "${label}: the parent's ${file} got an optimisation option:\n${command}")
      endif()
    endif()
  endforeach()
  if(library_files EQUAL 0 OR NOT parent_files EQUAL 1)
    message(FATAL_ERROR "${label}: ${library_files} library and ${parent_files} parent files "
      "in ${build}/compile_commands.json")
  endif()
  if(optimised)
    set(how "with -O2")
  else()
    set(how "without -O2")
  endif()
  message(STATUS "${label}: ${library_files} library files ${how}, the parent's unoptimised")
endfunction()

# The installed Python package's folder below `prefix`: the interpreter's
# site-packages folder, lib/python3.X/<site or dist>-packages/qorl_core.
function(python_package out prefix)
  file(GLOB found RELATIVE "${prefix}" "${prefix}/lib/python3*/*-packages/qorl_core")
  if(NOT found)
    set(found "lib/python3.X/site-packages/qorl_core")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(PART STREQUAL "installed")
  # The installed tree. The Python module finds the installed library through
  # the link beside it (EXISTS follows the link).
  set(prefix "${WORK}/prefix")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
  python_package(python_package "${prefix}")
  check_installed("${prefix}" ${package_files} lib/libqorl_core.so
    lib/cmake/qorl_core/qorl_core-shared-targets.cmake
    ${python_package}/__init__.py ${python_package}/_version.py
    ${python_package}/libqorl_core.so.0)

  # The installed demo finds the installed library on its own.
  if(EXISTS "${prefix}/bin/qorl-demo")
    run("${prefix}/bin/qorl-demo")
    if(NOT run_output MATCHES "gradient [^\n]* exact")
      message(FATAL_ERROR "the installed demo printed\n${run_output}")
    endif()
  endif()

  # find_package against it: qorl_core::qorl_core and qorl_core::qorl_core_shared
  # are the shared library.
  foreach(target qorl_core qorl_core_shared)
    run(${CMAKE_COMMAND} -S "${here}/find_package" -B "${WORK}/find_package-${target}"
        ${configure_args} "-DCMAKE_PREFIX_PATH=${prefix}" -DQORL_TARGET=qorl_core::${target})
    run(${CMAKE_COMMAND} --build "${WORK}/find_package-${target}")
    check_links_shared("find_package (${target})" "${WORK}/find_package-${target}/consumer")
    run_consumer("find_package (${target})" "${WORK}/find_package-${target}/consumer")
  endforeach()
  # A static library is asked for, and there is none.
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${here}/find_package"
      -B "${WORK}/find_package-no-static" ${configure_args} "-DCMAKE_PREFIX_PATH=${prefix}"
      -DQORL_COMPONENTS=static
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "find_package(qorl_core COMPONENTS static) found a static library "
      "in a prefix that has none")
  endif()

  # pkg-config against it, and against a copy of the tree in another folder:
  # the .pc file finds its prefix from its own folder.
  if(PKG_CONFIG)
    check_pkg_config(relative-libdir "${prefix}/lib/pkgconfig" libdir "${prefix}/lib")
    file(STRINGS "${prefix}/lib/pkgconfig/qorl_core.pc" prefix_line REGEX "^prefix=")
    if(NOT prefix_line STREQUAL "prefix=\${pcfiledir}/../..")
      message(FATAL_ERROR "qorl_core.pc does not find its prefix from its folder: ${prefix_line}")
    endif()
    file(COPY "${prefix}/" DESTINATION "${WORK}/moved")
    check_pkg_config(moved "${WORK}/moved/lib/pkgconfig" prefix "${WORK}/moved")
  endif()

  # The installed header declares the functions noexcept for C++11 and later,
  # also where __cplusplus says C++98 but _MSVC_LANG, as MSVC sets it without
  # /Zc:__cplusplus, says later; preprocessed only, as C++98 has no noexcept.
  file(WRITE "${WORK}/noexcept.cpp" "#include <qorl_core.h>\n")
  foreach(case "c++98;;OFF" "c++11;;ON" "c++98;-D_MSVC_LANG=199711L;OFF"
          "c++98;-D_MSVC_LANG=201402L;ON" "c++98;-D_MSVC_LANG=202002L;ON")
    list(GET case 0 standard)
    list(GET case 1 define)
    list(GET case 2 expected)
    run(${CXX_COMPILER} -std=${standard} ${define} -E -P "-I${prefix}/include"
        "${WORK}/noexcept.cpp")
    string(REGEX MATCHALL "qorl_[a-z_]+\\([^;]*\\) noexcept" declared "${run_output}")
    list(LENGTH declared count)
    if((expected AND NOT count EQUAL 10) OR (NOT expected AND NOT count EQUAL 0))
      message(FATAL_ERROR "-std=${standard} ${define}: ${count} of 10 functions noexcept")
    endif()
  endforeach()
  message(STATUS "noexcept from C++11 on, and where _MSVC_LANG says C++11 or later")
elseif(PART STREQUAL "static")
  # A static build of the library alone, installed into a prefix, then a
  # shared build into the same one: both stay usable. The archive defines the
  # exported functions and nothing else of default visibility, and a C
  # program links it with nothing more than the package or the .pc file
  # gives. Then each build's uninstall target, in both orders: the other
  # library stays usable, and after both nothing is left. (The shared build
  # is one of its own: the main build's install manifest is shared with the
  # other parts, which install it at the same time.)
  set(prefix "${WORK}/prefix")
  string(REPLACE ";" "," expected_names "${EXPORTED}")  # run() would split a list
  set(library_only -DCMAKE_BUILD_TYPE=Release -DQORL_BUILD_TESTS=OFF -DQORL_BUILD_EXAMPLES=OFF
      -DQORL_BUILD_BENCH=OFF)
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}/static" ${configure_args}
      ${library_only} -DQORL_CORE_STATIC=ON)
  run(${CMAKE_COMMAND} --build "${WORK}/static")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}/shared" ${configure_args} ${library_only})
  run(${CMAKE_COMMAND} --build "${WORK}/shared")
  run(${CMAKE_COMMAND} --install "${WORK}/static" --prefix "${prefix}")
  check_installed("${prefix}" ${package_files} lib/libqorl_core.a
    lib/cmake/qorl_core/qorl_core-static-targets.cmake lib/pkgconfig/qorl_core-static.pc)
  file(GLOB shared_libraries "${prefix}/lib/*.so*")
  if(shared_libraries)
    message(FATAL_ERROR "the static build installed ${shared_libraries}")
  endif()
  run(${CMAKE_COMMAND} "-DLIBRARY=${prefix}/lib/libqorl_core.a" "-DREADELF=${READELF}"
      "-DEXPECTED=${expected_names}" -P "${here}/../check_exports.cmake")
  message(STATUS "static library: ${run_output}")

  # Every file named in the manifest of `build` is gone.
  function(check_uninstalled label build)
    file(STRINGS "${build}/install_manifest.txt" files)
    run(${CMAKE_COMMAND} --build "${build}" --target uninstall)
    foreach(file IN LISTS files)
      get_filename_component(name "${file}" NAME)
      if((EXISTS "${file}" OR IS_SYMLINK "${file}") AND NOT name IN_LIST ARGN)
        message(FATAL_ERROR "the uninstall of the ${label} left ${file}")
      endif()
    endforeach()
    list(LENGTH files count)
    if(ARGN)
      string(REPLACE ";" ", " kept "${ARGN}")
      set(kept ", but the files they share: ${kept}")
    endif()
    message(STATUS "the uninstall of the ${label} removed its ${count} files${kept}")
  endfunction()
  set(common_names qorl_core.h qorl_coreConfig.cmake qorl_coreConfigVersion.cmake qorl_core.pc
      LICENSE)

  # Alone in its prefix, the static library is qorl_core::qorl_core.
  check_find_package("static alone" "${prefix}" qorl_core static)
  if(PKG_CONFIG)
    check_pkg_config(static "${prefix}/lib/pkgconfig" libdir "${prefix}/lib" STATIC)
    check_links_statically("pkg-config (static)" "${WORK}/consumer-static")
  endif()

  # The shared library over it: qorl_core::qorl_core is now the shared one,
  # qorl_core::qorl_core_static still the static one, and so for the .pc files.
  run(${CMAKE_COMMAND} --install "${WORK}/shared" --prefix "${prefix}")
  check_installed("${prefix}" lib/libqorl_core.a lib/libqorl_core.so
    lib/cmake/qorl_core/qorl_core-static-targets.cmake
    lib/cmake/qorl_core/qorl_core-shared-targets.cmake)
  check_find_package("qorl_core, both installed" "${prefix}" qorl_core shared "-DQORL_COMPONENTS=shared\;static")
  check_find_package("qorl_core_static, both installed" "${prefix}" qorl_core_static static
    "-DQORL_COMPONENTS=shared\;static")
  if(PKG_CONFIG)
    check_pkg_config(both-shared "${prefix}/lib/pkgconfig" libdir "${prefix}/lib")
    check_links_shared("pkg-config (qorl_core, both installed)" "${WORK}/consumer-both-shared")
    check_pkg_config(both-static "${prefix}/lib/pkgconfig" libdir "${prefix}/lib"
      PACKAGE qorl_core-static)
    check_links_statically("pkg-config (qorl_core-static, both installed)"
      "${WORK}/consumer-both-static")
  endif()

  # The static build's uninstall removes its own files and keeps those the
  # shared library needs too: the shared library alone is usable.
  check_uninstalled("static build, shared installed" "${WORK}/static" ${common_names})
  check_installed("${prefix}" ${package_files} lib/libqorl_core.so.0
    lib/cmake/qorl_core/qorl_core-shared-targets.cmake)
  check_find_package("shared, static uninstalled" "${prefix}" qorl_core shared -DQORL_COMPONENTS=shared)
  if(PKG_CONFIG)
    check_pkg_config(static-uninstalled "${prefix}/lib/pkgconfig" libdir "${prefix}/lib")
    check_links_shared("pkg-config (static uninstalled)" "${WORK}/consumer-static-uninstalled")
  endif()

  # The other order: the static library again, then the shared build's
  # uninstall: the static library alone is usable.
  run(${CMAKE_COMMAND} --install "${WORK}/static" --prefix "${prefix}")
  check_uninstalled("shared build, static installed" "${WORK}/shared" ${common_names})
  check_installed("${prefix}" ${package_files} lib/libqorl_core.a
    lib/cmake/qorl_core/qorl_core-static-targets.cmake lib/pkgconfig/qorl_core-static.pc)
  check_find_package("static, shared uninstalled" "${prefix}" qorl_core static -DQORL_COMPONENTS=static)
  if(PKG_CONFIG)
    check_pkg_config(shared-uninstalled "${prefix}/lib/pkgconfig" libdir "${prefix}/lib"
      PACKAGE qorl_core-static)
    check_links_statically("pkg-config (shared uninstalled)" "${WORK}/consumer-shared-uninstalled")
  endif()

  # The last one's uninstall removes everything, the files they share included.
  check_uninstalled("static build, alone" "${WORK}/static")
  file(GLOB_RECURSE left "${prefix}/*")
  if(left)
    message(FATAL_ERROR "after both uninstalls the prefix still holds ${left}")
  endif()
elseif(PART STREQUAL "readme")
  # Each block of the README marked <!-- snippet: NAME --> is written to
  # WORK/NAME as printed.
  file(READ "${SOURCE_DIR}/README.md" readme)
  set(names "")
  while(TRUE)
    string(FIND "${readme}" "<!-- snippet: " at)
    if(at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${readme}" ${at} -1 readme)
    string(REGEX MATCH "^<!-- snippet: ([^ ]+) -->\n```[a-z]*\n" head "${readme}")
    if(NOT head)
      message(FATAL_ERROR "README.md: a snippet mark not followed by a code block")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(LENGTH "${head}" length)
    string(SUBSTRING "${readme}" ${length} -1 readme)
    string(FIND "${readme}" "\n```" end)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${readme}" 0 ${end} text)
    file(WRITE "${WORK}/${name}" "${text}")
    list(APPEND names ${name})
  endwhile()
  foreach(name my_app.c find_package/CMakeLists.txt fetchcontent/CMakeLists.txt
          pkg-config.sh example.py)
    if(NOT name IN_LIST names)
      message(FATAL_ERROR "README.md has no snippet ${name} (it has: ${names})")
    endif()
  endforeach()
  # The program prints "round trip exact".
  function(run_my_app label)
    run(${ARGN})
    if(NOT run_output STREQUAL "round trip exact\n")
      message(FATAL_ERROR "${label}: my_app printed\n${run_output}")
    endif()
    message(STATUS "${label}: my_app: ${run_output}")
  endfunction()

  set(prefix "${WORK}/prefix")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

  # find_package, the prefix named as the README says.
  file(COPY "${WORK}/my_app.c" DESTINATION "${WORK}/find_package")
  run(${CMAKE_COMMAND} -S "${WORK}/find_package" -B "${WORK}/find_package/build"
      ${configure_args} "-DCMAKE_PREFIX_PATH=${prefix}")
  run(${CMAKE_COMMAND} --build "${WORK}/find_package/build")
  run_my_app("find_package" "${WORK}/find_package/build/my_app")

  # pkg-config, in the folder of my_app.c, with PKG_CONFIG_PATH as the README
  # says, and the library found at run time through LD_LIBRARY_PATH.
  if(PKG_CONFIG)
    file(MAKE_DIRECTORY "${WORK}/pkg-config")
    file(COPY "${WORK}/my_app.c" DESTINATION "${WORK}/pkg-config")
    set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
    execute_process(COMMAND sh -ex "${WORK}/pkg-config.sh" WORKING_DIRECTORY "${WORK}/pkg-config"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the README's pkg-config command failed:\n${out}")
    endif()
    set(ENV{LD_LIBRARY_PATH} "${prefix}/lib")
    run_my_app("pkg-config" "${WORK}/pkg-config/my_app")
    unset(ENV{LD_LIBRARY_PATH})
  endif()

  # FetchContent from a git repository of the source tree as it is (the files
  # git knows, committed or not), on a branch main, as a clone has it.
  set(repository "${WORK}/repository")
  find_program(GIT git REQUIRED)
  run(${GIT} -C "${SOURCE_DIR}" ls-files --cached --others --exclude-standard)
  string(REPLACE "\n" ";" files "${run_output}")
  foreach(file IN LISTS files)
    if(EXISTS "${SOURCE_DIR}/${file}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${file}")
      get_filename_component(folder "${repository}/${file}" DIRECTORY)
      file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${folder}")
    endif()
  endforeach()
  set(git ${GIT} -C "${repository}" -c user.name=qorl -c user.email=qorl@localhost)
  run(${git} init -q -b main)
  run(${git} add -A)
  run(${git} commit -q -m "the source tree")
  file(COPY "${WORK}/my_app.c" DESTINATION "${WORK}/fetchcontent")
  # Without the repository named, configure stops at once and says which
  # variable to set, before FetchContent tries a download with no URL.
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK}/fetchcontent"
      -B "${WORK}/fetchcontent/build-unnamed" ${configure_args}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0 OR NOT out MATCHES "-DQORL_CORE_REPOSITORY=<URL or path of a clone>"
     OR out MATCHES "qorl_core-populate")
    message(FATAL_ERROR "the FetchContent snippet without QORL_CORE_REPOSITORY "
      "(exit ${status}) said\n${out}")
  endif()
  message(STATUS "FetchContent without QORL_CORE_REPOSITORY: stops and names it")
  # The README's configure command, with the repository's path.
  run(${CMAKE_COMMAND} -S "${WORK}/fetchcontent" -B "${WORK}/fetchcontent/build"
      ${configure_args} "-DQORL_CORE_REPOSITORY=${repository}")
  run(${CMAKE_COMMAND} --build "${WORK}/fetchcontent/build")
  check_links_statically("FetchContent" "${WORK}/fetchcontent/build/my_app")
  run_my_app("FetchContent" "${WORK}/fetchcontent/build/my_app")

  # The Python example with the installed module (cmake --install put it
  # beside a link to the installed library), by the first interpreter that
  # has numpy; the python-package stage runs it with the pip-installed one.
  set(python "")
  foreach(candidate python3 /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "import numpy" RESULT_VARIABLE missing
      OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(python ${candidate})
      break()
    endif()
  endforeach()
  if(python)
    python_package(python_package "${prefix}")
    get_filename_component(python_dir "${prefix}/${python_package}" DIRECTORY)
    set(ENV{PYTHONPATH} "${python_dir}")
    set(ENV{PYTHONDONTWRITEBYTECODE} 1)
    unset(ENV{QORL_CORE_LIBRARY})
    run(${python} "${WORK}/example.py")
    if(NOT run_output MATCHES "^${VERSION} 28 bytes\n$")
      message(FATAL_ERROR "the README's Python example printed\n${run_output}")
    endif()
    message(STATUS "Python example: ${run_output}")
  else()
    message(STATUS "Python example not run here: no Python 3 with numpy")
  endif()
elseif(PART STREQUAL "packaged")
  set(usr "${ROOT}/usr")
  set(libdir "${usr}/lib/${MULTIARCH}")
  check_installed("${usr}" include/qorl_core.h bin/qorl-demo
    lib/${MULTIARCH}/libqorl_core.so.0 lib/${MULTIARCH}/libqorl_core.so
    lib/${MULTIARCH}/libqorl_core.a
    lib/${MULTIARCH}/cmake/qorl_core/qorl_coreConfig.cmake
    lib/${MULTIARCH}/cmake/qorl_core/qorl_core-shared-targets.cmake
    lib/${MULTIARCH}/cmake/qorl_core/qorl_core-static-targets.cmake
    lib/${MULTIARCH}/pkgconfig/qorl_core.pc lib/${MULTIARCH}/pkgconfig/qorl_core-static.pc
    lib/python3/dist-packages/qorl_core/__init__.py
    lib/python3/dist-packages/qorl_core/_version.py)
  # Nothing of the library may be on the system already, or it, not the
  # packages' copy, could be what the programs below load.
  if(EXISTS "/usr/lib/${MULTIARCH}/libqorl_core.so.0")
    message(FATAL_ERROR "/usr/lib/${MULTIARCH}/libqorl_core.so.0 is installed on this system: "
      "the packages' copy cannot be told from it")
  endif()
  set(ENV{LD_LIBRARY_PATH} "${libdir}")

  # The packaged demo finds the packaged library beside its own folder.
  run("${usr}/bin/qorl-demo")
  string(FIND "${run_output}" ", library ${usr}/" in_root)
  if(NOT run_output MATCHES "gradient [^\n]* exact" OR in_root EQUAL -1)
    message(FATAL_ERROR "the packaged demo printed\n${run_output}")
  endif()
  string(REGEX MATCH "library [^\n]*" library "${run_output}")
  message(STATUS "the packaged demo: exact round trips with the ${library}")

  # find_package: the package files find their prefix relative to themselves.
  check_find_package("qorl_core, packaged" "${usr}" qorl_core shared
    "-DQORL_COMPONENTS=shared\;static")
  check_find_package("qorl_core_static, packaged" "${usr}" qorl_core_static static
    "-DQORL_COMPONENTS=shared\;static")

  # pkg-config: the .pc files name /usr, as a distribution's do (not their
  # own folder), moved to the root here.
  if(PKG_CONFIG)
    set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
    set(packages qorl_core qorl_core-static)
    set(kinds shared static)
    foreach(package kind IN ZIP_LISTS packages kinds)
      file(STRINGS "${libdir}/pkgconfig/${package}.pc" prefix_line REGEX "^prefix=")
      if(NOT prefix_line STREQUAL "prefix=/usr")
        message(FATAL_ERROR "the packaged ${package}.pc has ${prefix_line}, not prefix=/usr")
      endif()
      run(${PKG_CONFIG} --define-variable=prefix=${usr} --cflags --libs ${package})
      string(STRIP "${run_output}" flags)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      set(program "${WORK}/consumer-${package}")
      run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror "${here}/consumer.c"
          -o "${program}" ${flags})
      check_links("pkg-config (${package}, packaged)" "${program}" ${kind})
      run_consumer("pkg-config (${package}, packaged)" "${program}")
    endforeach()
  endif()
elseif(PART STREQUAL "subproject")
  # The source tree as a subproject. The parent sets no build type, so a
  # subproject that picked one would show; the library's own objects are
  # built optimised all the same (-O2), the parent's are not. The library is
  # static, and the parent's install installs the parent's program only.
  run(${CMAKE_COMMAND} -S "${here}/subproject" -B "${WORK}/subproject" ${configure_args}
      "-DQORL_SOURCE_DIR=${SOURCE_DIR}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
  set(optimise_message "qorl_core: no build type set; building qorl_core's own targets with -O2")
  string(FIND "${run_output}" "${optimise_message}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "add_subdirectory without a build type did not say\n"
      "  ${optimise_message}\n${run_output}")
  endif()

  check_optimisation("add_subdirectory" "${WORK}/subproject" ON)
  run(${CMAKE_COMMAND} --build "${WORK}/subproject")
  check_links_statically("add_subdirectory" "${WORK}/subproject/consumer")
  run_consumer("add_subdirectory" "${WORK}/subproject/consumer")
  run(${CMAKE_COMMAND} --install "${WORK}/subproject" --prefix "${WORK}/sub-prefix")
  file(GLOB_RECURSE installed RELATIVE "${WORK}/sub-prefix" "${WORK}/sub-prefix/*")
  if(NOT installed STREQUAL "bin/consumer")
    message(FATAL_ERROR "the parent's install installed more than its program: ${installed}")
  endif()

  # A parent that sets its own build type gets it, and no -O2 of ours. This
  # one also builds shared libraries and asks for our install rules: the
  # library is shared, and installed with its .pc file (an absolute library
  # directory written as it is).
  set(abs_libdir "${WORK}/elsewhere/lib64")
  run(${CMAKE_COMMAND} -S "${here}/subproject" -B "${WORK}/subproject-debug" ${configure_args}
      "-DQORL_SOURCE_DIR=${SOURCE_DIR}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
      -DBUILD_SHARED_LIBS=ON -DQORL_INSTALL=ON "-DCMAKE_INSTALL_LIBDIR=${abs_libdir}")
  string(FIND "${run_output}" "${optimise_message}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "add_subdirectory with a build type said\n  ${optimise_message}")
  endif()
  check_optimisation("add_subdirectory (Debug)" "${WORK}/subproject-debug" OFF)
  run(${CMAKE_COMMAND} --build "${WORK}/subproject-debug")
  check_links_shared("add_subdirectory (BUILD_SHARED_LIBS)" "${WORK}/subproject-debug/consumer")
  run_consumer("add_subdirectory (BUILD_SHARED_LIBS)" "${WORK}/subproject-debug/consumer")
  run(${CMAKE_COMMAND} --install "${WORK}/subproject-debug" --prefix "${WORK}/sub-prefix-shared")
  check_installed("${abs_libdir}" libqorl_core.so.0 pkgconfig/qorl_core.pc)
  if(PKG_CONFIG)
    check_pkg_config(absolute-libdir "${abs_libdir}/pkgconfig" libdir "${abs_libdir}")
  endif()
else()
  message(FATAL_ERROR "PART must be installed, static, readme, packaged or subproject, not '${PART}'")
endif()
