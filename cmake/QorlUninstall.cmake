# The target `uninstall` removes what `cmake --install` of this build
# installed, as install_manifest.txt lists it (and each component's
# install_manifest_<component>.txt): `cmake --build <build> --target
# uninstall`, with the same DESTDIR as the install. Only in a top-level build:
# a subproject's install is part of its parent's manifest.
#
# A shared and a static build may be installed into one prefix, and both
# install the files that are not of one kind of library: the header, the
# package's config and version files, qorl_core.pc and the licence. While the
# other kind's targets file is still beside the config file, the uninstall
# of one leaves these in place, so the other stays usable.
if(QORL_TOP_LEVEL AND NOT TARGET uninstall)
  if(TARGET qorl_core_static)
    set(qorl_other_kind "")  # this build installs both kinds
  elseif(QORL_CORE_STATIC)
    set(qorl_other_kind shared)
  else()
    set(qorl_other_kind static)
  endif()
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST_DIR=${PROJECT_BINARY_DIR}
            -DOTHER_KIND=${qorl_other_kind}
            -DCOMMON_FILES=qorl_core.h,qorl_coreConfig.cmake,qorl_coreConfigVersion.cmake,qorl_core.pc,LICENSE
            -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
    COMMENT "Removing the files that the last install of this build installed"
    VERBATIM)
endif()
