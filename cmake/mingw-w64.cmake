# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), e.g.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The libraries built by scripts/windows-deps.sh live in TRV_WIN_DEPS (default:
# build-win/deps/prefix); the test programs run under wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TRV_MINGW}-windres)
if(NOT TRV_WIN_DEPS)
  set(TRV_WIN_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-win/deps/prefix)
endif()
get_filename_component(TRV_WIN_DEPS ${TRV_WIN_DEPS} ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${TRV_WIN_DEPS} /usr/${TRV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static libraries: the programs are single files that import system DLLs alone.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ENV{PKG_CONFIG_LIBDIR} ${TRV_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
set(ZLIB_USE_STATIC_LIBS ON)
