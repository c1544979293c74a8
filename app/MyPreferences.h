#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/UserDefaults.h"

// The application-wide settings, kept in the user defaults under fixed keys.
// One instance holds the current values that every reader consults and the
// displayed values that the preferences panel edits. The current values are
// replaced whole on a commit and never changed in place, so a reader on
// another thread (the metronome) keeps a consistent set.
class MyPreferences {
public:
    using Values = std::map<std::string, vd::DefaultsValue>;

    // MIDI remote keys of step input: an assignment kind and its note or
    // controller number.
    static constexpr const char* kRightArrowAssignStatusKey = "RightArrowAssignStatusKey";
    static constexpr const char* kRightArrowAssignValueKey = "RightArrowAssignValueKey";
    static constexpr const char* kLeftArrowAssignStatusKey = "LeftArrowAssignStatusKey";
    static constexpr const char* kLeftArrowAssignValueKey = "LeftArrowAssignValueKey";
    static constexpr const char* kReturnAssignStatusKey = "ReturnAssignStatusKey";
    static constexpr const char* kReturnAssignValueKey = "ReturnAssignValueKey";
    static constexpr const char* kCkeyAssignStatusKey = "CkeyAssignStatusKey";
    static constexpr const char* kCkeyAssignValueKey = "CkeyAssignValueKey";
    static constexpr const char* kDeleteAssignStatusKey = "DeleteAssignStatusKey";
    static constexpr const char* kDeleteAssignValueKey = "DeleteAssignValueKey";
    static constexpr const char* kInputEndPointKey = "InputEndPointKey";
    static constexpr const char* kMetronomeEndPointKey = "MetronomeEndPointKey";
    static constexpr const char* kMetronomeChannelKey = "MetronomeChannelKey";
    static constexpr const char* kMetronomeTopBeatNoteKey = "MetronomeTopBeatNoteKey";
    static constexpr const char* kMetronomeOffBeatNoteKey = "MetronomeOffBeatNoteKey";
    static constexpr const char* kRyhthmPlayBackTrack = "RyhthmPlayBackTrack";
    static constexpr const char* kKeyBoardPlayBackTrack = "KeyBoardPlayBackTrack";
    static constexpr const char* kStringPlayBackTrack = "StringPlayBackTrack";
    static constexpr const char* kBassPlayBackTrack = "BassPlayBackTrack";
    static constexpr const char* kHornPlayBackTrack = "HornPlayBackTrack";
    static constexpr const char* kInitialVelocity = "InitialVelocity";
    static constexpr const char* kMarcatoVelocity = "MarcatoVelocity";
    static constexpr const char* kLilyDir = "LilyDir";

    // Every key with its default: numbers, and a string for "LilyDir".
    static Values defaultValues();

    // The singleton, made on the first call; the first use of the class
    // registers defaultValues() with the standard user defaults.
    static MyPreferences& sharedInstance();

    // Each key's stored user default, or its default when none is stored.
    static Values preferencesFromDefaults(const vd::UserDefaults& defaults = vd::UserDefaults::standard());
    // Writes every key (removed, then stored afresh).
    static void savePreferencesToDefaults(const Values& values,
                                          vd::UserDefaults& defaults = vd::UserDefaults::standard());
    static void setIntDefault(std::int64_t value, const std::string& key, vd::UserDefaults& defaults);
    static void setStringDefault(const std::string& value, const std::string& key, vd::UserDefaults& defaults);

    MyPreferences(const MyPreferences&) = delete;
    MyPreferences& operator=(const MyPreferences&) = delete;

    // The current values; kept by the caller for as long as it likes.
    std::shared_ptr<const Values> preferences() const;
    // A current integer value by key (0 for an unknown key or a string).
    std::int64_t integerForKey(const std::string& key) const;
    // A current string value by key (empty for an unknown key or a number).
    std::string stringForKey(const std::string& key) const;

    // The panel's values (main thread only).
    Values& displayedValues() { return _displayedValues; }
    void commitDisplayedValues();
    void discardDisplayedValues();
    void saveDefaults();

private:
    MyPreferences();
    static void registerDefaultsOnce();

    mutable std::mutex _mutex;
    std::shared_ptr<const Values> _curValues;
    Values _displayedValues;
};
