#pragma once
// The favourite progressions of every document: the list of both modes kept
// in the favourites file under the home folder, the list shown for the
// current sentence's mode, and the operations of the favourites table (add,
// delete, comment, reorder by drag and drop, pick). Every change is saved at
// once. Main thread.
//
// A file that exists but does not decode as a list of progressions is
// reported (loadError), left as it is and never written over: the palette
// then works with an empty list in memory, and each save beeps.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "palette/KxProgression.h"

namespace vd {
class Pasteboard;
}
class KxChord;

class KxFavoriteProgressions {
public:
    enum class DropOperation { Above, On };

    static constexpr const char* kDragType = "progressionDragIdentifier";
    static constexpr const char* kChordColumn = "Chord";
    static constexpr const char* kCommentColumn = "Comment";

    // "Verdanto_myFavorites" in the user's music folder (~/Music on an
    // English desktop; vd::UserFolders); "" when there is no home folder.
    static std::string defaultPath();

    explicit KxFavoriteProgressions(std::string path = defaultPath());
    const std::string& path() const { return _path; }

    // Reads the file and shows the progressions of mode 0. A missing file
    // gives no favourites and no error; an unreadable one gives no
    // favourites, false and a message.
    bool loadFavorites();
    const std::string& loadError() const { return _loadError; }
    // Writes both modes to the file the way documents are saved (a file
    // beside it, synced and renamed over it; a symbolic link stays and its
    // target is replaced; the folder made if missing). On failure: the beep,
    // false, the list in memory keeps the change, and when the file was not
    // kept on purpose (loadError) the failure handler hears why.
    bool saveFavorites();
    // Why the last save failed, in words for the user; empty after a save
    // that succeeded.
    const std::string& saveError() const { return _saveError; }
    // Told of each failed save with its reason, so that the user sees it.
    void setSaveFailureHandler(std::function<void(const std::string&)> handler) {
        _saveFailureHandler = std::move(handler);
    }

    // Shows the progressions of a mode (0 major, others minor), in file order;
    // answers how many.
    int selectChords(int mode);
    int shownMode() const { return _shownMode; }
    const std::vector<std::shared_ptr<KxProgression>>& selectedChords() const { return _selectChords; }
    const std::vector<std::shared_ptr<KxProgression>>& favorites() const { return _favorites; }

    // Whether a selection's chords make a progression: two or more.
    static bool canAddProgression(const std::vector<std::shared_ptr<KxChord>>& chords);
    // Adds the chords (in selection order; null entries are passed over) as
    // a progression of the mode, reusing a shown one of the same name; keeps
    // the first eight chords. Answers the progression's row, -1 when fewer
    // than two chords were given.
    int addProgression(const std::vector<std::shared_ptr<KxChord>>& chords, int mode);
    // Removes a shown progression; false for a row outside the list.
    bool deleteProgression(int row);

    // Table contents: the name in the column "Chord", the comment in any
    // other; "" outside the list.
    int numberOfRows() const { return int(_selectChords.size()); }
    std::string objectValue(const std::string& columnIdentifier, int row) const;
    // Edits the comment in the column "Comment"; other columns are ignored.
    bool setObjectValue(const std::string& columnIdentifier, int row, const std::string& value);

    // Drag and drop within the table. The pasteboard carries an archive of
    // the dragged row numbers under kDragType; the dragged run is as many
    // consecutive rows as were dragged, from the first one. A drop above a
    // row of that run or right after it changes nothing.
    bool writeRows(const std::vector<int>& rows, vd::Pasteboard& pasteboard) const;
    bool validateDrop(const vd::Pasteboard& pasteboard, int row, DropOperation operation) const;
    bool acceptDrop(const vd::Pasteboard& pasteboard, int row, DropOperation operation);
    // Moves `count` shown progressions from row `first` before the one shown
    // at `destination` (at the end for destination -1 or the row count) and
    // saves: the shown order is the order kept in the file.
    bool reOrderProgression(int first, int count, int destination);

    // A copy of a shown progression's first chord in another key; null when
    // the row or the chord is missing.
    std::shared_ptr<KxChord> firstChordInKey(int row, const std::string& key) const;

private:
    struct Run {
        int first = 0;
        int count = 0;
    };
    bool readRun(const vd::Pasteboard& pasteboard, Run& run) const;
    bool dropAllowed(const Run& run, int row, DropOperation operation) const;
    bool validRow(int row) const { return row >= 0 && row < numberOfRows(); }

    std::string _path;
    std::string _loadError;
    std::string _saveError;
    std::function<void(const std::string&)> _saveFailureHandler;
    bool _keepFile = false;  // the file did not decode: never write over it
    int _shownMode = 0;
    std::vector<std::shared_ptr<KxProgression>> _favorites;
    std::vector<std::shared_ptr<KxProgression>> _selectChords;
};
