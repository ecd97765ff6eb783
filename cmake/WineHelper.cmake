# The Win32 helper and its hook DLL (src/winehelper), which let the program reach the messenger's windows
# under Wine, are cross-built with mingw-w64 as external projects, once per bitness whose compiler is there:
# a hook DLL only loads into a process of its own bitness, so a 32-bit messenger needs the i686 pair (win32)
# and a 64-bit one the x86_64 pair (win64).
#
# KESTRELITE_WINE_HELPER: AUTO (default) builds each bitness whose compiler is found, ON requires both, OFF
# builds none. What the rest of the build can use:
#   KESTRELITE_WINE_HELPER_BUILT  ON when at least one bitness is built, else OFF
#   KESTRELITE_WINE_BITNESSES     the bitnesses built: win32, win64 or both
#   KESTRELITE_WINE_HELPER_DIR    the folder that holds them in the build, one subfolder per bitness:
#                                 ${KESTRELITE_PROGRAM_DIR}/wine/win32 and .../win64
#   KESTRELITE_WINE_HELPER_INSTALL_DIR  where they are installed, relative to the prefix (same subfolders)
#   wine_helper_build  an interface library: linking it orders the cross builds first and defines
#                      KESTRELITE_WINE_HELPER_BUILT, KESTRELITE_WINE_WIN32_BUILT and KESTRELITE_WINE_WIN64_BUILT
#                      (1 or 0)
#   KESTRELITE_FAKE_MESSENGER_DIR the Wine tests' fake messenger, when tests are built too: <dir>/<bitness>/
#                                 fake-messenger.exe
set(KESTRELITE_WINE_HELPER AUTO CACHE STRING "Build the Win32 helpers for Wine: AUTO (each bitness whose mingw-w64 compiler is found), ON (both) or OFF")
set_property(CACHE KESTRELITE_WINE_HELPER PROPERTY STRINGS AUTO ON OFF)

set(KESTRELITE_WINE_HELPER_DIR ${KESTRELITE_PROGRAM_DIR}/wine)
set(KESTRELITE_WINE_HELPER_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kestrelite)
set(KESTRELITE_FAKE_MESSENGER_DIR ${CMAKE_BINARY_DIR}/tests/wine/bin)

add_library(wine_helper_build INTERFACE)
set(KESTRELITE_WINE_BITNESSES)
# Each cross build runs alone in the console pool, so it may use every core.
cmake_host_system_information(RESULT wine_build_jobs QUERY NUMBER_OF_LOGICAL_CORES)
# bitness, toolchain, compiler, Debian package
set(wine_targets "win32|i686|i686-w64-mingw32-g++|g++-mingw-w64-i686-win32"
                 "win64|x86_64|x86_64-w64-mingw32-g++|g++-mingw-w64-x86-64-win32")
foreach(target IN LISTS wine_targets)
    string(REPLACE "|" ";" fields "${target}")
    list(GET fields 0 bitness)
    list(GET fields 1 toolchain)
    list(GET fields 2 compiler)
    list(GET fields 3 package)
    string(TOUPPER ${bitness} BITNESS)
    set(built 0)
    if(NOT KESTRELITE_WINE_HELPER STREQUAL "OFF")
        find_program(KESTRELITE_MINGW_${BITNESS}_CXX ${compiler})
        if(KESTRELITE_MINGW_${BITNESS}_CXX)
            set(built 1)
        elseif(KESTRELITE_WINE_HELPER STREQUAL "ON")
            message(FATAL_ERROR "KESTRELITE_WINE_HELPER is ON, but ${compiler} was not found (Debian: ${package})")
        endif()
    endif()
    target_compile_definitions(wine_helper_build INTERFACE KESTRELITE_WINE_${BITNESS}_BUILT=${built})
    if(NOT built)
        message(STATUS "Wine helper, ${bitness}: not built (no ${compiler}, or KESTRELITE_WINE_HELPER=OFF)")
        continue()
    endif()
    list(APPEND KESTRELITE_WINE_BITNESSES ${bitness})
    set(output_dir ${KESTRELITE_WINE_HELPER_DIR}/${bitness})
    set(cross_args
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-${toolchain}.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DKESTRELITE_WINE_OUTPUT_DIR=${output_dir})
    set(cross_products ${output_dir}/kestrelite-winehelper.exe ${output_dir}/kestrelite-winehook.dll)
    if(KESTRELITE_TESTS)
        list(APPEND cross_args -DKESTRELITE_FAKE_MESSENGER_DIR=${PROJECT_SOURCE_DIR}/tests/wine/fake-messenger
                               -DKESTRELITE_FAKE_MESSENGER_OUTPUT_DIR=${KESTRELITE_FAKE_MESSENGER_DIR}/${bitness})
        list(APPEND cross_products ${KESTRELITE_FAKE_MESSENGER_DIR}/${bitness}/fake-messenger.exe)
    endif()
    include(ExternalProject)
    # BUILD_ALWAYS: the outer build cannot see the inner sources; the inner build is a quick no-op when nothing
    # changed.
    ExternalProject_Add(wine_helper_${bitness}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/winehelper
        BINARY_DIR ${CMAKE_BINARY_DIR}/winehelper-${bitness}
        CMAKE_ARGS ${cross_args}
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${wine_build_jobs}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${cross_products}
        USES_TERMINAL_BUILD ON)
    add_dependencies(wine_helper_build wine_helper_${bitness})
    # The hook DLL is loaded into the messenger, never run: it is installed without the execute bit.
    install(PROGRAMS ${output_dir}/kestrelite-winehelper.exe
            DESTINATION ${KESTRELITE_WINE_HELPER_INSTALL_DIR}/${bitness})
    install(FILES ${output_dir}/kestrelite-winehook.dll
            DESTINATION ${KESTRELITE_WINE_HELPER_INSTALL_DIR}/${bitness})
    message(STATUS "Wine helper, ${bitness}: built with ${KESTRELITE_MINGW_${BITNESS}_CXX} into ${output_dir}")
endforeach()

if(KESTRELITE_WINE_BITNESSES)
    set(KESTRELITE_WINE_HELPER_BUILT ON)
    target_compile_definitions(wine_helper_build INTERFACE KESTRELITE_WINE_HELPER_BUILT=1)
    # The package works without Wine; with it (and wine32 for a 32-bit messenger) it reaches the messenger.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, wine64, wine32")
else()
    set(KESTRELITE_WINE_HELPER_BUILT OFF)
    target_compile_definitions(wine_helper_build INTERFACE KESTRELITE_WINE_HELPER_BUILT=0)
    message(STATUS "Wine helper: not built: the Wine features are not built")
endif()
