#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Archive.h"

// Registers the archived classes of the song model (sentences, performance
// entries, tracks, bar records, chord, note and pattern containers) with the
// shared archive registry, after the theory and staff classes. Safe to call
// any number of times, from any thread; it registers once. Phrases and phrase
// containers belong to the phrase library, which registers them itself.
void registerModelArchiveClasses();

// Lists of integer numbers as the archive stores them (split values, render
// indexes). Reading fails the decode on anything but a list of integers in
// the 32-bit range; nil reads as an empty list.
vd::ArchiveValue integerList(const std::vector<int>& values);
std::vector<int> decodeIntegerList(vd::ArchiveReader& coder, const char* what);

// Strings that may be nil (stored as nil). Reading fails the decode on any
// other kind of value.
vd::ArchiveValue optionalString(const std::optional<std::string>& value);
std::optional<std::string> decodeOptionalString(vd::ArchiveReader& coder, const char* what);
