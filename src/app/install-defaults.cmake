# Copies the default program files into the program folder, but only those that are not there yet, so a
# user's settings and quote lists are never overwritten by a rebuild.
# Arguments: -DSOURCE=<defaults folder> -DDEST=<program folder>
file(GLOB_RECURSE defaults RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(item ${defaults})
    if(NOT EXISTS ${DEST}/${item})
        get_filename_component(folder ${DEST}/${item} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(COPY ${SOURCE}/${item} DESTINATION ${folder})
    endif()
endforeach()
