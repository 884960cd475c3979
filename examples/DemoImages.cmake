# qorl_demo_images: the demo host's image files (PNM, and PNG when libpng is
# there; the library itself never depends on it) and its handling of file
# names. Used by the demo, its tests and the image reader's fuzz target;
# included from each place that needs it,
# defined once. Sets QORL_DEMO_READS_PNG in the including scope.
if(NOT TARGET qorl_demo_images)
  add_library(qorl_demo_images STATIC
    ${CMAKE_CURRENT_LIST_DIR}/pnm.cpp ${CMAKE_CURRENT_LIST_DIR}/png_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/names.cpp ${CMAKE_CURRENT_LIST_DIR}/out_files.cpp)
  target_include_directories(qorl_demo_images PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  qorl_warnings(qorl_demo_images)
  find_package(PNG QUIET)
  if(PNG_FOUND)
    target_compile_definitions(qorl_demo_images PRIVATE QORL_DEMO_HAVE_PNG)
    target_link_libraries(qorl_demo_images PRIVATE PNG::PNG)
  endif()
  set_property(TARGET qorl_demo_images PROPERTY QORL_READS_PNG ${PNG_FOUND})
  message(STATUS "qorl-demo reads PNG: ${PNG_FOUND}")
endif()
get_target_property(QORL_DEMO_READS_PNG qorl_demo_images QORL_READS_PNG)
