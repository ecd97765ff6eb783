# Toolchain for the Win32 helper and its hook DLL: 32-bit Windows programs made with Debian's mingw-w64
# (g++-mingw-w64-i686-win32), so they run in 32- and 64-bit Wine prefixes alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTRELITE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRELITE_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRELITE_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${KESTRELITE_MINGW_TRIPLET}-windres)

# Libraries and headers only from the cross tree; programs (windres's preprocessor) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRELITE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
