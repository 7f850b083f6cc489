# Cross-compiling for Windows x86-64 with Debian's mingw-w64 (the posix thread
# model, so std::thread and std::mutex work) into static executables that run on
# a Windows machine with nothing installed. scripts/build-windows.sh passes
# GLOWBARD_WINDOWS_PREFIX: the folder where it installs the target's own libzip,
# libserialport and RapidJSON headers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLOWBARD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLOWBARD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLOWBARD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLOWBARD_MINGW_TRIPLE}-windres)

if(NOT GLOWBARD_WINDOWS_PREFIX AND DEFINED ENV{GLOWBARD_WINDOWS_PREFIX})
  set(GLOWBARD_WINDOWS_PREFIX $ENV{GLOWBARD_WINDOWS_PREFIX})
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLOWBARD_WINDOWS_PREFIX)

# Libraries and headers only from the target's folders, never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${GLOWBARD_MINGW_TRIPLE} ${GLOWBARD_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(GLOWBARD_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${GLOWBARD_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Static: zlib's archive rather than its import library, and the compiler's own
# runtime (libstdc++, libgcc, winpthreads) linked in.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
