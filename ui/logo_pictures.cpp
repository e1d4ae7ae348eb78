#include "ui/logo_pictures.h"

#include <QPainter>
#include <QResource>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "ui/picture_codecs.h"

namespace zemui {

namespace {

std::atomic<int> decoded{0}; // pictures are decoded off the window's thread too

QString ResourceBase(int n)
{
    return QStringLiteral(":/logo/logo%1").arg(n, 2, 10, QLatin1Char('0'));
}

uint32_t Be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Width and height from a JPEG's frame header, without decoding.
QSize JpegSize(QByteArrayView data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const qsizetype n = data.size();
    qsizetype i = 2;
    while (i + 9 < n) {
        if (p[i] != 0xFF) {
            ++i;
            continue;
        }
        const unsigned char marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return QSize(int(Be16(p + i + 7)), int(Be16(p + i + 5)));
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        i += 2 + qsizetype(Be16(p + i + 2));
    }
    return {};
}

// Average colour of one column of a picture.
QColor ColumnColour(const QImage& image, int x)
{
    uint64_t r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb c = image.pixel(x, y);
        r += qRed(c);
        g += qGreen(c);
        b += qBlue(c);
    }
    const uint64_t n = std::max(1, image.height());
    return QColor(int(r / n), int(g / n), int(b / n));
}

} // namespace

QSize LogoPictureSize(int n)
{
    if (n < 0 || n >= kLogoPictureCount)
        return {};
    if (const QResource jpeg(ResourceBase(n) + QStringLiteral(".jpg")); jpeg.isValid())
        return JpegSize(jpeg.uncompressedData());
    if (const QResource bmp(ResourceBase(n) + QStringLiteral(".bmp")); bmp.isValid()) {
        const QByteArray data = bmp.uncompressedData();
        if (data.size() < 26)
            return {};
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
        return QSize(int(Le32(p + 18)), std::abs(static_cast<int32_t>(Le32(p + 22))));
    }
    return {};
}

QImage LogoForBox(int n, QSize box)
{
    const QSize own = LogoPictureSize(n);
    if (own.isEmpty() || box.isEmpty())
        return DecodeLogoPicture(n);
    const int width = std::max(1, static_cast<int>(std::lround(double(own.width()) * box.height() / own.height())));
    const QSize fitted(width, box.height());
    QImage picture = DecodeLogoPicture(n, fitted);
    if (picture.isNull())
        return picture;
    if (picture.size() != fitted)
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(box, QImage::Format_RGB32);
    QPainter painter(&out);
    const int left = (box.width() - width) / 2; // negative: the sides are cut
    if (left > 0) {
        painter.fillRect(QRect(0, 0, left, box.height()), ColumnColour(picture, 0));
        painter.fillRect(QRect(left + width, 0, box.width() - left - width, box.height()),
                         ColumnColour(picture, width - 1));
    }
    painter.drawImage(QPoint(left, 0), picture);
    painter.end();
    return out;
}

QImage DecodeLogoPicture(int n, QSize box)
{
    if (n < 0 || n >= kLogoPictureCount)
        return {};
    const QString base = ResourceBase(n);
    if (const QResource jpeg(base + QStringLiteral(".jpg")); jpeg.isValid()) {
        ++decoded;
        return DecodeJpeg(jpeg.uncompressedData(), box);
    }
    if (const QResource bmp(base + QStringLiteral(".bmp")); bmp.isValid()) {
        ++decoded;
        return DecodeBmp24(bmp.uncompressedData(), box);
    }
    return {};
}

int LogoPicturesDecoded()
{
    return decoded;
}

} // namespace zemui
