#include "ui/logo_pictures.h"

#include <QDir>
#include <QImageReader>
#include <QRegularExpression>

#include <future>
#include <optional>

namespace zemui {

namespace {

using Pictures = std::array<QImage, 11>;

// Decoded at their own size (the fastest decode); the logo stretches the
// one it shows. Runs on the decoding thread: touches no widget.
Pictures DecodeAll()
{
    Pictures pictures;
    static const QRegularExpression number(QStringLiteral("(\\d+)\\.[A-Za-z]+$"));
    const QDir dir(QStringLiteral(":/logo"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        const auto m = number.match(name);
        const int i = m.hasMatch() ? m.captured(1).toInt() : -1;
        if (i >= 0 && i < static_cast<int>(pictures.size()))
            pictures[static_cast<size_t>(i)] = QImageReader(dir.filePath(name)).read();
    }
    return pictures;
}

std::optional<std::future<Pictures>>& Pending()
{
    static std::optional<std::future<Pictures>> pending;
    return pending;
}

} // namespace

void StartDecodingLogoPictures()
{
    if (!Pending())
        Pending() = std::async(std::launch::async, DecodeAll);
}

std::array<QImage, 11> TakeLogoPictures()
{
    if (!Pending())
        return DecodeAll();
    Pictures pictures = Pending()->get();
    Pending().reset();
    return pictures;
}

} // namespace zemui
