# File and system readers (std only): song lengths, ID3 tags and MPEG duration, system and messenger facts.
add_library(sources STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ByteFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GenreName.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ID3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LengthText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessengerVersion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MpegInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SongTags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UptimeText.cpp
)
target_link_libraries(sources PUBLIC platform_clock platform_registry platform_sysinfo platform_version)
