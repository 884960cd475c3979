# Removes the files listed in the install manifests of a build, then the
# folders of qorl_core's own that this leaves empty (lib/cmake/qorl_core,
# share/doc/qorl_core, the Python package with the __pycache__ that Python
# wrote there). Run by the `uninstall` target:
#   cmake -DMANIFEST_DIR=<build> -P uninstall.cmake
file(GLOB manifests "${MANIFEST_DIR}/install_manifest*.txt")
if(NOT manifests)
  message(FATAL_ERROR "no install_manifest.txt in ${MANIFEST_DIR}: nothing was installed "
    "from this build (or its install was already removed)")
endif()
set(folders "")
foreach(manifest IN LISTS manifests)
  file(STRINGS "${manifest}" files)
  foreach(file IN LISTS files)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(STATUS "Removing: ${file}")
      file(REMOVE "${file}")
      get_filename_component(folder "${file}" DIRECTORY)
      list(APPEND folders "${folder}")
    else()
      message(STATUS "Already gone: ${file}")
    endif()
  endforeach()
  file(REMOVE "${manifest}")
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  get_filename_component(name "${folder}" NAME)
  if(name STREQUAL "qorl_core")
    file(REMOVE_RECURSE "${folder}/__pycache__")  # Python's, from importing the module
  endif()
  file(GLOB left "${folder}/*")
  if(name STREQUAL "qorl_core" AND NOT left)
    message(STATUS "Removing: ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
