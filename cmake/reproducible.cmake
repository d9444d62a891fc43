# The same commit gives the same release files, byte for byte, whoever
# builds them, in whatever folder, at whatever time.
#
# Every time written into a file is ROBNA_E_SOURCE_DATE_EPOCH: the
# environment's SOURCE_DATE_EPOCH when configuring, else the time of the
# last commit, else (a source tree without git) the time of the latest entry
# of packaging/changelog.Debian, as Debian's own tools take it. The value
# lands in the cache (for scripts/windows/package.sh) and is worked out
# afresh at each configure; a new commit or checkout configures again.

function(robna_e_changelog_time out)
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian trailer REGEX "^ -- " LIMIT_COUNT 1)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    if(NOT trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])")
        message(FATAL_ERROR "packaging/changelog.Debian: no date in its latest entry")
    endif()
    set(d ${CMAKE_MATCH_1})
    list(FIND months ${CMAKE_MATCH_2} m)
    math(EXPR m "${m} + 1")
    set(y ${CMAKE_MATCH_3})
    # Days since 1970-01-01 of a Gregorian date (years from 1970 on).
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR mp "${m} + 9")
    else()
        math(EXPR mp "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
    math(EXPR days "${era} * 146097 + ${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy} - 719468")
    math(EXPR zone "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
    if(CMAKE_MATCH_7 STREQUAL "+")
        math(EXPR zone "-${zone}")
    endif()
    math(EXPR t "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} + ${zone}")
    set(${out} ${t} PARENT_SCOPE)
endfunction()

set(source_date "")
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(source_date "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE source_date RESULT_VARIABLE git_failed
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(git_failed OR NOT source_date MATCHES "^[0-9]+$")
            set(source_date "")
        else()
            # The reflog grows with every commit, checkout and reset.
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute
                                    --git-path logs/HEAD --git-path HEAD
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE heads OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            string(REPLACE "\n" ";" heads "${heads}")
            foreach(head IN LISTS heads)
                if(EXISTS "${head}")
                    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head}")
                endif()
            endforeach()
        endif()
    endif()
    if(source_date STREQUAL "")
        robna_e_changelog_time(source_date)
    endif()
endif()
set(ROBNA_E_SOURCE_DATE_EPOCH ${source_date} CACHE INTERNAL "Time written into the release files")
message(STATUS "Release files' time (SOURCE_DATE_EPOCH): ${ROBNA_E_SOURCE_DATE_EPOCH}")

# No folder of this machine in an object file: debug information, __FILE__
# and the like name the sources from the top of the tree and the build
# folder as "build". The later map wins where both match (a build folder
# inside the tree). The Windows Qt lies in the builder's home.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    if(ROBNA_E_QT_PREFIX)
        add_compile_options("-ffile-prefix-map=${ROBNA_E_QT_PREFIX}=qt")
    endif()
    add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                        "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()

# The linker writes a time into a Windows program's header, and takes it
# from SOURCE_DATE_EPOCH.
if(WIN32)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
        SOURCE_DATE_EPOCH=${ROBNA_E_SOURCE_DATE_EPOCH} ${CMAKE_CXX_LINKER_LAUNCHER})
endif()

# Qt's resource compiler writes each file's modification time into the
# program (the checkout's time, a different one in every clone); with
# SOURCE_DATE_EPOCH in its environment it writes that instead. The build
# runs rcc through this wrapper, which robna_library hands to every target
# with resources.
if(CMAKE_HOST_UNIX AND TARGET Qt6::rcc)
    get_target_property(rcc Qt6::rcc IMPORTED_LOCATION)
    if(NOT rcc)
        get_target_property(configs Qt6::rcc IMPORTED_CONFIGURATIONS)
        list(GET configs 0 config)
        get_target_property(rcc Qt6::rcc IMPORTED_LOCATION_${config})
    endif()
    # Its name holds the time: autorcc runs again when its rcc is another.
    file(GLOB old_wrappers ${PROJECT_BINARY_DIR}/rcc-at-*)
    set(ROBNA_E_RCC ${PROJECT_BINARY_DIR}/rcc-at-${ROBNA_E_SOURCE_DATE_EPOCH})
    list(REMOVE_ITEM old_wrappers ${ROBNA_E_RCC})
    if(old_wrappers)
        file(REMOVE ${old_wrappers})
    endif()
    file(CONFIGURE OUTPUT ${ROBNA_E_RCC} CONTENT
        "#!/bin/sh\nSOURCE_DATE_EPOCH=${ROBNA_E_SOURCE_DATE_EPOCH} exec '${rcc}' \"$@\"\n" @ONLY)
    file(CHMOD ${ROBNA_E_RCC} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
