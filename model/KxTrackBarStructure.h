#pragma once
// How a track follows a change of its sentence's bar structure: a new time
// signature or bar count, bars inserted or deleted. Every change goes through
// the track's undoable contents and index operations and the containers'
// undoable setters, so one undo of the caller's command restores the track.

class KxTrack;

class KxTrackBarStructure {
public:
    // The coming numerator, denominator and bar count.
    static void updateAfter(KxTrack& track, int numerator, int denominator, int noOfBars);
    // The former bar count (the sentence already holds the new values).
    static void updateBefore(KxTrack& track, int oldNoOfBars);
    static void addBars(KxTrack& track, int count, int before);
    static void delBars(KxTrack& track, int count, int at);

    // A chord-notes track's slot pair of one beat: the sentence's key at
    // octave 5 in the G clef and at octave 2 in the F clef (the staff view,
    // when it shows the sentence, decides the halves itself).
    static void addRootPair(KxTrack& track, int bar, int beat, int duration);
};
