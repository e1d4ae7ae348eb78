#include "ui/qt_hooks.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ui_hooks.h"

namespace zemui {

namespace {

int ShowQtMessageBox(const std::string& text, const std::string& title, int style)
{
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

} // namespace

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
