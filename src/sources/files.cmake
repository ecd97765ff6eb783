# File and system readers (std only): song lengths, ID3 tags and MPEG duration, system and messenger facts.
add_library(sources STATIC
    ${CMAKE_CURRENT_LIST_DIR}/LengthText.cpp
)
