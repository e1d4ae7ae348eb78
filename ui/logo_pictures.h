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

// Picture n for a logo box of exactly that size, its proportions kept: as
// high as the box, centred, its sides cut off when it is wider than the box
// and continued in the colours of its edges when it is narrower. With an
// empty box, the picture at its own size.
QImage LogoForBox(int n, QSize box);

// The size of picture n as stored; empty when there is no such picture.
QSize LogoPictureSize(int n);

// How many pictures have been decoded since the program started.
int LogoPicturesDecoded();

} // namespace zemui
