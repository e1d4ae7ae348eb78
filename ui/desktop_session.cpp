#include "ui/desktop_session.h"

#include <QCryptographicHash>

#include <cstdlib>
#include <string_view>

namespace zemui {

QString DesktopEntryName(const std::string& appDir)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(appDir), QCryptographicHash::Md5);
    return QStringLiteral("zem-setup-") + QString::fromLatin1(hash.toHex().left(8));
}

std::string MissingDesktopSession()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("QT_QPA_PLATFORM")) {
        const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
        if (platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0)
            return {};
    }
    if (set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return {};
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

std::string NoDesktopSessionText(const std::string& why)
{
    return "zem-setup: the ZEM Setup window needs a desktop session (X11 or Wayland), and there is none here (" +
           why +
           ").\n"
           "zem-setup-cli does the same work without a window: see zem-setup-cli --help.\n";
}

} // namespace zemui
