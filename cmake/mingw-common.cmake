# What both Win32 toolchains share: Debian's mingw-w64 compilers of the triplet that the including file sets,
# libraries and headers only from its cross tree.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KESTRELITE_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRELITE_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${KESTRELITE_MINGW_TRIPLET}-windres)

# Libraries and headers only from the cross tree; programs (windres's preprocessor) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRELITE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
