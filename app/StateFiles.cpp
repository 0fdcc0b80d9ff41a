#include "StateFiles.h"
#include "PlainMarkupScan.h"
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    constexpr const char* deviceSetupName = "audioConfig.vykc";

    // A state saved from the longest values read still fits the limit (see maxValueLength).
    static_assert (2 * (10 * (juce::int64) StateFiles::maxValueLength + 2) + 1000 <= StateFiles::maxDocumentSize,
                   "the state saved from a document that was read must be readable again");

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

    //==============================================================================
    /** What a path holds, as far as reading it goes. */
    struct FileContent
    {
        enum Kind { missing, notRegular, notOpened, read };

        Kind kind = missing;
        juce::MemoryBlock bytes;    // when read: at most the limit asked for plus one byte
    };

    bool isRegular (const struct stat& info)    { return S_ISREG (info.st_mode); }

    FileContent readContent (const juce::File& file, size_t maxBytes)
    {
        const auto path = file.getFullPathName();
        struct stat info {};

        // A dangling link counts as no file, as juce::File::exists has it; a link that leads
        // round in a loop is a thing in the file's place that is not a regular file.
        if (::stat (path.toRawUTF8(), &info) != 0)
            return { errno == ELOOP ? FileContent::notRegular : FileContent::missing, {} };

        if (! isRegular (info))
            return { FileContent::notRegular, {} };

        // Non-blocking, and checked again once open: a FIFO put in the file's place meanwhile
        // is then neither waited on nor read.
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
            return { FileContent::notOpened, {} };

        FileContent content { FileContent::read, {} };

        if (::fstat (fd, &info) != 0 || ! isRegular (info))
        {
            content.kind = FileContent::notRegular;
        }
        else
        {
            // One byte past the limit, so that a file too large, or growing meanwhile, shows.
            content.bytes.setSize (maxBytes + 1);
            size_t size = 0;

            while (size < content.bytes.getSize())
            {
                const auto got = ::read (fd, static_cast<char*> (content.bytes.getData()) + size, content.bytes.getSize() - size);

                if (got > 0)
                    size += (size_t) got;
                else if (got == 0 || errno != EINTR)
                    break;
            }

            content.bytes.setSize (size);
        }

        ::close (fd);
        return content;
    }

    //==============================================================================
    /** Says why the documents folder is not the one the file names, once until the reason
        changes: the folder is looked up at every save, on the writer's thread too. */
    void sayOnce (const juce::String& reason)
    {
        static std::mutex lock;
        static juce::String lastSaid;
        const std::lock_guard<std::mutex> guard (lock);

        if (reason != lastSaid && reason.isNotEmpty())
            std::cerr << "Orlix: " << reason << std::endl;

        lastSaid = reason;
    }

    /** Why a file is not read, as words that follow "is"; empty when it is read or missing. */
    juce::String whyNotRead (const FileContent& content)
    {
        if (content.kind == FileContent::notRegular)
            return "not a regular file";

        if (content.kind == FileContent::notOpened)
            return "not readable";

        if ((juce::int64) content.bytes.getSize() > StateFiles::maxDocumentSize)
            return "larger than " + juce::String (StateFiles::maxDocumentSize / 1024) + " kB";

        return {};
    }

    /** The folder that the line XDG_DOCUMENTS_DIR names, when it is one, read as JUCE reads it. */
    juce::File folderNamedIn (const juce::MemoryBlock& userDirs, const juce::File& otherwise)
    {
        juce::StringArray lines;
        lines.addLines (juce::String::createStringFromData (userDirs.getData(), (int) userDirs.getSize()));

        for (const auto& line : lines)
        {
            const auto trimmed = line.trimStart();

            if (trimmed.startsWith ("XDG_DOCUMENTS_DIR"))
            {
                const auto path = trimmed.replace ("$HOME", juce::File ("~").getFullPathName())
                                      .fromFirstOccurrenceOf ("=", false, false)
                                      .trim()
                                      .unquoted();
                const juce::File named (path);

                if (named.isDirectory())
                    return named;
            }
        }

        return otherwise;
    }

    /** The documents folder as JUCE 7's File::getSpecialLocation finds it on Linux: the folder
        that ~/.config/user-dirs.dirs names, else ~/Documents. JUCE reads that file whole with
        a blocking read, so a FIFO there would hold the start for ever and a link to /dev/zero
        would fill the memory: here it is read as the state files are, only when it is a
        regular file and no further than they are. */
    juce::File documentsFolder()
    {
       #if JUCE_LINUX || JUCE_BSD
        const juce::File userDirs ("~/.config/user-dirs.dirs");
        const juce::File fallback ("~/Documents");
        const auto content = readContent (userDirs, (size_t) StateFiles::maxDocumentSize);
        const auto problem = whyNotRead (content);

        sayOnce (problem.isEmpty() ? juce::String()
                                   : userDirs.getFullPathName() + " is " + problem
                                         + ", so it is not read and the documents folder is " + fallback.getFullPathName());

        return content.kind == FileContent::read && problem.isEmpty() ? folderNamedIn (content.bytes, fallback) : fallback;
       #else
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
       #endif
    }

    juce::String dataPath (const juce::String& relativePath)
    {
        return documentsFolder().getFullPathName() + relativePath;
    }

    /** The texts between elements: the scan measures the attribute values, but JUCE joins a
        text across comments and turns each CR LF into one character. A text is an element
        of one attribute, so this is linear. */
    bool holdsNoLongText (const juce::XmlElement& element)
    {
        for (auto* child : element.getChildIterator())
            if (child->isTextElement() ? child->getText().length() > StateFiles::maxValueLength : ! holdsNoLongText (*child))
                return false;

        return true;
    }

    std::unique_ptr<juce::XmlElement> parseDocument (const juce::MemoryBlock& bytes)
    {
        if ((juce::int64) bytes.getSize() > StateFiles::maxDocumentSize)
            return {};

        const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

        // Before JUCE's parser sees it: no stack is too small for a file, and no file has so
        // many attributes that the parser takes seconds.
        if (! PlainMarkupScan (text, { StateFiles::maxDepth, StateFiles::maxAttributes, StateFiles::maxValueLength }).isWithinLimits())
            return {};

        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();

        if (root == nullptr || document.getLastParseError().isNotEmpty() || ! closesRoot (text, *root)
             || ! holdsNoLongText (*root)
             || (juce::int64) StateFiles::documentBytes (*root).getSize() > StateFiles::maxDocumentSize)
            return {};

        return root;
    }

    //==============================================================================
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

    enum class Creation
    {
        created,
        somethingThere,
        failed
    };

    /** Writes a new file, never through anything already at the path (a file, or a link,
        whether or not it leads anywhere). */
    Creation createWith (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return errno == EEXIST ? Creation::somethingThere : Creation::failed;

        const auto* data = static_cast<const char*> (bytes.getData());
        size_t written = 0;

        while (written < bytes.getSize())
        {
            const auto done = ::write (fd, data + written, bytes.getSize() - written);

            if (done > 0)
                written += (size_t) done;
            else if (done == 0 || errno != EINTR)
                break;
        }

        const auto closed = ::close (fd) == 0;

        if (written == bytes.getSize() && closed)
            return Creation::created;

        ::unlink (file.getFullPathName().toRawUTF8());
        return Creation::failed;
    }

    /** What replaces an unreadable file: the autosave replaces the state within a second, and
        the device setup once there is one to write. */
    const char* whenReplaced (const juce::File& file)
    {
        return file.getFileName() == deviceSetupName ? "is replaced once a device is chosen in the preferences"
                                                     : "will be replaced";
    }

    /** One copy per file, of the bytes that were read: a copy left from an earlier start is the
        user's first look at what went wrong and is never replaced; the user removes it to
        have a later one kept. */
    void keepUnreadable (const juce::File& file, const FileContent& content)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable");
        auto& log = std::cerr << "Orlix: " << file.getFullPathName() << " cannot be read and " << whenReplaced (file) << "; ";

        const auto& bytes = content.bytes;
        const auto cutShort = (juce::int64) bytes.getSize() > StateFiles::maxDocumentSize;
        const auto kept = (cutShort ? "a copy of its first " + juce::String (bytes.getSize()) + " bytes" : juce::String ("a copy"))
                        + " is kept as " + copy.getFullPathName();

        // Made first and looked at only when something is there, so that nothing put there
        // between a look and the making is written over.
        const auto creation = content.kind == FileContent::read ? createWith (copy, bytes) : Creation::failed;
        struct stat info {};

        if (creation == Creation::created)
            log << kept;
        else if (creation == Creation::failed || ::lstat (copy.getFullPathName().toRawUTF8(), &info) != 0)
            log << "no copy could be kept";
        else if (! S_ISREG (info.st_mode))
            log << "it is not kept, as " << copy.getFullPathName() << " is in the way";
        else if (StateFiles::readRegularFile (copy, bytes.getSize()) != bytes)
            log << "it is not kept, as " << copy.getFullPathName() << " still holds an earlier unreadable file";
        else
            log << kept;

        log << std::endl;
    }
}

