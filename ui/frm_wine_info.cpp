// The game's Wine set-up as the main window shows it: where the registry
// value goes and how the game starts. Nothing is opened or started for it.
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include "content/registry.h"
#include "core/globals.h"
#include "launch/wine_summary.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/wine_discovery.h"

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

void frmZEM_Setup_Main::BeginWineDiscovery()
{
    using zemui::WineDiscovery;
    // The one the start-up began beside the window system's start, else one of our own.
    wineDiscovery_ = zemui::TakeStartupDiscovery();
    if (!wineDiscovery_)
        wineDiscovery_ = WineDiscovery::Start(modZEM_Setup_Main::AppDir, modZEM_Setup_Main::IniPath);
    if (wineDiscovery_->WaitFor(WineDiscovery::StartupBudget())) {
        PollWineDiscovery();
        return;
    }
    // The window shows now; the box whose value lives in the set-up waits.
    HoldSwearingBox();
    if (!wineTimer_) {
        wineTimer_ = new QTimer(this);
        wineTimer_->setInterval(50);
        connect(wineTimer_, &QTimer::timeout, this, &frmZEM_Setup_Main::PollWineDiscovery);
    }
    wineTimer_->start();
}

void frmZEM_Setup_Main::PollWineDiscovery()
{
    if (!wineDiscovery_)
        return;
    if (wineDiscovery_->Done()) {
        zemui::WineDiscovery::Result found = wineDiscovery_->TakeResult();
        wineDiscovery_.reset();
        if (wineTimer_)
            wineTimer_->stop();
        wine_ = std::move(found.wine);
        swearingFound_ = found.swearingOff;
        ReleaseSwearingBox();
        ReadSwearingOff(*wine_);
        // Later reads look for a running wineserver again: the game may start meanwhile.
        wine_->server.reset();
        ShowWineState();
        return;
    }
    if (wineDiscovery_->Elapsed() < zemui::WineDiscovery::kGiveUp)
        return;
    // Given up: the thread is left to itself; the window names what it waits on.
    wineUnread_ = wineDiscovery_->Reading();
    if (wineUnread_.empty())
        wineUnread_ = "?";
    wineDiscovery_.reset();
    wineTimer_->stop();
    chkZEM_Addision[1]->setToolTip(QString::fromStdString(modShell::WineNotKnownText(wineUnread_)));
    ShowWineState();
}

void frmZEM_Setup_Main::ShowWineState()
{
    if (wine_) {
        ShowWineInfo(*wine_);
        return;
    }
    const modShell::WineSummary summary =
        wineUnread_.empty() ? modShell::DescribeWineReading() : modShell::DescribeWineUnread(wineUnread_);
    wineRegistry_ = QString::fromStdString(summary.registry);
    wineStart_ = QString::fromStdString(summary.start);
    winePrefix_ = QString::fromStdString(wineUnread_);
    FitWineInfo();
}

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
