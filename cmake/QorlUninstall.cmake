# The target `uninstall` removes what `cmake --install` of this build
# installed, as install_manifest.txt lists it (and each component's
# install_manifest_<component>.txt): `cmake --build <build> --target
# uninstall`, with the same DESTDIR as the install. Only in a top-level build:
# a subproject's install is part of its parent's manifest.
if(QORL_TOP_LEVEL AND NOT TARGET uninstall)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST_DIR=${PROJECT_BINARY_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
    COMMENT "Removing the files that the last install of this build installed"
    VERBATIM)
endif()
