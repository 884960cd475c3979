# Asserts that a DLL imports only from Windows system DLLs, so it loads on a
# machine with no compiler runtime installed (no libgcc, libstdc++ or
# winpthread DLL beside it).
#   cmake -DLIBRARY=path -DOBJDUMP=objdump -P check_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()

# The C runtime (msvcrt or the universal CRT and its api-ms-win-crt-* sets),
# the kernel and ntdll.
set(system_dll "^(kernel32|msvcrt|ucrtbase|ntdll|api-ms-win-[a-z0-9-]+)\\.dll$")

string(REPLACE "\n" ";" lines "${listing}")
set(imported "")
set(foreign "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    set(dll "${CMAKE_MATCH_1}")
    list(APPEND imported "${dll}")
    string(TOLOWER "${dll}" name)
    if(NOT name MATCHES "${system_dll}")
      list(APPEND foreign "${dll}")
    endif()
  endif()
endforeach()

if(NOT imported)
  message(FATAL_ERROR "no import table found in ${LIBRARY}")
endif()
if(foreign)
  message(FATAL_ERROR "imports DLLs that are not part of Windows: ${foreign}")
endif()
message(STATUS "imports: ${imported}")
