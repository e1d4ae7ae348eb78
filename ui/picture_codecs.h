#pragma once
#include <QByteArrayView>
#include <QImage>
#include <QSize>

// Decoders for the pictures built into the program, straight into the image
// the window shows: no image plug-in is looked up or loaded.
namespace zemui {

// With a box that the picture exceeds in both directions (by less than
// about 15 times the area), the JPEG and bitmap decoders scale it down to
// exactly the box as they go (each pixel of the result the average of the
// area it covers), so the picture is never held at its own size. Otherwise,
// or with an empty box, the result has the picture's own size.

// A baseline or progressive JPEG as Format_RGB32; null when it is damaged.
QImage DecodeJpeg(QByteArrayView data, QSize box = {});

// An uncompressed 24-bit Windows bitmap as Format_RGB32; any other kind of
// bitmap gives a null image.
QImage DecodeBmp24(QByteArrayView data, QSize box = {});

// A PNG as Format_ARGB32 (or null when it cannot be read), at its own size.
QImage DecodePng(QByteArrayView data);

} // namespace zemui
