# Run by cpack on each package it made, before it copies them out. The
# members of a .deb, an ar archive, carry the modes of cpack's scratch
# files, which follow the builder's umask; they are set to 0644, as dpkg-deb
# writes them (their times are SOURCE_DATE_EPOCH already). Then SHA256SUMS
# beside the packages names each with its checksum, for sha256sum -c.
set(sums "")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(mode ${deb}.mode)
    file(WRITE ${mode} "100644  ")
    file(SIZE ${deb} size)
    file(READ ${deb} magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "${deb} is no ar archive")
    endif()
    # Each member: a 60-byte header (name, time, owner, group, mode at byte
    # 40, size at byte 48), its data, padded to an even length.
    set(at 8)
    while(at LESS size)
        math(EXPR size_at "${at} + 48")
        file(READ ${deb} length OFFSET ${size_at} LIMIT 10)
        string(STRIP "${length}" length)
        math(EXPR mode_at "${at} + 40")
        execute_process(COMMAND dd of=${deb} bs=1 seek=${mode_at} conv=notrunc status=none
                        INPUT_FILE ${mode} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot set the modes in ${deb}")
        endif()
        math(EXPR at "${at} + 60 + ${length} + ${length} % 2")
    endwhile()
    file(REMOVE ${mode})
    file(SHA256 ${deb} sum)
    get_filename_component(name ${deb} NAME)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
if(NOT sums STREQUAL "")
    file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
endif()
