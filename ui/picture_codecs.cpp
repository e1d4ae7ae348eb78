#include "ui/picture_codecs.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace zemui {

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool damaged = false;
};

void JpegFail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings (level -1) mean damaged data, which the decoder would fill in
// with grey: such a picture counts as unreadable.
void JpegWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        reinterpret_cast<JpegError*>(cinfo->err)->damaged = true;
}

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The image lives in the caller: nothing this function changes after setjmp
// is read after a jump back to it.
bool DecodeJpegInto(QImage* out, const unsigned char* data, size_t size)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegWarning;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRA; // Format_RGB32's byte order, alpha 0xff
    jpeg_start_decompress(&cinfo);
    *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), QImage::Format_RGB32);
    if (out->isNull() || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->scanLine(static_cast<int>(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
    }
    bool whole = cinfo.output_scanline == cinfo.output_height;
    if (whole)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return whole && !err.damaged;
}

} // namespace

QImage DecodeJpeg(const unsigned char* data, size_t size)
{
    QImage image;
    if (!DecodeJpegInto(&image, data, size))
        return {};
    return image;
}

QImage DecodeBmp24(const unsigned char* data, size_t size)
{
    // File header (14 bytes), then an information header of at least 40.
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return {};
    const uint32_t offset = Le32(data + 10);
    const uint32_t infoSize = Le32(data + 14);
    const auto width = static_cast<int32_t>(Le32(data + 18));
    const auto height = static_cast<int32_t>(Le32(data + 22));
    if (infoSize < 40 || Le16(data + 26) != 1 || Le16(data + 28) != 24 || Le32(data + 30) != 0 || width <= 0 ||
        height == 0 || width > 16384 || height > 16384 || height < -16384)
        return {};
    const int rows = height < 0 ? -height : height;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    if (offset > size || (size - offset) / stride < static_cast<size_t>(rows))
        return {};
    QImage image(width, rows, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < rows; ++y) {
        // Rows are stored bottom up unless the height is negative.
        const unsigned char* src = data + offset + stride * static_cast<size_t>(height < 0 ? y : rows - 1 - y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += 3)
            dst[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}

QImage DecodePng(const unsigned char* data, size_t size)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        return {};
    png.format = PNG_FORMAT_BGRA; // Format_ARGB32's byte order
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull()) {
        png_image_free(&png);
        return {};
    }
    if (!png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

} // namespace zemui
