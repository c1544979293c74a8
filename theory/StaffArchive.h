#pragma once

// Registers the archived classes of the drum maps and instrument ranges
// (KxPercussionInfo, KxNoteRange) with the shared archive registry. Safe to
// call any number of times, from any thread.
void registerStaffArchiveClasses();
