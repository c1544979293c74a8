/*
 * Keeps favourite chord progressions in one list saved to one archive file, and shows the table
 * those of a single mode. A load that meets anything it cannot decode empties the list and blocks
 * saving, so the file survives. The shown list shares its progressions with the full one, so an
 * edit reaches both, and adding, deleting, commenting and reordering each save at once. A drag
 * puts row numbers on the pasteboard; the drop reads them back as a run of rows and checks it
 * before moving anything.
 */
#include "palette/KxFavoriteProgressions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/Archive.h"
#include "platform/AtomicFile.h"
#include "platform/Beep.h"
#include "platform/Pasteboard.h"
#include "platform/UserFolders.h"
#include "theory/KxChord.h"

namespace {

// A favourites file is a few kilobytes; anything past this is not one.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// The only classes a favourites file may hold.
const vd::ArchiveRegistry& favoritesRegistry() {
    static const vd::ArchiveRegistry& registry = [] () -> const vd::ArchiveRegistry& {
        static vd::ArchiveRegistry r;
        r.registerClass<KxProgression>("KxProgression", KxProgression::kArchiveVersion);
        r.registerClass<KxChord>("KxChord", KxChord::kArchiveVersion);
        return r;
    }();
    return registry;
}

// Row numbers hold no objects at all.
const vd::ArchiveRegistry& rowsRegistry() {
    static const vd::ArchiveRegistry r;
    return r;
}

}  // namespace

// An empty path, given when there is no home folder, makes loading succeed with an empty list and
// each save fail with a message.
std::string KxFavoriteProgressions::defaultPath() {
    if (vd::UserFolders::home().empty()) return {};
    return vd::UserFolders::music() + "/Verdanto_myFavorites";
}

KxFavoriteProgressions::KxFavoriteProgressions(std::string path) : _path(std::move(path)) {}

bool KxFavoriteProgressions::loadFavorites() {
    _favorites.clear();
    _loadError.clear();
    _keepFile = false;
    // Items read before the error may already be in _favorites, so it is emptied again and the
    // shown list refilled from it. _keepFile then makes saveFavorites refuse, so the unread file
    // is not replaced by an empty list.
    auto fail = [&](std::string why) {
        _favorites.clear();
        _loadError = "The favourite progressions in \"" + _path + "\" could not be read (" + why +
                     "); the file is kept as it is and changes are not saved to it.";
        _keepFile = true;
        selectChords(_shownMode);
        return false;
    };

    std::error_code ec;
    if (_path.empty() || !std::filesystem::exists(_path, ec)) {
        selectChords(_shownMode);
        return true;
    }
    const std::uintmax_t size = std::filesystem::file_size(_path, ec);
    if (ec) return fail(ec.message());
    if (size > kMaxFileBytes) return fail("the file is too large");
    std::ifstream in(_path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has failbit set without eofbit and ends here.
    if (!in.good() && !in.eof()) return fail("it cannot be read");

    vd::ArchiveReader::Result decoded = vd::ArchiveReader::unarchive(bytes, favoritesRegistry());
    if (!decoded.ok()) return fail(decoded.error);
    const vd::ArchiveValue::List* list = decoded.root.list();
    if (!list) return fail("it holds no list of progressions");
    for (const vd::ArchiveValue& item : *list) {
        auto progression = item.objectAs<KxProgression>();
        // One wrong item rejects the whole list; with a partial one, the next save would drop the
        // rest from the file.
        if (!progression) return fail("the list holds something other than a progression");
        _favorites.push_back(std::move(progression));
    }
    selectChords(_shownMode);
    return true;
}

bool KxFavoriteProgressions::saveFavorites() {
    auto failed = [this](std::string why) {
        vd::Beep::beep();
        _saveError = std::move(why);
        // A file kept because it did not decode was reported when it was read.
        if (!_keepFile && _saveFailureHandler) _saveFailureHandler(_saveError);
        return false;
    };
    if (_path.empty()) return failed("There is no home folder to keep them in.");
    if (_keepFile) return failed(_loadError);

    std::string error;
    const std::vector<std::uint8_t> bytes =
        vd::ArchiveWriter::archivedData(vd::ArchiveValue::listOf(_favorites), &error, favoritesRegistry());
    if (!error.empty()) return failed("They cannot be archived: " + error);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(_path).parent_path(), ec);
    if (ec) return failed(vd::AtomicFile::errorMessage(ec.value()));
    if (!vd::AtomicFile::write(_path, bytes, error)) return failed(error);
    _saveError.clear();
    return true;
}

