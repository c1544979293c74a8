/*
 * Maps each notation glyph to the resource name its image is looked up by. The names are string
 * literals, so the returned pointer stays valid for the whole run and the caller must not free it.
 */
#include "engraving/KxNotationGlyph.h"

const char* KxNotationGlyphName(KxNotationGlyph glyph) {
    switch (glyph) {
        case KxNotationGlyph::None: return "";
        case KxNotationGlyph::WholeNote: return "wholenote24";
        case KxNotationGlyph::HalfDotNote: return "halfdotnote";
        case KxNotationGlyph::HalfNote: return "halfnote";
        case KxNotationGlyph::BlackDotNote: return "blackdotnote";
        case KxNotationGlyph::BlackNote: return "blacknote";
        case KxNotationGlyph::MuteNote: return "mutenote";
        case KxNotationGlyph::EighthFlag_d: return "eighthflag_d";
        case KxNotationGlyph::EighthFlag_u: return "eighthflag_u";
        case KxNotationGlyph::SixteenthFlag_d: return "sixteenthflag_d";
        case KxNotationGlyph::SixteenthFlag_u: return "sixteenthflag_u";
        case KxNotationGlyph::QuarterRest: return "quadrest";
        case KxNotationGlyph::EighthRest: return "eighthrest";
        case KxNotationGlyph::SixteenthRest: return "sixteenthrest";
        case KxNotationGlyph::Flat: return "flat30";
        case KxNotationGlyph::Sharp: return "sharp30";
        case KxNotationGlyph::Natural: return "natural18";
    }
    // Reached only by a value outside the enumerators, such as a bad cast; it then reads like
    // None, never as a null pointer.
    return "";
}
