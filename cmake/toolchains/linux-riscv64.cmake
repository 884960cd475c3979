# Linux on 64-bit RISC-V (riscv64, little-endian), built with clang-19: its
# RISC-V Vector intrinsics (riscv_vector.h) compile inside target regions of
# files built for the baseline rv64gc, which Debian's riscv64 GCC (12) cannot
# do. The C library and libstdc++ come from the sysroot of Debian's
# riscv64 cross compiler (g++-riscv64-linux-gnu); lld-19 links. Programs run
# under qemu-user; the vector kernels only where the emulated CPU has V.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)

set(QORL_CROSS_TRIPLE riscv64-linux-gnu)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${QORL_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QORL_CROSS_TRIPLE})
# The baseline: what every riscv64 Linux distribution builds for. Nothing of
# the vector extension is assumed; the kernels that use it are compiled in
# target regions and run only once the CPU probe has seen V.
set(CMAKE_C_FLAGS_INIT "-march=rv64gc")
set(CMAKE_CXX_FLAGS_INIT "-march=rv64gc")
# --as-needed, as Debian's GCC links by default: the library then depends on
# the C library alone, since nothing in it calls the C++ runtime or libm.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-19 -Wl,--as-needed")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld-19 -Wl,--as-needed")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld-19 -Wl,--as-needed")
set(CMAKE_AR ${QORL_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QORL_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${QORL_CROSS_TRIPLE}-nm CACHE FILEPATH "")
set(CMAKE_READELF ${QORL_CROSS_TRIPLE}-readelf CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QORL_CROSS_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QORL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu's default riscv64 CPU has no vector extension; scripts/check runs the
# suites again on CPUs with it, named through QEMU_CPU.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64-static -L /usr/${QORL_CROSS_TRIPLE})
