kestrelite_add_gtest(sources_test
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ID3Test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LengthTextTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MessengerVersionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MpegInfoTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SongTagsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SystemInfoTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UptimeTextTest.cpp
    LIBS sources)
target_compile_definitions(sources_test PRIVATE
    KESTRELITE_SOURCES_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures"
    KESTRELITE_SYSINFO_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../platform/sysinfo/fixtures")
