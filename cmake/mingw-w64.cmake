# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which
# std::thread and std::mutex need). The libraries come from scripts/build-windows, which
# installs them under ORVEXA_WINDOWS_PREFIX; nothing is taken from the Linux system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVEXA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVEXA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEXA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEXA_MINGW_TRIPLET}-windres)

if(NOT ORVEXA_WINDOWS_PREFIX AND DEFINED ENV{ORVEXA_WINDOWS_PREFIX})
  set(ORVEXA_WINDOWS_PREFIX $ENV{ORVEXA_WINDOWS_PREFIX})
endif()
if(NOT ORVEXA_WINDOWS_PREFIX)
  message(FATAL_ERROR "set ORVEXA_WINDOWS_PREFIX to the folder scripts/build-windows installs into")
endif()
set(ORVEXA_WINDOWS_PREFIX ${ORVEXA_WINDOWS_PREFIX} CACHE PATH "Cross-built Windows libraries")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEXA_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVEXA_MINGW_TRIPLET} ${ORVEXA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the cross-built libraries only, with their static link lines.
set(ENV{PKG_CONFIG_LIBDIR} ${ORVEXA_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "")
set(PKG_CONFIG_ARGN --static CACHE STRING "")

# One self-contained program: the compiler's own runtime is linked in, so no DLL of
# mingw-w64 has to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 10 APIs (known folders, LCMapStringEx, IPv6 sockets); _WIN32_WINNT for mingw-w64's headers.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
