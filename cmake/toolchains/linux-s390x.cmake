# Linux on IBM Z (s390x, big-endian).
set(QORL_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
