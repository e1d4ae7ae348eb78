// The game's Wine set-up as the main window shows it: where the registry
// value goes and how the game starts. Nothing is opened or started for it.
#include <QFontMetrics>
#include <QLabel>

#include "content/registry.h"
#include "core/globals.h"
#include "launch/wine_summary.h"
#include "ui/frmZEM_Setup_Main.h"

namespace {

// The text on one line of the label: whole when it fits; else the folder
// in it shortened from the left (its end names the prefix), then the
// whole text from the right. The tool tip keeps the whole text.
void SetFittedText(QLabel* label, const QString& text, const QString& folder)
{
    const QFontMetrics fm(label->font());
    const int room = label->contentsRect().width();
    QString shown = text;
    if (fm.horizontalAdvance(shown) > room && !folder.isEmpty() && text.contains(folder)) {
        QString rest = text;
        rest.replace(folder, QString());
        const int left = room - fm.horizontalAdvance(rest);
        if (left > fm.horizontalAdvance(QStringLiteral("\u2026/pfx")))
            shown = QString(text).replace(folder, fm.elidedText(folder, Qt::ElideLeft, left));
    }
    if (fm.horizontalAdvance(shown) > room)
        shown = fm.elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace

void frmZEM_Setup_Main::ShowWineInfo(const wine::GameWine& g)
{
    const modShell::StartRequest start = modShell::PlanDescribedStart(modZEM_Setup_Main::AppDir, g);
    const modShell::WineSummary summary = modShell::DescribeWine(g, start);
    wineRegistry_ = QString::fromStdString(summary.registry);
    wineStart_ = QString::fromStdString(summary.start);
    winePrefix_ = QString::fromStdString(g.prefix.folder);
    FitWineInfo();
}

void frmZEM_Setup_Main::FitWineInfo()
{
    SetFittedText(lblZEM_WineRegistry, wineRegistry_, winePrefix_);
    SetFittedText(lblZEM_WineStart, wineStart_, QString());
}
