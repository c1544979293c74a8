#pragma once
// The notation images the engraving passes choose, named without drawing
// them: the passes run without Qt, and the drawing turns each into its image
// through KxStaffImages::imageNamed(KxNotationGlyphName(glyph)).

#include <cstdint>

enum class KxNotationGlyph : std::uint8_t {
    None,             // nothing is drawn
    WholeNote,        // "wholenote24"
    HalfDotNote,      // "halfdotnote"
    HalfNote,         // "halfnote"
    BlackDotNote,     // "blackdotnote"
    BlackNote,        // "blacknote"
    MuteNote,         // "mutenote"
    EighthFlag_d,     // "eighthflag_d": the flag of an up stem
    EighthFlag_u,     // "eighthflag_u": the flag of a down stem
    SixteenthFlag_d,  // "sixteenthflag_d"
    SixteenthFlag_u,  // "sixteenthflag_u"
    QuarterRest,      // "quadrest"
    EighthRest,       // "eighthrest"
    SixteenthRest,    // "sixteenthrest"
    Flat,             // "flat30"
    Sharp,            // "sharp30"
    Natural,          // "natural18"
};

// The image's resource name; "" for None.
const char* KxNotationGlyphName(KxNotationGlyph glyph);
