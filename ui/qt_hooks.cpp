#include "ui/qt_hooks.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <array>
#include <utility>

#include "platform/ui_hooks.h"
#include "ui/startup_preload.h"

namespace zemui {

namespace {

int ShowQtMessageBox(const std::string& text, const std::string& title, int style)
{
    StartupPreload::Wait();
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(title));
    box.setTextFormat(Qt::PlainText); // INI texts, file names and reasons, never markup
    box.setText(QString::fromStdString(text));
    if (style == platform::MbQuestion) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setIcon(style == platform::MbStop ? QMessageBox::Critical : QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    // A busy pointer must not hide that the box waits for an answer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    if (style == platform::MbQuestion)
        return answer == QMessageBox::Yes ? platform::IdYes : platform::IdNo;
    return platform::IdOk;
}

// The translator in use and the language it was loaded for.
QTranslator* g_qtTranslator = nullptr;
QString g_qtLanguage;

} // namespace

void UseQtTranslations(const std::string& guiLanguage)
{
    static const std::array<std::pair<const char*, const char*>, 4> kCodes = {{
        {"English", "en"}, {"German", "de"}, {"Czech", "cs"}, {"French", "fr"}}};
    QString code;
    for (const auto& [name, c] : kCodes)
        if (QString::fromStdString(guiLanguage).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            code = QLatin1String(c);
    if (code == g_qtLanguage && (g_qtTranslator || code.isEmpty() || code == QLatin1String("en")))
        return;
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator);
        delete g_qtTranslator;
        g_qtTranslator = nullptr;
    }
    g_qtLanguage = code;
    if (code.isEmpty() || code == QLatin1String("en"))
        return; // Qt speaks English without a translation
    auto* translator = new QTranslator;
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    g_qtTranslator = translator;
}

void InstallQtHooks()
{
    platform::SetMessageBoxHandler(ShowQtMessageBox);
    platform::SetBusyHandler([](bool busy) {
        if (busy) {
            if (!QApplication::overrideCursor())
                QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    });
    platform::SetPumpHandler([] { QApplication::processEvents(); });
}

} // namespace zemui
