// Loads the main window of an installation on the real display and reports
// every control whose text is clipped or that overlaps another, in the
// window and in its About box. Used by window_e2e.sh.
//   zem_layout_probe INSTALL_DIR [SCREENSHOT.png]
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>

#include <cstdio>

#include "core/globals.h"
#include "core/ini_access.h"
#include "layout_faults.h"
#include "platform/registry.h"
#include "ui/frmZEM_About.h"
#include "ui/frmZEM_Setup_Main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zem_layout_probe INSTALL_DIR [SCREENSHOT.png]\n");
        return 2;
    }
    const std::string dir = argv[1];
    modZEM_Setup_Main::SetPathGlobals(dir);
    modZEM_Setup_Main::GuiLanguage =
        modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "GUI_Language", "Language");
    platform::SetRegistryFileForTests(dir + "/registry.reg");

    frmZEM_Setup_Main window;
    window.EndTool = [] {};
    if (!window.Form_Load())
        return 3;
    window.show();
    window.btnZEM_About_Click();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    QString faults = zemtest::LayoutFaults(&window);
    if (window.aboutBox)
        faults += zemtest::LayoutFaults(window.aboutBox);
    // Each window whole on its screen, frame and title bar included.
    // Under Wayland a window learns neither its place nor the panels': its
    // size is what can be checked there (by the caller, against the output).
    const bool placed = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    for (const QWidget* w : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(window.aboutBox.data())}) {
        if (!placed || !w || !w->screen())
            continue;
        const QRect frame = w->frameGeometry();
        const QRect screen = w->screen()->availableGeometry();
        if (!screen.contains(frame))
            faults += QStringLiteral("%1 frame %2,%3 %4x%5 leaves the screen %6x%7\n")
                          .arg(w->objectName()).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                          .arg(screen.width()).arg(screen.height());
    }
    // The four commands in full view, on the page or in the bar below it.
    for (const QWidget* b : {static_cast<const QWidget*>(window.btnZEM_OK), static_cast<const QWidget*>(window.btnZEM_Cancel),
                             static_cast<const QWidget*>(window.btnZEM_StartQuel),
                             static_cast<const QWidget*>(window.btnZEM_About)}) {
        if (!b->isVisible() || b->visibleRegion().boundingRect() != b->rect())
            faults += QStringLiteral("%1 is not in full view (%2 of %3x%4 visible)\n")
                          .arg(b->objectName())
                          .arg(QString::number(b->visibleRegion().boundingRect().width()) + "x" +
                               QString::number(b->visibleRegion().boundingRect().height()))
                          .arg(b->width())
                          .arg(b->height());
    }
    std::printf("commands=%s ", window.CommandsInBar() ? "bar" : "page");
    const qreal dpr = window.devicePixelRatioF();
    std::printf("device_frame=%dx%d ", qRound(window.frameGeometry().width() * dpr),
                qRound(window.frameGeometry().height() * dpr));
    std::printf("language=%s scale=%.3f size=%dx%d frame=%dx%d dpr=%.2f font=%s %.1fpt\n",
                modZEM_Setup_Main::GuiLanguage.c_str(), window.LayoutScale(), window.width(), window.height(),
                window.frameGeometry().width(), window.frameGeometry().height(), window.devicePixelRatioF(),
                qPrintable(window.font().family()), window.font().pointSizeF());
    if (argc > 2)
        window.grab().save(QString::fromLocal8Bit(argv[2]));
    if (!faults.isEmpty()) {
        std::printf("%s", qPrintable(faults));
        return 1;
    }
    return 0;
}