int KxFavoriteProgressions::selectChords(int mode) {
    _shownMode = mode;
    _selectChords.clear();
    for (const auto& progression : _favorites)
        if (progression->mode() == mode) _selectChords.push_back(progression);
    return numberOfRows();
}

bool KxFavoriteProgressions::canAddProgression(const std::vector<std::shared_ptr<KxChord>>& chords) {
    return std::count_if(chords.begin(), chords.end(), [](const auto& c) { return c != nullptr; }) >= 2;
}

int KxFavoriteProgressions::addProgression(const std::vector<std::shared_ptr<KxChord>>& chords, int mode) {
    if (!canAddProgression(chords)) return -1;
    std::string name;
    // The name identifies a progression: chords named C and G give "C - G - ", and the closing
    // separator is part of what is compared with stored names, so it must stay.
    for (const auto& chord : chords)
        if (chord) name += chord->chordName() + " - ";

    selectChords(mode);
    auto found = std::find_if(_selectChords.begin(), _selectChords.end(),
                              [&](const auto& p) { return p->name() == name; });
    std::shared_ptr<KxProgression> progression;
    // A progression of the same name in this mode is refilled in place, so it keeps its row and
    // its comment.
    if (found != _selectChords.end()) {
        progression = *found;
    } else {
        progression = std::make_shared<KxProgression>();
        _selectChords.push_back(progression);
        _favorites.push_back(progression);
    }
    progression->setType(KxProgression::kPaletteType);
    progression->setName(name);
    progression->setMode(mode);
    // Nulls take no slot: a chord, a null and a chord fill slots 0 and 1, and the slots after them
    // are cleared.
    int slot = 0;
    for (const auto& chord : chords)
        if (chord && slot < KxProgression::kSlots) progression->setChordobj(chord->copy(), slot++);
    for (; slot < KxProgression::kSlots; ++slot) progression->setChordobj(nullptr, slot);

    // The result is not used: if the write fails, the change stays in memory and saveFavorites has
    // given its signal.
    saveFavorites();
    return int(std::find(_selectChords.begin(), _selectChords.end(), progression) - _selectChords.begin());
}

bool KxFavoriteProgressions::deleteProgression(int row) {
    if (!validRow(row)) return false;
    // Kept as a copy of the pointer, because the erase from the shown list would leave a reference
    // dangling before _favorites is searched.
    const std::shared_ptr<KxProgression> progression = _selectChords[std::size_t(row)];
    _selectChords.erase(_selectChords.begin() + row);
    std::erase(_favorites, progression);
    saveFavorites();
    return true;
}

std::string KxFavoriteProgressions::objectValue(const std::string& columnIdentifier, int row) const {
    if (!validRow(row)) return {};
    const KxProgression& progression = *_selectChords[std::size_t(row)];
    if (columnIdentifier == kChordColumn) return progression.name();
    return progression.comment().value_or(std::string());
}

bool KxFavoriteProgressions::setObjectValue(const std::string& columnIdentifier, int row, const std::string& value) {
    if (columnIdentifier != kCommentColumn || !validRow(row)) return false;
    _selectChords[std::size_t(row)]->setComment(value);
    saveFavorites();
    return true;
}

bool KxFavoriteProgressions::writeRows(const std::vector<int>& rows, vd::Pasteboard& pasteboard) const {
    if (rows.empty()) return false;
    vd::ArchiveValue::List numbers;
    for (int row : rows) numbers.push_back(vd::ArchiveValue::integer(row));
    std::string error;
    auto bytes = vd::ArchiveWriter::archivedData(vd::ArchiveValue(std::move(numbers)), &error, rowsRegistry());
    if (!error.empty()) return false;
    // Cleared after the encoding has succeeded, so a failure leaves the pasteboard's contents as
    // they were.
    pasteboard.clearContents();
    pasteboard.setData(kDragType, bytes);
    return true;
}

