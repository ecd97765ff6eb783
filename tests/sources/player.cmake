kestrelite_add_gtest(test_player
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/CleanTitleTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PlaylistEntryTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PlayerProbeTest.cpp
    LIBS player)
