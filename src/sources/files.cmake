# File and system readers (std only): song lengths, ID3 tags and MPEG duration, system and messenger facts.
add_library(sources STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ByteFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GenreName.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ID3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LengthText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MpegInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SongTags.cpp
)
