# Helpers shared by the CMake files of the source, test and benchmark folders.

function(tovix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    # A local that hides another of the same type is a slip waiting to happen; clang has no such level.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wshadow=compatible-local)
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

# Test programs: their own code only drives the libraries, which keep the build type's optimisation.
# Optimising the test frameworks' expansions cost a third of a full build and bought nothing.
function(tovix_test_program target)
    tovix_warnings(${target})
    target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
endfunction()

# One library per source folder: every .cpp in the folder belongs to it, so adding a file needs no
# edit here. A folder without sources yet becomes an interface library that passes its links on.
function(tovix_library name)
    cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    if(sources)
        tovix_keep_x11_apart(${sources})
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        tovix_warnings(${name})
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
