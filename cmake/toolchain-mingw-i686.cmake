# Cross-builds the Windows i686 (32-bit) programs with MinGW-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
# No emulator: 32-bit Windows programs cannot run on these machines, so they are only built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZORBINEL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# x87 arithmetic keeps a float in extended precision from one step to the next, so the rate on
# the screen and in the log could differ from each other and from the other builds. SSE
# arithmetic rounds every step to single precision (SSE2: any x86 processor since 2001).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
