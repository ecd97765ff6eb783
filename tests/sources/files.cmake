kestrelite_add_gtest(sources_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LengthTextTest.cpp
    LIBS sources)
