#pragma once
#include <QImage>

#include <cstddef>

// Decoders for the pictures built into the program, straight into the image
// the window shows: no image plug-in is looked up or loaded before the
// window is on the screen.
namespace zemui {

// A baseline or progressive JPEG as Format_RGB32.
QImage DecodeJpeg(const unsigned char* data, size_t size);

// An uncompressed 24-bit Windows bitmap as Format_RGB32; any other kind of
// bitmap gives a null image.
QImage DecodeBmp24(const unsigned char* data, size_t size);

// A PNG as Format_ARGB32 (or null when it cannot be read).
QImage DecodePng(const unsigned char* data, size_t size);

} // namespace zemui
