#include "StateFiles.h"
#include <iostream>
#include <optional>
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

    /** The file's text when it is no larger than a document may be; none otherwise. */
    std::optional<juce::String> loadSmallText (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        // Read up to one byte past the limit, so that a file growing meanwhile is caught too.
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes, (ssize_t) StateFiles::maxDocumentSize + 1);

        if ((juce::int64) bytes.getSize() > StateFiles::maxDocumentSize)
            return {};

        return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    }

    /** The name that juce::TemporaryFile gives a temporary file beside the target: the
        target's name, "_temp", a hexadecimal number and the target's extension. */
    bool isTemporaryFileOf (const juce::File& candidate, const juce::File& target)
    {
        const auto prefix = target.getFileNameWithoutExtension() + "_temp";
        const auto name = candidate.getFileName();

        if (! name.startsWith (prefix) || ! name.endsWith (target.getFileExtension()))
            return false;

        const auto number = name.substring (prefix.length(), name.length() - target.getFileExtension().length());
        return number.isNotEmpty() && number.containsOnly ("0123456789abcdef");
    }

    /** One copy per file: a copy left from an earlier start is the user's first look at what
        went wrong and is never replaced; the user removes it to have a later one kept. */
    void keepUnreadable (const juce::File& file)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable");
        auto& log = std::cerr << "Orlix: " << file.getFullPathName() << " cannot be read and will be replaced; ";

        if (copy.existsAsFile() && ! copy.hasIdenticalContentTo (file))
            log << "it is not kept, as " << copy.getFullPathName() << " still holds an earlier unreadable file";
        else if (copy.existsAsFile() || file.copyFileTo (copy))
            log << "a copy is kept as " << copy.getFullPathName();
        else
            log << "no copy could be kept";

        log << std::endl;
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

    void removeLeftoverTemporaryFiles()
    {
        const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10);

        for (const auto& target : { stateFile(), deviceSetupFile() })
        {
            const auto pattern = target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension();

            for (const auto& file : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
                if (isTemporaryFileOf (file, target) && file.getLastModificationTime() < oldest)
                    file.deleteFile();
        }
    }

    std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file)
    {
        const auto text = loadSmallText (file);

        if (! text.has_value())
            return {};

        juce::XmlDocument document (*text);
        auto root = document.getDocumentElement();

        if (root == nullptr || document.getLastParseError().isNotEmpty() || ! closesRoot (*text, *root))
            return {};

        return root;
    }

    std::unique_ptr<juce::XmlElement> loadDocument (const juce::File& file, juce::StringRef rootName)
    {
        auto root = readDocument (file);

        if (root != nullptr && root->hasTagName (rootName))
            return root;

        if (file.existsAsFile())
            keepUnreadable (file);

        return {};
    }

    juce::MemoryBlock documentBytes (const juce::XmlElement& document)
    {
        juce::MemoryOutputStream out;
        document.writeTo (out, {});
        return out.getMemoryBlock();
    }
}