bool KxFavoriteProgressions::readRun(const vd::Pasteboard& pasteboard, Run& run) const {
    const auto bytes = pasteboard.dataForType(kDragType);
    if (!bytes) return false;
    const vd::ArchiveReader::Result decoded = vd::ArchiveReader::unarchive(*bytes, rowsRegistry());
    const vd::ArchiveValue::List* list = decoded.ok() ? decoded.root.list() : nullptr;
    if (!list || list->empty() || list->size() > _selectChords.size()) return false;
    int first = numberOfRows();
    for (const vd::ArchiveValue& item : *list) {
        const vd::ArchiveNumber* number = item.number();
        if (!number || number->kind != vd::ArchiveNumber::Kind::Integer) return false;
        // The range check comes before the cast to int in the next step, which it keeps lossless.
        if (number->i < 0 || number->i >= numberOfRows()) return false;
        first = std::min(first, int(number->i));
    }
    // The rows are taken as one unbroken block, in whatever order they came: 4, 2 and 3 give first
    // 2 and count 3.
    run = {first, int(list->size())};
    return run.first + run.count <= numberOfRows();
}

bool KxFavoriteProgressions::dropAllowed(const Run& run, int row, DropOperation operation) const {
    // For rows 2 to 4, first 2 and count 3, destinations 2 to 5 are refused while 1 and 6 pass, if
    // the list is long enough.
    if (operation != DropOperation::Above || row < 0 || row > numberOfRows()) return false;
    // Above any row of the run or right after it, the run would stay where it is.
    return row < run.first || row > run.first + run.count;
}

bool KxFavoriteProgressions::validateDrop(const vd::Pasteboard& pasteboard, int row, DropOperation operation) const {
    Run run;
    return readRun(pasteboard, run) && dropAllowed(run, row, operation);
}

bool KxFavoriteProgressions::acceptDrop(const vd::Pasteboard& pasteboard, int row, DropOperation operation) {
    Run run;
    if (!readRun(pasteboard, run) || !dropAllowed(run, row, operation)) return false;
    return reOrderProgression(run.first, run.count, row);
}

bool KxFavoriteProgressions::reOrderProgression(int first, int count, int destination) {
    const int rows = numberOfRows();
    // A destination of -1 or the row count means the end.
    if (first < 0 || count < 1 || first + count > rows || destination < -1 || destination > rows) return false;
    if (destination >= first && destination <= first + count) return false;

    // The row numbers after the run shift when it is erased, so the target is remembered by
    // pointer. With rows A B C D E, moving B and C to destination 4 removes them, finds E and
    // gives A D B C E.
    const std::shared_ptr<KxProgression> before =
        destination >= 0 && destination < rows ? _selectChords[std::size_t(destination)] : nullptr;
    std::vector<std::shared_ptr<KxProgression>> moved(_selectChords.begin() + first,
                                                      _selectChords.begin() + first + count);
    _selectChords.erase(_selectChords.begin() + first, _selectChords.begin() + first + count);
    auto at = before ? std::find(_selectChords.begin(), _selectChords.end(), before) : _selectChords.end();
    _selectChords.insert(at, moved.begin(), moved.end());

    // The shown mode's places in the full list take the shown order; the
    // other mode's progressions stay where they are.
    auto next = _selectChords.begin();
    // If _favorites holds a, x, b with x of the other mode and the shown order is now b, a, the
    // result is b, x, a.
    for (auto& progression : _favorites)
        if (progression->mode() == _shownMode && next != _selectChords.end()) progression = *next++;
    saveFavorites();
    return true;
}

std::shared_ptr<KxChord> KxFavoriteProgressions::firstChordInKey(int row, const std::string& key) const {
    if (!validRow(row)) return nullptr;
    const auto first = _selectChords[std::size_t(row)]->chordAtIndex(0);
    if (!first) return nullptr;
    // A copy, so that setting the key leaves the stored favourite as it was.
    auto chord = first->copy();
    chord->setRootKey(key);
    return chord;
}
