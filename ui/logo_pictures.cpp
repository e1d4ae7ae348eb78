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
