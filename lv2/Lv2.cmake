# vozuzi_add_lv2_wrapper(<target>)
#
# Makes <target> export the plug-in's own LV2 entry points (lv2/Lv2Wrapper.cpp) around the
# framework's LV2 client. The client is compiled unchanged, with its lv2_descriptor and
# lv2ui_descriptor renamed to juce_lv2_descriptor and juce_lv2ui_descriptor, through which the
# wrapper reaches it. <target> must link juce::juce_audio_plugin_client_LV2, as the plug-in's LV2
# target does.
set(VOZUZI_LV2_WRAPPER_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(vozuzi_add_lv2_wrapper target)
    get_target_property(client_sources juce::juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FILTER client_sources INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    if(NOT client_sources)
        message(FATAL_ERROR "The framework's LV2 client source was not found")
    endif()

    set_source_files_properties(${client_sources} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_DEFINITIONS "lv2_descriptor=juce_lv2_descriptor;lv2ui_descriptor=juce_lv2ui_descriptor")
    target_sources(${target} PRIVATE
        "${VOZUZI_LV2_WRAPPER_DIR}/Lv2Wrapper.cpp"
        "${VOZUZI_LV2_WRAPPER_DIR}/ControlPorts.cpp")
    target_include_directories(${target} PRIVATE "${VOZUZI_LV2_WRAPPER_DIR}")
endfunction()
