# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads). The pinned libraries
# live in QUILLVANE_WIN_PREFIX (scripts/build-windows fills it); nothing is taken from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLVANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLVANE_MINGW}-windres)
set(CMAKE_AR ${QUILLVANE_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUILLVANE_MINGW}-ranlib CACHE FILEPATH "")

# The environment reaches try_compile projects too, a cache variable does not.
if(DEFINED ENV{QUILLVANE_WIN_PREFIX})
  set(QUILLVANE_WIN_PREFIX "$ENV{QUILLVANE_WIN_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLVANE_MINGW} ${QUILLVANE_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${QUILLVANE_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross prefix.
if(QUILLVANE_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${QUILLVANE_WIN_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
