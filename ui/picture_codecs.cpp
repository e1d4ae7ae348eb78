#include "ui/picture_codecs.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

// Takes a picture's rows, top to bottom, as 4-byte B, G, R, x pixels and
// builds the result: the rows themselves, or the picture scaled down to the
// box by area averaging, one source row at a time. The weights are exact
// fractions of 256 per direction, so integers carry all the arithmetic.
class RowSink {
public:
    RowSink(int width, int height, QSize box)
        : srcW_(width), srcH_(height),
          scaled_(box.width() > 0 && box.height() > 0 && box.width() < width && box.height() < height &&
                  SumsFit(width, height, box))
    {
        const int w = scaled_ ? box.width() : width;
        const int h = scaled_ ? box.height() : height;
        image_ = QImage(w, h, QImage::Format_RGB32);
        if (image_.isNull() || !scaled_)
            return;
        row_.resize(static_cast<size_t>(width) * 4);
        column_.assign(static_cast<size_t>(width) * 4, 0);
        // For each result column in turn, the source columns it covers and
        // their weights (a source column split between two result columns
        // gives each its share).
        tapsPerColumn_.assign(static_cast<size_t>(w), 0);
        for (int i = 0; i < width; ++i) {
            const Split sp = SplitOf(i, w, width);
            taps_.push_back({static_cast<uint32_t>(i) * 4, sp.share});
            ++tapsPerColumn_[static_cast<size_t>(sp.first)];
            if (sp.share < 256 && sp.first + 1 < w) {
                taps_.push_back({static_cast<uint32_t>(i) * 4, 256 - sp.share});
                ++tapsPerColumn_[static_cast<size_t>(sp.first) + 1];
            }
        }
        // Each result pixel gathers 65536 * (width / w) * (height / h) times
        // the average it shows; one multiplication by this 32-bit fraction
        // and a shift bring it back to 0..255.
        mul_ = static_cast<uint64_t>(std::llround(4294967296.0 * w * h / (65536.0 * width * height)));
    }

    bool ok() const { return !image_.isNull(); }

    // Where source row y is to be written.
    unsigned char* Row(int y) { return scaled_ ? row_.data() : image_.scanLine(y); }

    // Source row y has been written. Rows are summed down each source column
    // until a result row is complete; only then is that sum spread across
    // the result columns.
    void Done(int y)
    {
        if (!scaled_)
            return;
        const Split sp = SplitOf(y, image_.height(), srcH_);
        AddRow(sp.share);
        if (sp.share < 256 || sp.complete || y + 1 == srcH_) {
            Emit(sp.first);
            if (sp.share < 256)
                AddRow(256 - sp.share);
        }
    }

    QImage Take() { return std::move(image_); }

private:
    // Source index i of n spans [i, i + 1) * m / n in result units: the
    // result index it starts in, its share of that one in 256ths (the rest
    // goes to the next), and whether it reaches that one's end.
    struct Split {
        int first;
        uint32_t share;
        bool complete;
    };
    static Split SplitOf(int i, int m, int n)
    {
        const int64_t from = int64_t(i) * m, to = int64_t(i + 1) * m, end = (from / n + 1) * n;
        const int first = static_cast<int>(from / n);
        if (to <= end)
            return {first, 256, to == end};
        return {first, static_cast<uint32_t>(((end - from) * 256 + m / 2) / m), true};
    }

    // Whether a result pixel's sum (65536 per source pixel it covers, times
    // 255) stays within 32 bits; a box that small is left to the label.
    static bool SumsFit(int width, int height, QSize box)
    {
        const double across = static_cast<double>(width) / box.width() + 2;
        const double down = static_cast<double>(height) / box.height() + 2;
        return across * down * 65536.0 * 255.0 < 4294967295.0;
    }

    struct Tap {
        uint32_t offset; // of the source column's blue in a row
        uint32_t weight;
    };

    void AddRow(uint32_t weight)
    {
        uint32_t* __restrict sum = column_.data();
        const unsigned char* __restrict px = row_.data();
        const size_t n = column_.size();
        if (fresh_) {
            for (size_t k = 0; k < n; ++k)
                sum[k] = weight * px[k];
        } else {
            for (size_t k = 0; k < n; ++k)
                sum[k] += weight * px[k];
        }
        fresh_ = false;
    }

    void Emit(int y)
    {
        fresh_ = true;
        if (y >= image_.height())
            return;
        auto* dst = reinterpret_cast<QRgb*>(image_.scanLine(y));
        const uint32_t* column = column_.data();
        const Tap* tap = taps_.data();
        auto level = [this](uint32_t v) {
            return static_cast<int>(std::min<uint64_t>((v * mul_ + (uint64_t(1) << 31)) >> 32, 255));
        };
        for (size_t x = 0; x < tapsPerColumn_.size(); ++x) {
            uint32_t b = 0, g = 0, r = 0;
            for (int n = tapsPerColumn_[x]; n > 0; --n, ++tap) {
                const uint32_t* px = column + tap->offset;
                b += tap->weight * px[0];
                g += tap->weight * px[1];
                r += tap->weight * px[2];
            }
            dst[x] = qRgb(level(r), level(g), level(b));
        }
    }

    int srcW_, srcH_;
    bool scaled_;
    QImage image_;
    uint64_t mul_ = 0;
    std::vector<unsigned char> row_;
    std::vector<uint32_t> column_; // the current result row's sums per source column
    bool fresh_ = true;             // column_ holds nothing yet
    std::vector<Tap> taps_;
    std::vector<int> tapsPerColumn_;
};

// The image lives in the caller: nothing this function changes after setjmp
// is read after a jump back to it.
bool DecodeJpegInto(QImage* out, QByteArrayView data, QSize box)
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
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRA; // Format_RGB32's byte order, alpha 0xff
    jpeg_start_decompress(&cinfo);
    // Held by pointer: the sink is made after setjmp.
    auto sink = std::make_unique<RowSink>(static_cast<int>(cinfo.output_width),
                                          static_cast<int>(cinfo.output_height), box);
    RowSink* rows = sink.get();
    if (!rows->ok() || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = rows->Row(y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        rows->Done(y);
    }
    bool whole = cinfo.output_scanline == cinfo.output_height;
    if (whole)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (!whole || err.damaged)
        return false;
    *out = rows->Take();
    return true;
}

} // namespace

QImage DecodeJpeg(QByteArrayView data, QSize box)
{
    QImage image;
    if (!DecodeJpegInto(&image, data, box))
        return {};
    return image;
}

QImage DecodeBmp24(QByteArrayView bytes, QSize box)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<size_t>(bytes.size());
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
    RowSink sink(width, rows, box);
    if (!sink.ok())
        return {};
    for (int y = 0; y < rows; ++y) {
        // Rows are stored bottom up unless the height is negative.
        const unsigned char* src = data + offset + stride * static_cast<size_t>(height < 0 ? y : rows - 1 - y);
        unsigned char* dst = sink.Row(y);
        for (int x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0xff;
        }
        sink.Done(y);
    }
    return sink.Take();
}

QImage DecodePng(QByteArrayView data)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), static_cast<size_t>(data.size())))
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
