#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The program's data folder under the user's documents folder, and the whole-document
    reading of the two XML files kept there. Paths are formed anew at every call, from
    the documents folder as it is then; StateFileWriter writes the files.
*/
namespace StateFiles
{
    /** Far larger than either file grows (the state is under 200 bytes, a device setup under
        2 kB); anything bigger is not read at all, as JUCE's recursive parser would overflow
        the stack on a deeply nested document of that size. */
    constexpr juce::int64 maxDocumentSize = 64 * 1024;

    /** "Autosave.vykas": the clock's own state. */
    juce::File stateFile();

    /** "audioConfig.vykc": the audio device setup. */
    juce::File deviceSetupFile();

    /** Creates "VYK" and "VYK/Orlix" under the documents folder, each private to the user. */
    void createDataFolders();

    /** Removes the temporary files that a write cut short by a kill or a crash left beside
        the two files; one that is only seconds old may still be another instance's write. */
    void removeLeftoverTemporaryFiles();

    /** The root element of a file that holds one whole, well-formed document of at most
        maxDocumentSize bytes; none otherwise. */
    std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file);

    /** The document of a file whose root has the name (compared without regard to case).
        A file that exists but gives none is about to be replaced by the next save, so a
        copy of it is kept beside it first ("<name>.unreadable") and standard error says so.
    */
    std::unique_ptr<juce::XmlElement> loadDocument (const juce::File& file, juce::StringRef rootName);

    /** The bytes that a file holding the document consists of, as JUCE's default text
        format writes them. */
    juce::MemoryBlock documentBytes (const juce::XmlElement& document);
}
