#pragma once
#include <QImage>

namespace zemui {

// The logo pictures, numbered as their files ("logo07.jpg" is 7). They stay
// compressed in the program's resources; a picture is decoded only when it
// is about to be shown.
constexpr int kLogoPictureCount = 11;

// Picture n decoded at its own size; a null image when there is no such
// picture.
QImage DecodeLogoPicture(int n);

// How many pictures have been decoded since the program started.
int LogoPicturesDecoded();

} // namespace zemui
