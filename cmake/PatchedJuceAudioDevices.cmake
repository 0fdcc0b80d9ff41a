# juce_audio_devices is compiled from a copy of Debian's module with one fix to its JACK
# back-end (patches/juce_linux_JackAudio.patch). In JUCE 7.0.5, JackAudioIODevice hands
# libjack a pointer to itself for the shutdown, port and xrun callbacks, and close() can only
# take them away after jack_deactivate: a server that ends while the device is being closed
# or deleted (both get SIGTERM at a logout) calls shutdownCallback on libjack's thread with a
# device that is half closed or freed, and the program dies with SIGSEGV. The patched device
# gives libjack a number that the callbacks look up under a lock the destructor takes too, and
# closes itself on the message thread when its server has gone. libjack cancels its threads
# asynchronously, so those callbacks run with cancellation off, and turn it on again with a
# plain call once the lock is released: a cancel that came meanwhile unwinds from there.
#
# The copy is made at configure time, and made anew when the patch or JUCE changes: its
# version, its folder or any file of the module (a Debian update may keep the version).

set (ORLIX_JUCE_PATCH ${CMAKE_CURRENT_LIST_DIR}/patches/juce_linux_JackAudio.patch)

get_target_property (juce_modules_folder juce_audio_devices INTERFACE_JUCE_MODULE_PATH)
set (patched_parent ${CMAKE_BINARY_DIR}/juce_patched)
set (patched_module ${patched_parent}/juce_audio_devices)
set (patched_stamp ${patched_parent}/stamp.txt)

file (GLOB_RECURSE module_files LIST_DIRECTORIES false ${juce_modules_folder}/juce_audio_devices/*)
list (SORT module_files)
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLIX_JUCE_PATCH} ${module_files})

set (module_hashes "")
foreach (module_file IN LISTS module_files)
    file (MD5 ${module_file} file_hash)
    string (APPEND module_hashes "${module_file} ${file_hash}\n")
endforeach()

string (MD5 module_hash "${module_hashes}")
file (MD5 ${ORLIX_JUCE_PATCH} patch_hash)
set (wanted_stamp "${JUCE_VERSION} ${juce_modules_folder} module ${module_hash} patch ${patch_hash}")
set (present_stamp "")

if (EXISTS ${patched_stamp})
    file (READ ${patched_stamp} present_stamp)
endif()

if (NOT present_stamp STREQUAL wanted_stamp)
    find_program (PATCH_PROGRAM patch REQUIRED)
    file (REMOVE_RECURSE ${patched_parent})
    file (COPY ${juce_modules_folder}/juce_audio_devices DESTINATION ${patched_parent})

    # No fuzz: a hunk whose context has moved is a change to look at, not to guess past.
    execute_process (COMMAND ${PATCH_PROGRAM} --batch --quiet --fuzz=0 -p1 -i ${ORLIX_JUCE_PATCH}
                     WORKING_DIRECTORY ${patched_module}
                     RESULT_VARIABLE patch_result)

    if (NOT patch_result EQUAL 0)
        file (REMOVE_RECURSE ${patched_parent})
        message (FATAL_ERROR "${ORLIX_JUCE_PATCH} does not apply to ${juce_modules_folder}/juce_audio_devices")
    endif()

    file (WRITE ${patched_stamp} "${wanted_stamp}")
endif()

# The module's one source now comes from the copy; its headers, the same in both, are still
# found through the original include path by every other module.
set_property (TARGET juce_audio_devices PROPERTY INTERFACE_SOURCES ${patched_module}/juce_audio_devices.cpp)
