# Toolchain for 32-bit Windows programs (g++-mingw-w64-i686-win32): the helper and hook DLL for a 32-bit
# messenger.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRELITE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
