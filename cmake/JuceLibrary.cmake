# JUCE from Debian's packages, compiled once into one static library that every
# target links. The modules are linked PRIVATE so their sources are compiled
# here only; their include directories and definitions are passed on explicitly.

find_package (JUCE 7.0.5 CONFIG REQUIRED)
find_package (ZLIB REQUIRED)

set (ORLIX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_audio_basics juce_audio_devices juce_audio_utils)

add_library (orlix_juce STATIC)

foreach (module IN LISTS ORLIX_JUCE_MODULES)
    target_link_libraries (orlix_juce PRIVATE juce::${module})
    target_include_directories (orlix_juce SYSTEM INTERFACE
        $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions (orlix_juce INTERFACE
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

target_compile_definitions (orlix_juce PUBLIC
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

# JUCE's own sources warn a lot under GCC 12; ours keep their warnings.
target_compile_options (orlix_juce PRIVATE -w)

target_link_libraries (orlix_juce PUBLIC
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    ZLIB::ZLIB)

set_target_properties (orlix_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Warnings for the project's own targets.
add_library (orlix_warnings INTERFACE)
target_compile_options (orlix_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
