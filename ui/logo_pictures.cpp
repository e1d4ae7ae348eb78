#include "ui/logo_pictures.h"

#include <QDir>
#include <QImageReader>
#include <QRegularExpression>

#include <array>

namespace zemui {

namespace {

int decoded = 0;

// The resource path of each picture, found once by the number in its name.
const std::array<QString, kLogoPictureCount>& PicturePaths()
{
    static const std::array<QString, kLogoPictureCount> paths = [] {
        std::array<QString, kLogoPictureCount> found;
        static const QRegularExpression number(QStringLiteral("(\\d+)\\.[A-Za-z]+$"));
        const QDir dir(QStringLiteral(":/logo"));
        for (const QString& name : dir.entryList(QDir::Files)) {
            const auto m = number.match(name);
            const int i = m.hasMatch() ? m.captured(1).toInt() : -1;
            if (i >= 0 && i < kLogoPictureCount)
                found[static_cast<size_t>(i)] = dir.filePath(name);
        }
        return found;
    }();
    return paths;
}

} // namespace

QImage DecodeLogoPicture(int n)
{
    if (n < 0 || n >= kLogoPictureCount)
        return {};
    const QString& path = PicturePaths()[static_cast<size_t>(n)];
    if (path.isEmpty())
        return {};
    ++decoded;
    // At its own size, the fastest decode; the logo stretches what it shows.
    return QImageReader(path).read();
}

int LogoPicturesDecoded()
{
    return decoded;
}

} // namespace zemui
