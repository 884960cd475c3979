# Shared part of the Linux cross-builds: set QORL_CROSS_ARCH, then include
# this. Uses Debian's cross compiler for the architecture; programs built
# here run under qemu-user with the target's libraries from its sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QORL_CROSS_ARCH})

set(QORL_CROSS_TRIPLE ${QORL_CROSS_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${QORL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QORL_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QORL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QORL_CROSS_ARCH}-static -L /usr/${QORL_CROSS_TRIPLE})
