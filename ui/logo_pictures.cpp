#include "ui/logo_pictures.h"

#include <QResource>
#include <QString>

#include <atomic>

#include "ui/picture_codecs.h"

namespace zemui {

namespace {

std::atomic<int> decoded{0}; // pictures are decoded off the window's thread too

} // namespace

QImage DecodeLogoPicture(int n, QSize box)
{
    if (n < 0 || n >= kLogoPictureCount)
        return {};
    const QString base = QStringLiteral(":/logo/logo%1").arg(n, 2, 10, QLatin1Char('0'));
    if (const QResource jpeg(base + QStringLiteral(".jpg")); jpeg.isValid()) {
        ++decoded;
        const QByteArray bytes = jpeg.uncompressedData();
        return DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()), box);
    }
    if (const QResource bmp(base + QStringLiteral(".bmp")); bmp.isValid()) {
        ++decoded;
        const QByteArray bytes = bmp.uncompressedData();
        return DecodeBmp24(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                           box);
    }
    return {};
}

int LogoPicturesDecoded()
{
    return decoded;
}

} // namespace zemui
