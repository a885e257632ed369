# vozuzi_own_sources_add_options(<dir> <option>...)
#
# Adds compile options to our own sources only: every C or C++ source of the targets defined in
# <dir> and below that lives in the source tree (and is not generated into the build tree). The framework's module sources, which the plug-in and
# hosting targets compile too, keep the options of a normal build.
function(vozuzi_own_sources_add_options dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)

    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()

        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(ours "")

        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" at)
            string(FIND "${path}" "${PROJECT_BINARY_DIR}/" generated)
            if(at EQUAL 0 AND NOT generated EQUAL 0 AND path MATCHES "\\.(c|cpp)$")
                list(APPEND ours "${path}")
            endif()
        endforeach()

        if(ours)
            set_property(SOURCE ${ours} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${ARGN})
        endif()
    endforeach()

    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        vozuzi_own_sources_add_options("${subdir}" ${ARGN})
    endforeach()
endfunction()
