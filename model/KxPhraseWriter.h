#pragma once
// Writing a selection of a sentence as a phrase file of the library: what
// the sentence editor asks of the phrase library, which sits above it and
// installs the one implementation.

#include <optional>
#include <string>

class KxSentenceProtocol;
class KxTrack;

class KxPhraseWriter {
public:
    // Phrase-file extensions by instrument type (0: the plain one).
    static constexpr const char* kExtensions[6] = {"vrdz", "vrdz1", "vrdz2", "vrdz3", "vrdz4", "vrdz5"};
    // The user-defaults keys naming the part each instrument type 1 to 5
    // auditions on.
    static constexpr const char* kRehearsalKeys[5] = {"RyhthmPlayBackTrack", "KeyBoardPlayBackTrack",
                                                      "StringPlayBackTrack", "BassPlayBackTrack",
                                                      "HornPlayBackTrack"};

    // What the save dialog sets on the phrase before it is written.
    struct Settings {
        // 1 walking bass, 2 fills, anything else a plain phrase.
        int phraseType = 0;
        std::string style;
        // 0 none, 1 rhythm, 2 keyboard, 3 string, 4 bass, 5 horn.
        int instrumentType = 0;
        int program = 0;
        int bank00 = 0;
        int bank32 = 0;
        std::optional<std::string> rehearsalKey;
    };

    virtual ~KxPhraseWriter() = default;

    // Makes a phrase of bars [firstBar, firstBar + barCount) of the track and
    // writes it as the whole contents of path. False, with a message for the
    // user, when the phrase cannot be made or the file cannot be written;
    // nothing is left on the disk then, and an existing file is untouched.
    virtual bool writePhraseFile(const KxSentenceProtocol& sentence, const KxTrack& track, int firstBar,
                                 int barCount, const Settings& settings, const std::string& path,
                                 std::string& error) = 0;

    // The instrument type a file name's extension stands for (the index in
    // kExtensions); 0 for any other extension or none.
    static int instrumentTypeForPath(const std::string& path);

    // The installed writer (not owned), or null before the phrase library starts.
    static KxPhraseWriter* shared();
    static void setShared(KxPhraseWriter* writer);
};
