# vozuzi_use_shared_code(<target>)
#
# Lets an executable or library use the plug-in's shared code: it links the
# static library that juce_add_plugin builds (JUCE's modules are compiled into
# it once) and takes the same compile definitions and include paths, so that
# every translation unit sees the JUCE headers configured identically.
function(vozuzi_use_shared_code target)
    target_link_libraries(${target} PRIVATE VozuziDavaz)
    target_include_directories(${target} PRIVATE
        "${JUCE_MODULES_DIR}"
        "$<TARGET_PROPERTY:VozuziDavaz,INCLUDE_DIRECTORIES>")
    target_compile_definitions(${target} PRIVATE
        "$<TARGET_PROPERTY:VozuziDavaz,COMPILE_DEFINITIONS>")
endfunction()
