# Cross-compiling the 32-bit Windows program on Debian with mingw-w64 (posix threads model):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Every PC that runs Poser has SSE2, but this compiler assumes a Pentium Pro: without
# these the SIMD paths are compiled out and all floating point goes through the x87,
# two to four times slower per frame than the 64-bit build. With SSE arithmetic the
# results also round as the 64-bit build's do. Windows hands 32-bit callbacks and
# threads a stack aligned to 4 bytes only, so functions that keep SSE values on the
# stack realign it themselves. The top CMakeLists adds them to every compile: as
# initial flags they would reach only a build tree made after they were written, and
# an older tree would go on building the release without SSE2, unnoticed.
set(quorvel_target_flags -msse2 -mfpmath=sse -mincoming-stack-boundary=2)
