#pragma once
// The drawing core of a track header: free functions over the y-up painter,
// shared by the screen headers and the print header. Positions are the
// header's own y-up coordinates.

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <string>

class YUpPainter;

namespace KxClefDrawing {

// Key signature bases of a staff: the upper staff of a grand staff, a treble
// staff, a bass staff or the grand staff's lower one.
constexpr int kUpperKeyBase = 28;
constexpr int kTrebleKeyBase = -44;
constexpr int kBassKeyBase = -52;

// The five lines of the lower staff (48 to 80) and, for a grand staff, of
// the upper one (120 to 152), from x 0 to width.
void drawStaffLines(YUpPainter& painter, double width, bool grand);
// Clefs and the time signature of a staff type (1 grand, 2 treble, any
// other bass); a printed header shows the time signature on its first row
// only.
void drawClefsAndTimeSignature(YUpPainter& painter, int staffType, int numerator, int denominator,
                               bool withTimeSignature = true);
// The key signature of a written key and mode on one staff; nothing for a
// key the tables lack.
void drawKey(YUpPainter& painter, const std::string& writtenKey, int mode, int base);
// A text of one or more lines whose last line stands on the point, the
// earlier ones above it.
void drawLines(YUpPainter& painter, double x, double y, const QString& text, const QFont& font, const QColor& color);
// The transposition text, "<written key> major in <key shift>" and the like;
// empty without a transposing key shift.
QString keyShiftText(const std::string& sentenceKey, int mode, const std::optional<std::string>& keyShift);
// "oct\n %2d"; empty for no octave shift.
QString octaveText(int octShift);
// " Track-%2d" of a track number from 0.
QString trackText(int trackNo);
// The recording channel's label: empty for none, "Rec All Ch" or "Rec %2dCh".
QString recordingText(int channel);

}  // namespace KxClefDrawing
