# Removes the files listed in the install manifests of a build, then the
# folders of qorl_core's own that this leaves empty (lib/cmake/qorl_core,
# share/doc/qorl_core, the Python package with the __pycache__ that Python
# wrote there). Run by the `uninstall` target:
#   cmake -DMANIFEST_DIR=<build> [-DOTHER_KIND=shared|static]
#         [-DCOMMON_FILES=<name>,<name>...] -P uninstall.cmake
# OTHER_KIND names the kind of library that another build may have installed
# into the same prefix; while its targets file is there, the files named in
# COMMON_FILES, which that build installed too, are kept.
cmake_minimum_required(VERSION 3.25)
file(GLOB manifests "${MANIFEST_DIR}/install_manifest*.txt")
if(NOT manifests)
  message(FATAL_ERROR "no install_manifest.txt in ${MANIFEST_DIR}: nothing was installed "
    "from this build (or its install was already removed)")
endif()
set(files "")
foreach(manifest IN LISTS manifests)
  file(STRINGS "${manifest}" manifest_files)
  list(APPEND files ${manifest_files})
endforeach()
list(REMOVE_DUPLICATES files)

# Is the other kind installed beside this one? Its targets file would be in
# the folder of the config file that this build installed.
string(REPLACE "," ";" common_files "${COMMON_FILES}")
set(keep_common FALSE)
if(OTHER_KIND)
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "qorl_coreConfig.cmake")
      get_filename_component(package_dir "${file}" DIRECTORY)
      set(other_targets "${package_dir}/qorl_core-${OTHER_KIND}-targets.cmake")
      if(EXISTS "${other_targets}" AND NOT other_targets IN_LIST files)
        set(keep_common TRUE)
        message(STATUS "The ${OTHER_KIND} library is installed here too (${other_targets}): "
          "keeping the files it needs as well")
      endif()
    endif()
  endforeach()
endif()

set(folders "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  if(keep_common AND name IN_LIST common_files)
    message(STATUS "Keeping: ${file}")
  elseif(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
    get_filename_component(folder "${file}" DIRECTORY)
    list(APPEND folders "${folder}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()
file(REMOVE ${manifests})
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
