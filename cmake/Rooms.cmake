# A house of rooms (data/, ui/): each folder is a static library of its own
# that links only the rooms it uses. A room sees the headers of those rooms
# alone, so an include that runs the wrong way finds no header and the
# build stops; ordalis_check_arrows says so already when the build is
# configured, and again at every test run.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/NoWindows.cmake)

# ordalis_add_room(<folder> [WINDOWLESS] [USES <rooms of this house...>]
#                  [LINKS <targets...>] [PRIVATE <libraries...>])
# The target is ${ORDALIS_ROOM_PREFIX}<folder>. A room uses only rooms
# made before it, so the order of the calls is the house's floors. A
# WINDOWLESS room includes no window header.
function(ordalis_add_room room)
    cmake_parse_arguments(ARG "WINDOWLESS" "" "USES;LINKS;PRIVATE" ${ARGN})
    set(target ${ORDALIS_ROOM_PREFIX}${room})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.h)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${room})
    target_link_libraries(${target} PUBLIC Qt6::Core)
    foreach(used IN LISTS ARG_USES)
        if(NOT TARGET ${ORDALIS_ROOM_PREFIX}${used})
            message(FATAL_ERROR "Room ${room} uses ${used}, which is not made before it.")
        endif()
        target_link_libraries(${target} PUBLIC ${ORDALIS_ROOM_PREFIX}${used})
    endforeach()
    if(ARG_LINKS)
        target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    endif()
    if(ARG_PRIVATE)
        target_link_libraries(${target} PRIVATE ${ARG_PRIVATE})
    endif()
    if(ARG_WINDOWLESS)
        ordalis_check_no_windows(${CMAKE_CURRENT_SOURCE_DIR}/${room})
        set_property(DIRECTORY APPEND PROPERTY ORDALIS_WINDOWLESS_ROOMS ${room})
    endif()
    # The plan, "room=used+used", for the check of the arrows.
    list(JOIN ARG_USES "+" uses)
    set_property(DIRECTORY APPEND PROPERTY ORDALIS_ROOM_PLAN "${room}=${uses}")
endfunction()

# The house's plan as the calls above made it, in one word without
# semicolons, for a test's command line.
function(ordalis_room_plan out)
    get_property(plan DIRECTORY PROPERTY ORDALIS_ROOM_PLAN)
    list(JOIN plan "," joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Every room with the rooms it may include from: itself and all it uses,
# directly or through another room. Sets <prefix>_rooms and
# <prefix>_reach_<room>.
function(_ordalis_read_plan plan prefix)
    string(REPLACE "," ";" entries "${plan}")
    set(rooms)
    foreach(entry IN LISTS entries)
        string(REPLACE "=" ";" parts "${entry}")
        list(GET parts 0 room)
        list(LENGTH parts n)
        set(reach ${room})
        if(n GREATER 1)
            list(GET parts 1 uses)
            string(REPLACE "+" ";" uses "${uses}")
            foreach(used IN LISTS uses)
                list(APPEND reach ${reach_${used}})
            endforeach()
        endif()
        list(REMOVE_DUPLICATES reach)
        set(reach_${room} ${reach})
        set(${prefix}_reach_${room} ${reach} PARENT_SCOPE)
        list(APPEND rooms ${room})
    endforeach()
    set(${prefix}_rooms ${rooms} PARENT_SCOPE)
endfunction()

# Which room of the house holds each header; sets <prefix>_home_<header>.
function(_ordalis_find_homes house rooms prefix)
    foreach(room IN LISTS rooms)
        file(GLOB headers RELATIVE ${house}/${room} ${house}/${room}/*.h)
        foreach(header IN LISTS headers)
            set(${prefix}_home_${header} ${room} PARENT_SCOPE)
        endforeach()
    endforeach()
endfunction()

# The headers of the house's rooms that `files` include by a quoted name,
# "header@room" each, in `out`.
function(_ordalis_included_rooms files homes_prefix out)
    set(found)
    foreach(source IN LISTS files)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
            get_filename_component(header ${header} NAME)
            if(DEFINED ${homes_prefix}_home_${header})
                list(APPEND found "${source}|${header}|${${homes_prefix}_home_${header}}")
            endif()
        endforeach()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Fails when a source of a room includes a header of a room it does not
# use: arrows run downwards only.
function(ordalis_check_arrows house plan)
    _ordalis_read_plan("${plan}" plan)
    _ordalis_find_homes(${house} "${plan_rooms}" homes)
    foreach(room IN LISTS plan_rooms)
        file(GLOB sources ${house}/${room}/*.h ${house}/${room}/*.cpp)
        _ordalis_included_rooms("${sources}" homes includes)
        foreach(include IN LISTS includes)
            string(REPLACE "|" ";" parts "${include}")
            list(GET parts 0 source)
            list(GET parts 1 header)
            list(GET parts 2 home)
            if(NOT home IN_LIST plan_reach_${room})
                message(FATAL_ERROR "${source} includes ${header} of the room ${home}, which "
                                    "${room} does not use: arrows between rooms run downwards.")
            endif()
        endforeach()
    endforeach()
endfunction()

# Fails when one of `files` includes a window header, or a header of a
# room of the house that is not among `windowless`: the command line works
# without a display.
function(ordalis_check_windowless files house plan windowless)
    string(REPLACE "," ";" windowless "${windowless}")
    _ordalis_read_plan("${plan}" plan)
    _ordalis_find_homes(${house} "${plan_rooms}" homes)
    ordalis_check_no_windows_in("${files}")
    _ordalis_included_rooms("${files}" homes includes)
    foreach(include IN LISTS includes)
        string(REPLACE "|" ";" parts "${include}")
        list(GET parts 0 source)
        list(GET parts 1 header)
        list(GET parts 2 home)
        if(NOT home IN_LIST windowless)
            message(FATAL_ERROR "${source} includes ${header} of the room ${home}, which "
                                "needs a window: the command line runs without one.")
        endif()
    endforeach()
endfunction()

# As a test: cmake -DHOUSE=<dir> -DPLAN=<plan> [-DFILES=<a,b> -DWINDOWLESS=<rooms>]
#                  -P Rooms.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED HOUSE)
    if(DEFINED FILES)
        string(REPLACE "," ";" files "${FILES}")
        ordalis_check_windowless("${files}" ${HOUSE} "${PLAN}" "${WINDOWLESS}")
        message(STATUS "no window in ${FILES}")
    else()
        ordalis_check_arrows(${HOUSE} "${PLAN}")
        message(STATUS "the arrows of ${HOUSE} run downwards")
    endif()
endif()
