#pragma once
// The small images of the track headers' buttons, drawn once on the main
// thread by name: "expand1", "expand2", "pianorollview", "noteview", "lock",
// "pen", "invalid", "record", "dynamic", "controlchange". Each is 16 x 16
// logical pixels, to sit in an 18- or 22-pixel square button.

#include <QImage>
#include <QString>

class KxButtonImages {
public:
    KxButtonImages() = delete;
    // The image of a name; a null image for an unknown one.
    static const QImage& imageNamed(const QString& name);
};
