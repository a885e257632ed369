# vozuzi_warnings_as_errors(<dir>)
#
# With VOZUZI_WERROR on, compiles our own sources (every source of this project's targets in
# <dir> and below that lives in the source tree) with -Werror. The framework's module sources,
# which the plug-in target compiles too, keep their warnings as warnings.
function(vozuzi_warnings_as_errors dir)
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
            if(at EQUAL 0 AND path MATCHES "\\.(c|cpp)$")
                list(APPEND ours "${path}")
            endif()
        endforeach()

        if(ours)
            set_property(SOURCE ${ours} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
        endif()
    endforeach()

    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        vozuzi_warnings_as_errors("${subdir}")
    endforeach()
endfunction()
