# JUCE from Debian's packages, compiled once into one static library that every
# target links (and once more with its checks on, for the tests that need them). The modules are linked PRIVATE so their sources are compiled
# here only; their include directories and definitions are passed on explicitly.

find_package (JUCE 7.0.5 CONFIG REQUIRED)
find_package (ZLIB REQUIRED)

include (${CMAKE_CURRENT_LIST_DIR}/PatchedJuceAudioDevices.cmake)

set (ORLIX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_audio_basics juce_audio_devices juce_audio_utils)

# orlix_add_juce_library (name): the modules compiled into one static library.
function (orlix_add_juce_library name)
    add_library (${name} STATIC)

    foreach (module IN LISTS ORLIX_JUCE_MODULES)
        target_link_libraries (${name} PRIVATE juce::${module})
        target_include_directories (${name} SYSTEM INTERFACE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions (${name} INTERFACE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()

    target_compile_definitions (${name} PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1)

    # JUCE's own sources warn a lot under GCC 12 (-Wdangling-pointer above all): they are
    # silenced here only; ours keep their warnings.
    target_compile_options (${name} PRIVATE -w)

    target_link_libraries (${name} PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        ZLIB::ZLIB)

    set_target_properties (${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

orlix_add_juce_library (orlix_juce)

# orlix_sources_of (variable targets...): the full paths of the targets' sources.
function (orlix_sources_of variable)
    set (sources)

    foreach (target IN LISTS ARGN)
        get_target_property (folder ${target} SOURCE_DIR)
        get_target_property (files ${target} SOURCES)
        list (TRANSFORM files PREPEND "${folder}/")
        list (APPEND sources ${files})
    endforeach()

    set (${variable} ${sources} PARENT_SCOPE)
endfunction()

# Warnings for the project's own targets: JUCE's recommended set.
add_library (orlix_warnings INTERFACE)
target_link_libraries (orlix_warnings INTERFACE juce::juce_recommended_warning_flags)
