# Cross-build for Windows x86-64 with Debian's mingw-w64 toolchain, POSIX
# thread model (the win32 model has no std::thread, which the tests use).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QORL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QORL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QORL_MINGW_TRIPLE}-windres)

# The target's files are under the roots: the cross compiler's own folder,
# and each folder of CMAKE_PREFIX_PATH (given on the command line or in the
# environment), such as an installed Windows kit of a library. A prefix that
# is itself a root is searched as it is, where ONLY below would otherwise
# look for it under /usr/x86_64-w64-mingw32.
file(TO_CMAKE_PATH "$ENV{CMAKE_PREFIX_PATH}" qorl_env_prefix_path)
set(CMAKE_FIND_ROOT_PATH /usr/${QORL_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH} ${qorl_env_prefix_path})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C and C++ runtimes (libgcc, libstdc++, winpthread), so
# they need no DLL but the library itself, under wine or on a Windows machine.
# The library's own link does the same (src/CMakeLists.txt).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Programs built here run under wine, through a wrapper that keeps the wine
# prefix inside the build tree and never asks anything on screen.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../run-under-wine ${CMAKE_BINARY_DIR}/wine-prefix)
