# Cross build of zam.exe for 64-bit Windows with Debian's mingw-w64 (the
# posix thread model, for std::thread and std::mutex):
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so that zam.exe needs no DLL beside
# it. Tests run under wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZAM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# In C++ mingw-w64 uses its own C99 printf family (__USE_MINGW_ANSI_STDIO),
# but GCC checks format(printf) attributes against msvcrt's printf, which
# knows no %zu or %lld: those checks would be wrong here. The native build
# checks the same format strings.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -Wno-format")

find_program(ZAM_WINE NAMES wine wine64)
if(ZAM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAM_WINE})
endif()
