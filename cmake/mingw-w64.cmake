# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads).
# RESULTRO_WIN_PREFIX names the folder the Windows libraries were installed to.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{RESULTRO_WIN_PREFIX})
  set(RESULTRO_WIN_PREFIX "$ENV{RESULTRO_WIN_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RESULTRO_WIN_PREFIX)
if(RESULTRO_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${RESULTRO_WIN_PREFIX}")
  # pkg-config must see the Windows libraries only, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${RESULTRO_WIN_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# The libraries found through pkg-config are static: link what they need too.
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments to pkg-config")
# Programs (pkg-config, wine) come from the build machine; libraries and
# headers only from the Windows roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes go into each program, so the zip needs no
# compiler DLLs besides SDL's and libmikmod's. The thread library's copy
# in the Windows prefix has no version resource of its own (the programs
# carry theirs); without that copy the system's serves.
set(_winpthread -lwinpthread)
if(RESULTRO_WIN_PREFIX AND EXISTS "${RESULTRO_WIN_PREFIX}/lib/winpthread/libwinpthread.a")
  set(_winpthread "${RESULTRO_WIN_PREFIX}/lib/winpthread/libwinpthread.a")
endif()
# No link time in the programs: the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp -Wl,-Bstatic,--whole-archive ${_winpthread} -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
