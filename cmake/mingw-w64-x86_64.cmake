# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain
# (package g++-mingw-w64-x86-64). The program's threads need the compilers
# of the posix thread model (the -posix ones; the default, win32 model has
# no std::thread). The program is linked statically so that tvxs.exe runs
# without any runtime DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVXS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVXS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVXS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TVXS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TVXS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
