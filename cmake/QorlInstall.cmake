# Install rules: the header, the library, a CMake package with the imported
# target qorl_core::qorl_core, pkg-config files, the Python module and the
# licence.
#
#   <prefix>/<includedir>/qorl_core.h
#   <prefix>/<libdir>/libqorl_core.so.X.Y.Z (+ soname and dev links)
#       static library (QORL_CORE_STATIC, QORL_CORE_WITH_STATIC): <libdir>/libqorl_core.a
#       Windows: <bindir>/qorl_core.dll (stripped), <libdir>/libqorl_core.dll.a
#       (MinGW), qorl_core.lib (MSVC) and qorl_core.def
#   <prefix>/<libdir>/cmake/qorl_core/qorl_core{Config,ConfigVersion}.cmake
#       and qorl_core-{shared,static}-targets*.cmake, one set per kind of library
#   <prefix>/<libdir>/pkgconfig/qorl_core.pc, and qorl_core-static.pc for the
#       static library
#   <prefix>/<pythondir>/qorl_core/ (shared library only): the Python module,
#       whose rules are in python/CMakeLists.txt
#   <prefix>/<datarootdir>/doc/qorl_core/LICENSE
#
# A shared and a static build install into one prefix side by side: each
# installs the package file of its own kind, and the package's config file
# takes whichever are there.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QORL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/qorl_core"
    CACHE STRING "Where the CMake package files go, relative to the prefix or absolute")
set(QORL_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    CACHE STRING "Where qorl_core.pc goes, relative to the prefix or absolute")
mark_as_advanced(QORL_INSTALL_CMAKEDIR QORL_INSTALL_PKGCONFIGDIR)

if(QORL_CORE_STATIC)
  set(qorl_kind static)
else()
  set(qorl_kind shared)
