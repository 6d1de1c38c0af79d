# Helpers shared by the CMake files of the source, test and benchmark folders.

function(tovix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    # A local that hides another of the same type is a slip waiting to happen; clang has no such level.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wshadow=compatible-local)
    endif()
    # The lock rules written as annotations (core/ThreadAnnotations.h) are checked where clang builds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -Wthread-safety)
    endif()
endfunction()

# X11's headers define None, Bool, Status and more as macros, which break every file after them in a
# unit; a source that includes them is compiled on its own.
function(tovix_keep_x11_apart)
    foreach(source IN LISTS ARGN)
        file(STRINGS "${source}" x11 REGEX "#include [<\"](X11/|gui/X11Library\\.h)" LIMIT_COUNT 1)
        if(x11)
            set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# The headers that nearly every unit includes and that cost it more to read than its own code: with
# TOVIX_PCH they are compiled once for all targets of a kind (libraries, test programs, each with SDL
# or without), by the first target of the kind, and the others reuse it, their flags being alike. Each
# source still includes what it uses, which scripts/check-sources.sh holds true.
set(TOVIX_PCH_HEADERS <algorithm> <functional> <map> <memory> <set> <string> <vector> <nlohmann/json.hpp>)
set(TOVIX_PCH_SDL_HEADERS <SDL.h> <SDL_ttf.h>)
function(tovix_precompile target kind)
    if(NOT TOVIX_PCH)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY TOVIX_PCH_OWNER_${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${TOVIX_PCH_HEADERS} ${ARGN})
        set_property(GLOBAL PROPERTY TOVIX_PCH_OWNER_${kind} ${target})
    endif()
endfunction()

# Test programs: their own code only drives the libraries, which keep the build type's optimisation.
# Optimising the test frameworks' expansions cost a third of a full build and bought nothing.
function(tovix_test_program target)
    tovix_warnings(${target})
    target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
endfunction()

# One library per source folder: every .cpp in the folder belongs to it, so adding a file needs no
# edit here. A folder without sources yet becomes an interface library that passes its links on. SDL
# marks a folder whose units include the SDL headers.
function(tovix_library name)
    cmake_parse_arguments(ARG "SDL" "" "LINKS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    if(sources)
        tovix_keep_x11_apart(${sources})
        add_library(${name} STATIC ${sources})
        # In unity builds up to forty sources a unit, so the largest folders make two units each and
        # compile the headers and templates their sources share twice instead of five times: a tenth
        # less work than units of sixteen, which saved a fifth against eight. Larger units would leave
        # cores idle while the largest folders compile.
        set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 40)
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        tovix_warnings(${name})
        if(ARG_SDL)
            tovix_precompile(${name} library_sdl ${TOVIX_PCH_SDL_HEADERS})
        else()
            tovix_precompile(${name} library)
        endif()
        # -O1 keeps the fuzzers fast without the cost of a full optimisation of every library.
        if(TOVIX_FUZZ)
            target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link -O1)
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
endfunction()
