# Asserts that a shared library's dynamic symbol table defines exactly the
# expected exported functions.
#   cmake -DLIBRARY=path -DNM=nm -DEXPECTED="a;b;c" -P check_exports.cmake
execute_process(
  COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@@version]"; keep code and data symbols only.
  if(line MATCHES "^[0-9a-fA-F]+ [TtDdBbRrWwVvi] ([^ @]+)")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT defined)
list(REMOVE_DUPLICATES defined)
set(expected ${EXPECTED})
list(SORT expected)

if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  defined:  ${defined}")
endif()
message(STATUS "exports: ${defined}")
