# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, whose libstdc++ has std::thread and std::mutex).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DFAKTURI_WINDOWS_DEPS=<prefix of the cross-built libraries> ...
#
# Libraries, headers and CMake packages are looked up only in the MinGW
# sysroot and in FAKTURI_WINDOWS_DEPS, never in the build machine's /usr;
# programs (moc, rcc, pkg-config) only on the build machine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_AR /usr/bin/${mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${mingw}-ranlib CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FAKTURI_WINDOWS_DEPS)
if(NOT FAKTURI_WINDOWS_DEPS AND DEFINED ENV{FAKTURI_WINDOWS_DEPS})
  set(FAKTURI_WINDOWS_DEPS $ENV{FAKTURI_WINDOWS_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${FAKTURI_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config of the build machine, reading only the cross-built .pc files.
if(FAKTURI_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${FAKTURI_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
