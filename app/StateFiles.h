#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The program's data folder under the user's documents folder, and the whole-document
    reading and writing of the two XML files kept there. Paths are formed anew at every
    call, from the documents folder as it is then.
*/
namespace StateFiles
{
    /** "Autosave.vykas": the clock's own state. */
    juce::File stateFile();

    /** "audioConfig.vykc": the audio device setup. */
    juce::File deviceSetupFile();

    /** Creates "VYK" and "VYK/Orlix" under the documents folder, each private to the user. */
    void createDataFolders();

    /** The root element of a file that holds one whole, well-formed document; none otherwise. */
    std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file);

    /** Replaces the file as a whole, through a temporary file: a reader never sees half a
        document, and a write that fails leaves the earlier file in place. */
    void writeDocument (const juce::XmlElement& document, const juce::File& file);
}
