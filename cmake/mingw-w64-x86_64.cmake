# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZXCONV_TESTS=OFF
# The programs are linked statically, so each .exe runs on its own. When wine
# is installed it is the emulator that runs them (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZXCONV_MINGW_PREFIX x86_64-w64-mingw32)

# Debian ships the compiler in two thread models; either will do, the posix
# one is taken when both are there.
find_program(ZXCONV_MINGW_CXX
  NAMES ${ZXCONV_MINGW_PREFIX}-g++-posix ${ZXCONV_MINGW_PREFIX}-g++-win32 ${ZXCONV_MINGW_PREFIX}-g++
  REQUIRED)
find_program(ZXCONV_MINGW_RC NAMES ${ZXCONV_MINGW_PREFIX}-windres)
set(CMAKE_CXX_COMPILER ${ZXCONV_MINGW_CXX})
if(ZXCONV_MINGW_RC)
  set(CMAKE_RC_COMPILER ${ZXCONV_MINGW_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ZXCONV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(ZXCONV_WINE NAMES wine wine64)
if(ZXCONV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZXCONV_WINE})
endif()
