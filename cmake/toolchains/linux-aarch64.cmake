# Linux on 64-bit Arm (aarch64, little-endian).
set(QORL_CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
