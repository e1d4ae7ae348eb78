#pragma once
#include <QImage>
#include <QSize>

namespace zemui {

// The logo pictures, numbered as their files ("logo07.jpg" is 7). They stay
// compressed in the program's resources; a picture is decoded only when it
// is about to be shown.
constexpr int kLogoPictureCount = 11;

// Picture n; a null image when there is no such picture. A picture larger
// than a given box in both directions comes scaled down to exactly the box,
// without ever being held at its own size; otherwise it has its own size.
QImage DecodeLogoPicture(int n, QSize box = {});

// How many pictures have been decoded since the program started.
int LogoPicturesDecoded();

} // namespace zemui
