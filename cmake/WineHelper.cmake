# The Win32 helper and its hook DLL (src/winehelper), which let the program reach the messenger's windows
# under Wine, are cross-built with the i686 mingw-w64 compiler as an external project, when it is there.
#
# KESTRELITE_WINE_HELPER: AUTO (default) builds them when i686-w64-mingw32-g++ is found, ON requires it, OFF
# never builds them. What the rest of the build can use:
#   KESTRELITE_WINE_HELPER_BUILT  ON when they are built, else OFF
#   KESTRELITE_WINE_HELPER_DIR    the folder that holds them in the build: ${KESTRELITE_PROGRAM_DIR}/wine
#   KESTRELITE_WINE_HELPER_EXE, KESTRELITE_WINE_HOOK_DLL  their full paths there
#   KESTRELITE_WINE_HELPER_INSTALL_DIR  where they are installed, relative to the prefix
#   wine_helper_build  an interface library: linking it orders the cross build first and defines
#                      KESTRELITE_WINE_HELPER_BUILT=1 or 0
#   KESTRELITE_FAKE_MESSENGER_EXE  the Wine tests' fake messenger, when tests are built too
set(KESTRELITE_WINE_HELPER AUTO CACHE STRING "Build the Win32 helper for Wine: AUTO (when the i686 mingw-w64 compiler is found), ON or OFF")
set_property(CACHE KESTRELITE_WINE_HELPER PROPERTY STRINGS AUTO ON OFF)

set(KESTRELITE_WINE_HELPER_BUILT OFF)
if(NOT KESTRELITE_WINE_HELPER STREQUAL "OFF")
    find_program(KESTRELITE_MINGW_I686_CXX i686-w64-mingw32-g++)
    if(KESTRELITE_MINGW_I686_CXX)
        set(KESTRELITE_WINE_HELPER_BUILT ON)
    elseif(KESTRELITE_WINE_HELPER STREQUAL "ON")
        message(FATAL_ERROR "KESTRELITE_WINE_HELPER is ON, but i686-w64-mingw32-g++ was not found "
                            "(Debian: g++-mingw-w64-i686-win32)")
    endif()
endif()

set(KESTRELITE_WINE_HELPER_DIR ${KESTRELITE_PROGRAM_DIR}/wine)
set(KESTRELITE_WINE_HELPER_EXE ${KESTRELITE_WINE_HELPER_DIR}/kestrelite-winehelper.exe)
set(KESTRELITE_WINE_HOOK_DLL ${KESTRELITE_WINE_HELPER_DIR}/kestrelite-winehook.dll)
set(KESTRELITE_WINE_HELPER_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kestrelite)
set(KESTRELITE_FAKE_MESSENGER_DIR ${CMAKE_BINARY_DIR}/tests/wine/bin)
set(KESTRELITE_FAKE_MESSENGER_EXE ${KESTRELITE_FAKE_MESSENGER_DIR}/fake-messenger.exe)

add_library(wine_helper_build INTERFACE)
if(KESTRELITE_WINE_HELPER_BUILT)
    set(cross_args
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DKESTRELITE_WINE_OUTPUT_DIR=${KESTRELITE_WINE_HELPER_DIR})
    set(cross_products ${KESTRELITE_WINE_HELPER_EXE} ${KESTRELITE_WINE_HOOK_DLL})
    if(KESTRELITE_TESTS)
        list(APPEND cross_args -DKESTRELITE_FAKE_MESSENGER_DIR=${PROJECT_SOURCE_DIR}/tests/wine/fake-messenger
                               -DKESTRELITE_FAKE_MESSENGER_OUTPUT_DIR=${KESTRELITE_FAKE_MESSENGER_DIR})
        list(APPEND cross_products ${KESTRELITE_FAKE_MESSENGER_EXE})
    endif()
    include(ExternalProject)
    # BUILD_ALWAYS: the outer build cannot see the inner sources; the inner build is a quick no-op when nothing
    # changed.
    ExternalProject_Add(wine_helper_cross
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/winehelper
        BINARY_DIR ${CMAKE_BINARY_DIR}/winehelper-i686
        CMAKE_ARGS ${cross_args}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${cross_products}
        USES_TERMINAL_BUILD ON)
    add_dependencies(wine_helper_build wine_helper_cross)
    target_compile_definitions(wine_helper_build INTERFACE KESTRELITE_WINE_HELPER_BUILT=1)
    install(PROGRAMS ${KESTRELITE_WINE_HELPER_EXE} ${KESTRELITE_WINE_HOOK_DLL}
            DESTINATION ${KESTRELITE_WINE_HELPER_INSTALL_DIR})
    # The package works without Wine; with it (and wine32 for a 32-bit messenger) it reaches the messenger.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, wine32")
    message(STATUS "Wine helper: built with ${KESTRELITE_MINGW_I686_CXX} into ${KESTRELITE_WINE_HELPER_DIR}")
else()
    target_compile_definitions(wine_helper_build INTERFACE KESTRELITE_WINE_HELPER_BUILT=0)
    message(STATUS "Wine helper: not built (no i686-w64-mingw32-g++, or KESTRELITE_WINE_HELPER=OFF): "
                   "the Wine features are not built")
endif()
