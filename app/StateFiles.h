#pragma once

#include <juce_core/juce_core.h>
#include <optional>

//==============================================================================
/** The program's data folder under the user's documents folder, and the whole-document
    reading of the two XML files kept there. Paths are formed anew at every call, from
    the documents folder as it is then: the one JUCE finds, except that on Linux
    ~/.config/user-dirs.dirs, which names it, is read only when it is a regular file of
    no more than maxDocumentSize (otherwise ~/Documents, and standard error says why).
    StateFileWriter writes the files.
*/
namespace StateFiles
{
    /** Far larger than either file grows (the state is under 200 bytes, a device setup under
        2 kB). A file is read up to one byte past it, and a document is read only when the
        program, writing it back, would write no more than this: whatever the program
        writes, it reads back. */
    constexpr juce::int64 maxDocumentSize = 512 * 1024;

    /** The longest attribute value or text, in characters, of a document that is read. A
        state saved from a document holds two of its text values, and JUCE's writer escapes a
        character to at most 10 bytes ("&#1114111;"): the largest state saved from values
        this long, with the other attributes' few hundred bytes, still fits maxDocumentSize. */
    constexpr int maxValueLength = 16 * 1024;

    /** The deepest nesting of elements that is read. Both files are two levels deep, and
        JUCE's parser recurses once per level, so a deep file would overflow the stack. */
    constexpr int maxDepth = 8;

    /** The most attributes, in all its elements together, of a document that is read. Either
        file holds about ten, and JUCE's parser takes time that grows with the square of
        their number (seconds for the 26,000 that fit maxDocumentSize). */
    constexpr int maxAttributes = 1024;

    /** "Autosave.vykas": the clock's own state. */
    juce::File stateFile();

    /** "audioConfig.vykc": the audio device setup. */
    juce::File deviceSetupFile();

    /** Creates "VYK" and "VYK/Orlix" under the documents folder, each private to the user. */
    void createDataFolders();

    /** Removes the temporary files that a write cut short by a kill or a crash left beside
        the two files; one that is only seconds old may still be another instance's write. */
    void removeLeftoverTemporaryFiles();

    /** At most maxBytes + 1 bytes of a regular file (or of one that a link leads to); none
        when there is none or it cannot be opened. Anything else in its place (a FIFO, a
        device, a socket, a folder) is never opened for reading, and nothing here waits. */
    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);

    /** The root element of a regular file that holds one whole, well-formed document within
        the limits above; none otherwise. */
    std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file);

    /** The document of a file whose root has the name (compared without regard to case).
        A file that gives none is said so on standard error. One that the next save is to
        replace is first copied beside it ("<name>.unreadable"), at most as many bytes as
        were read; something that is not a regular file is neither read nor copied.
    */
    std::unique_ptr<juce::XmlElement> loadDocument (const juce::File& file, juce::StringRef rootName);

    /** The bytes that a file holding the document consists of, as JUCE's default text
        format writes them. */
    juce::MemoryBlock documentBytes (const juce::XmlElement& document);
}