endif()
install(TARGETS qorl_core
  EXPORT qorl_core-${qorl_kind}-targets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
if(TARGET qorl_core_static)
  install(TARGETS qorl_core_static
    EXPORT qorl_core-static-targets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/include/qorl_core.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
# The licence goes with every copy of the library. (Not CMAKE_INSTALL_DOCDIR:
# as a subproject that would name the parent project.)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/qorl_core" COMPONENT runtime)

# Windows: the module definition and the MSVC import library beside MinGW's,
# and the DLL without its symbol table (its exports stay).
get_target_property(qorl_def qorl_core QORL_DEF_FILE)
get_target_property(qorl_msvc_import_library qorl_core QORL_MSVC_IMPORT_LIBRARY)
if(qorl_def)
  install(FILES "${qorl_def}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
endif()
if(qorl_msvc_import_library)
  install(FILES "${qorl_msvc_import_library}"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
endif()
if(WIN32 AND NOT QORL_CORE_STATIC AND CMAKE_STRIP)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(qorl_dll_dir "${CMAKE_INSTALL_BINDIR}")
  else()
    set(qorl_dll_dir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
  endif()
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all
      \"\$ENV{DESTDIR}${qorl_dll_dir}/$<TARGET_FILE_NAME:qorl_core>\"
      COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT runtime)
endif()

# CMake package. The config file finds its prefix relative to where it is
# installed, so the installed tree can be moved.
set(qorl_kinds ${qorl_kind})
if(TARGET qorl_core_static)
  list(APPEND qorl_kinds static)
endif()
foreach(kind IN LISTS qorl_kinds)
  install(EXPORT qorl_core-${kind}-targets
    NAMESPACE qorl_core::
    DESTINATION "${QORL_INSTALL_CMAKEDIR}"
    COMPONENT development)
endforeach()
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/qorl_coreConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/qorl_coreConfig.cmake"
  INSTALL_DESTINATION "${QORL_INSTALL_CMAKEDIR}")
# The soname carries the major version, so a package of the same major version
# is compatible.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/qorl_coreConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/qorl_coreConfig.cmake"
  "${PROJECT_BINARY_DIR}/qorl_coreConfigVersion.cmake"
  DESTINATION "${QORL_INSTALL_CMAKEDIR}"
  COMPONENT development)

# pkg-config file. A relative libdir or includedir is written relative to
# ${prefix}; an absolute one is written as it is. The prefix is found from
# where the file is, ${pcfiledir} (pkg-config's name for its folder), so that
# an installed tree can be moved or used from any working directory, as the
# CMake package can: `--prefix qorl_core-win64`, a relative prefix, then works
# from everywhere. Where the file's folder is absolute, or relocation is
# turned off (QORL_PKGCONFIG_RELOCATABLE=OFF: a distribution's files, which
# never move, name /usr), the prefix is written as it is at install time
# (`cmake --install --prefix` may change it), so the file is completed then.
option(QORL_PKGCONFIG_RELOCATABLE "Find the prefix in the .pc files relative to their folder" ON)
mark_as_advanced(QORL_PKGCONFIG_RELOCATABLE)
set(qorl_pc_relocatable OFF)
if(QORL_PKGCONFIG_RELOCATABLE AND NOT IS_ABSOLUTE "${QORL_INSTALL_PKGCONFIGDIR}")
  # The way up from the folder to the prefix: a ".." for each part of it.
  cmake_path(NORMAL_PATH QORL_INSTALL_PKGCONFIGDIR OUTPUT_VARIABLE qorl_pc_reldir)
  string(REGEX REPLACE "/$" "" qorl_pc_reldir "${qorl_pc_reldir}")
  if(qorl_pc_reldir AND NOT qorl_pc_reldir MATCHES "(^|/)\\.\\.?(/|$)")
    string(REGEX REPLACE "[^/]+" ".." qorl_pc_up "${qorl_pc_reldir}")
    set(qorl_pc_relocatable ON)
  endif()
endif()
function(qorl_pc_dir out base dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${${base}}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
qorl_pc_dir(QORL_PC_LIBDIR exec_prefix "${CMAKE_INSTALL_LIBDIR}")
qorl_pc_dir(QORL_PC_INCLUDEDIR prefix "${CMAKE_INSTALL_INCLUDEDIR}")
if(qorl_pc_relocatable)
  set(QORL_PC_PREFIX "\${pcfiledir}/${qorl_pc_up}")
else()
  set(QORL_PC_PREFIX "@QORL_PC_INSTALL_PREFIX@")
endif()
# qorl_core.pc: -lqorl_core, which the linker takes as the shared library
# where it is installed, else the static one. qorl_core-static.pc names the
# archive itself, so that it links statically beside the shared library too.
# Programs that link the static library on Windows must not declare its
# functions dllimport.
function(qorl_install_pc name static)
  if(name STREQUAL "qorl_core-static")
    set(QORL_PC_NAME "qorl_core (static library)")
    set(QORL_PC_LIBS "\${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}qorl_core${CMAKE_STATIC_LIBRARY_SUFFIX}")
  else()
    set(QORL_PC_NAME "qorl_core")
    set(QORL_PC_LIBS "-L\${libdir} -lqorl_core")
  endif()
  if(static AND WIN32)
    set(QORL_PC_CFLAGS " -DQORL_CORE_STATIC")
  else()
    set(QORL_PC_CFLAGS "")
  endif()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/qorl_core.pc.in"
    "${PROJECT_BINARY_DIR}/${name}.pc.in" @ONLY)
  if(qorl_pc_relocatable)
    configure_file("${PROJECT_BINARY_DIR}/${name}.pc.in" "${PROJECT_BINARY_DIR}/${name}.pc" COPYONLY)
  else()
    install(CODE "
      set(QORL_PC_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
      configure_file(\"${PROJECT_BINARY_DIR}/${name}.pc.in\"
                     \"${PROJECT_BINARY_DIR}/${name}.pc\" @ONLY)"
      COMPONENT development)
  endif()
  install(FILES "${PROJECT_BINARY_DIR}/${name}.pc"
    DESTINATION "${QORL_INSTALL_PKGCONFIGDIR}"
    COMPONENT development)
endfunction()
qorl_install_pc(qorl_core ${QORL_CORE_STATIC})
if(QORL_CORE_STATIC OR TARGET qorl_core_static)
  qorl_install_pc(qorl_core-static ON)
endif()

# The Python module's install rules are in python/CMakeLists.txt.
