/*
 * Keeps the application settings as maps from key to value and moves them between three places:
 * the stored user defaults, the current values and the panel's edited copy. Both copies start from
 * the store, read over the built-in defaults. An edit reaches readers only through
 * commitDisplayedValues, and saveDefaults then writes the current values, so a commit has to come
 * before a save. The mutex guards just the pointer to the current map, while the panel's copy has
 * no lock.
 */
#include "app/MyPreferences.h"

#include "platform/UserFolders.h"

MyPreferences::Values MyPreferences::defaultValues() {
    auto n = [](std::int64_t v) { return vd::DefaultsValue(v); };
    return {
        {kRightArrowAssignStatusKey, n(0)},
        {kRightArrowAssignValueKey, n(0)},
        {kLeftArrowAssignStatusKey, n(0)},
        {kLeftArrowAssignValueKey, n(0)},
        {kReturnAssignStatusKey, n(0)},
        {kReturnAssignValueKey, n(0)},
        {kCkeyAssignStatusKey, n(0)},
        {kCkeyAssignValueKey, n(0)},
        {kDeleteAssignStatusKey, n(0)},
        {kDeleteAssignValueKey, n(0)},
        {kInputEndPointKey, n(0)},
        {kMetronomeEndPointKey, n(0)},
        {kMetronomeChannelKey, n(9)},
        {kMetronomeTopBeatNoteKey, n(34)},
        {kMetronomeOffBeatNoteKey, n(33)},
        {kRyhthmPlayBackTrack, n(9)},
        {kKeyBoardPlayBackTrack, n(10)},
        {kStringPlayBackTrack, n(11)},
        {kBassPlayBackTrack, n(12)},
        {kHornPlayBackTrack, n(13)},
        {kInitialVelocity, n(60)},
        {kMarcatoVelocity, n(90)},
        {kLilyDir, vd::DefaultsValue(vd::UserFolders::documents())},
    };
}

void MyPreferences::registerDefaultsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { vd::UserDefaults::standard().registerDefaults(defaultValues()); });
}

// Registration comes first because the constructor already reads the user defaults. The instance
// is allocated and never deleted, so code still running at program exit can go on using it.
MyPreferences& MyPreferences::sharedInstance() {
    registerDefaultsOnce();
    static MyPreferences* shared = new MyPreferences();
    return *shared;
}

// _displayedValues copies through _curValues, so _curValues must stay declared before it in the
// class.
MyPreferences::MyPreferences()
    : _curValues(std::make_shared<const Values>(preferencesFromDefaults())), _displayedValues(*_curValues) {}

// Only keys of defaultValues() are looked up. Reading by key gives a string for kLilyDir and an
// integer for the rest, whatever type the store holds.
MyPreferences::Values MyPreferences::preferencesFromDefaults(const vd::UserDefaults& defaults) {
    Values values = defaultValues();
    for (auto& [key, value] : values) {
        if (!defaults.storedValue(key)) continue;
        if (key == kLilyDir)
            value = defaults.stringForKey(key);
        else
            value = defaults.integerForKey(key);
    }
    return values;
}

void MyPreferences::setIntDefault(std::int64_t value, const std::string& key, vd::UserDefaults& defaults) {
    defaults.removeObjectForKey(key);
    defaults.setInteger(key, value);
}

void MyPreferences::setStringDefault(const std::string& value, const std::string& key, vd::UserDefaults& defaults) {
    defaults.removeObjectForKey(key);
    defaults.setString(key, value);
}

namespace {

// A bool gives 1 or 0, a double loses its fraction (2.9 gives 2), and a string gives 0.
std::int64_t integerOf(const vd::DefaultsValue& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
    if (auto p = std::get_if<double>(&v)) return std::int64_t(*p);
    return 0;
}

}  // namespace

// Keys unknown to defaultValues() are not written, and a known key missing from the values leaves
// its stored entry untouched.
void MyPreferences::savePreferencesToDefaults(const Values& values, vd::UserDefaults& defaults) {
    for (auto& [key, fallback] : defaultValues()) {
        auto it = values.find(key);
        if (it == values.end()) continue;
        const vd::DefaultsValue& value = it->second;
        if (key == kLilyDir) {
            const std::string* s = std::get_if<std::string>(&value);
            setStringDefault(s ? *s : std::string(), key, defaults);
        } else {
            setIntDefault(integerOf(value), key, defaults);
        }
    }
    defaults.synchronize();
}

std::shared_ptr<const MyPreferences::Values> MyPreferences::preferences() const {
    std::lock_guard lock(_mutex);
    return _curValues;
}

std::int64_t MyPreferences::integerForKey(const std::string& key) const {
    auto values = preferences();
    auto it = values->find(key);
    return it == values->end() ? 0 : integerOf(it->second);
}

std::string MyPreferences::stringForKey(const std::string& key) const {
    auto values = preferences();
    auto it = values->find(key);
    if (it == values->end()) return {};
    const std::string* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string();
}

// The copy is made before locking, so readers wait only for the pointer swap. A reader holding the
// previous map keeps it alive.
void MyPreferences::commitDisplayedValues() {
    auto fresh = std::make_shared<const Values>(_displayedValues);
    std::lock_guard lock(_mutex);
    _curValues = std::move(fresh);
}

// Rereads the store, not the current values, so a commit that was never saved does not show up
// here.
void MyPreferences::discardDisplayedValues() { _displayedValues = preferencesFromDefaults(); }

void MyPreferences::saveDefaults() { savePreferencesToDefaults(*preferences()); }
