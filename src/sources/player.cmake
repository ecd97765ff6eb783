# The media player probe (std only): finds the player's window on the desktop, asks it its state, reads its
# caption and its playlist file.
add_library(player STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CleanTitle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayerProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlaylistEntry.cpp
)
target_link_libraries(player PUBLIC platform_window platform_registry sources)
