#pragma once
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "theory/images/KxNotationImage.h"
#include "theory/images/KxTextAttribute.h"

// The drawing resources of KxStaff: the notation images, the text attributes
// and the note-entry cursor. Built once, on the main thread once the
// QGuiApplication exists (start-up calls initialize()), and shared by
// reference afterwards; read wherever drawing happens. Images are outlines
// and QImage only, so print and other threads may use them.
class KxStaffImages {
public:
    KxStaffImages() = delete;

    // The note-entry cursor: its image and the hot spot, measured from the
    // image's top-left corner. Views make the platform cursor from these.
    struct Cursor {
        KxNotationImage image;
        QPoint hotSpot;
    };

    // Builds the images, the text attributes and the cursor, in this order.
    static void initialize();

    // A notation image by its resource name; a null image for an unknown
    // name. Missing images were reported when they were built.
    static const KxNotationImage& imageNamed(const QString& name);
    static const QStringList& imageNames();

    static const KxNotationImage& gclefImage();
    static const KxNotationImage& fclefImage();
    static const KxNotationImage& wholenoteImage();
    static const KxNotationImage& halfnoteImage();
    static const KxNotationImage& halfdotnoteImage();
    static const KxNotationImage& blacknoteImage();
    static const KxNotationImage& blackdotnoteImage();
    static const KxNotationImage& flatImge();
    static const KxNotationImage& sharpImage();
    static const KxNotationImage& naturalImage();
    static const KxNotationImage& cautionImage();
    static const KxNotationImage& eighthflagImage_d();
    static const KxNotationImage& eighthflagImage_u();
    static const KxNotationImage& sixteenthflagImage_d();
    static const KxNotationImage& sixteenthflagImage_u();
    static const KxNotationImage& quadrest();
    static const KxNotationImage& eighthrest();
    static const KxNotationImage& sixteenthrest();
    static const KxNotationImage& mutenoteImage();

    static const KxTextAttribute& timeSigAttribute();
    static const KxTextAttribute& titleAttribute();
    static const KxTextAttribute& infoAttribute();
    static const KxTextAttribute& dynamicsAttribute();
    static const KxTextAttribute& accidentalAttribute();
    static const KxTextAttribute& printChordAttribute();
    static const KxTextAttribute& printTitleAttribute();
    static const KxTextAttribute& percussionAttribute();
    static const KxTextAttribute& phraseAttribute();

    static const Cursor& noteOnCursor();

    // A font by its PostScript-style name ("Times", "Times-Bold",
    // "Times-Italic", "Times-BoldItalic") and size in drawing units, on an
    // installed metric-compatible family.
    static QFont fontNamed(const QString& name, int size);

private:
    struct Resources;
    static const Resources& resources();
    static void createImage(Resources& r);
    static void setFontAttribute(Resources& r);
    static void setNoteOnCursor(Resources& r);
};
