#include "StateFiles.h"
#include <sys/stat.h>

namespace
{
    juce::String dataPath (const char* relativePath)
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName() + relativePath;
    }

    /** True when the text ends by closing its root element. JUCE's parser hands back what it
        read of a document cut off inside the root, without an error. */
    bool closesRoot (const juce::String& text, const juce::XmlElement& root)
    {
        const auto trimmed = text.trimEnd();

        if (! trimmed.endsWithChar ('>'))
            return false;

        const auto beforeEnd = trimmed.dropLastCharacters (1).trimEnd();

        return beforeEnd.endsWith ("</" + root.getTagName())
                || (beforeEnd.endsWithChar ('/') && root.getNumChildElements() == 0);
    }
}

namespace StateFiles
{
    juce::File stateFile()          { return dataPath ("/VYK/Orlix/Autosave.vykas"); }
    juce::File deviceSetupFile()    { return dataPath ("/VYK/Orlix/audioConfig.vykc"); }

    void createDataFolders()
    {
        // A fresh Linux home may have no documents folder yet; without it nothing could be saved.
        juce::File (dataPath ("")).createDirectory();

        // Either may exist already; a folder that cannot be made only makes the saves fail quietly.
        ::mkdir (dataPath ("/VYK").toRawUTF8(), 0700);
        ::mkdir (dataPath ("/VYK/Orlix").toRawUTF8(), 0700);
    }

    std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file)
    {
        const auto text = file.loadFileAsString();
        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();

        if (root == nullptr || document.getLastParseError().isNotEmpty() || ! closesRoot (text, *root))
            return {};

        return root;
    }

    void writeDocument (const juce::XmlElement& document, const juce::File& file)
    {
        document.writeTo (file, {});
    }
}