namespace StateFiles
{
    juce::File stateFile()          { return dataPath ("/VYK/Orlix/Autosave.vykas"); }
    juce::File deviceSetupFile()    { return dataPath (juce::String ("/VYK/Orlix/") + deviceSetupName); }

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

    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
    {
        auto content = readContent (file, maxBytes);

        if (content.kind != FileContent::read)
            return {};

        return std::move (content.bytes);
    }

    std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file)
    {
        const auto content = readContent (file, (size_t) maxDocumentSize);
        return content.kind == FileContent::read ? parseDocument (content.bytes) : nullptr;
    }

    std::unique_ptr<juce::XmlElement> loadDocument (const juce::File& file, juce::StringRef rootName)
    {
        const auto content = readContent (file, (size_t) maxDocumentSize);

        if (content.kind == FileContent::missing)
            return {};

        if (content.kind == FileContent::notRegular)
        {
            std::cerr << "Orlix: " << file.getFullPathName()
                      << " is not a regular file, so it is not read and the defaults are used" << std::endl;
            return {};
        }

        auto root = content.kind == FileContent::read ? parseDocument (content.bytes) : nullptr;

        if (root != nullptr && root->hasTagName (rootName))
            return root;

        keepUnreadable (file, content);
        return {};
    }

    juce::MemoryBlock documentBytes (const juce::XmlElement& document)
    {
        juce::MemoryOutputStream out;
        document.writeTo (out, {});
        return out.getMemoryBlock();
    }
}
