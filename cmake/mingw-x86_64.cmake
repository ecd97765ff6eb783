# Toolchain for 64-bit Windows programs (g++-mingw-w64-x86-64-win32): the helper and hook DLL for a 64-bit
# messenger.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRELITE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
