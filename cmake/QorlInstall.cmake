# Install rules: the header, the shared library, a CMake package with the
# imported target qorl_core::qorl_core, and a pkg-config file.
#
#   <prefix>/<includedir>/qorl_core.h
#   <prefix>/<libdir>/libqorl_core.so.X.Y.Z (+ soname and dev links)
#       Windows: <bindir>/qorl_core.dll, <libdir>/qorl_core.dll.a or .lib
#   <prefix>/<libdir>/cmake/qorl_core/qorl_core{Config,ConfigVersion,Targets}.cmake
#   <prefix>/<libdir>/pkgconfig/qorl_core.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QORL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/qorl_core"
    CACHE STRING "Where the CMake package files go, relative to the prefix or absolute")
set(QORL_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    CACHE STRING "Where qorl_core.pc goes, relative to the prefix or absolute")
mark_as_advanced(QORL_INSTALL_CMAKEDIR QORL_INSTALL_PKGCONFIGDIR)

install(TARGETS qorl_core
  EXPORT qorl_coreTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/qorl_core.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)

# CMake package. The config file finds its prefix relative to where it is
# installed, so the installed tree can be moved.
install(EXPORT qorl_coreTargets
  NAMESPACE qorl_core::
  DESTINATION "${QORL_INSTALL_CMAKEDIR}"
  COMPONENT development)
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
# ${prefix}; an absolute one is written as it is. The prefix itself is only
# known at install time (`cmake --install --prefix` may change it), so the file
# is completed then.
function(qorl_pc_dir out base dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${${base}}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
qorl_pc_dir(QORL_PC_LIBDIR exec_prefix "${CMAKE_INSTALL_LIBDIR}")
qorl_pc_dir(QORL_PC_INCLUDEDIR prefix "${CMAKE_INSTALL_INCLUDEDIR}")
set(QORL_PC_PREFIX "@QORL_PC_INSTALL_PREFIX@")
configure_file("${CMAKE_CURRENT_LIST_DIR}/qorl_core.pc.in"
  "${PROJECT_BINARY_DIR}/qorl_core.pc.in" @ONLY)
install(CODE "
  set(QORL_PC_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/qorl_core.pc.in\"
                 \"${PROJECT_BINARY_DIR}/qorl_core.pc\" @ONLY)"
  COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/qorl_core.pc"
  DESTINATION "${QORL_INSTALL_PKGCONFIGDIR}"
  COMPONENT development)
