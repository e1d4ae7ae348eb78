#include "ui/frmZEM_About.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <array>

#include "core/globals.h"
#include "core/ini_access.h"
#include "core/version.h"
#include "ui/layout_fit.h"

namespace {

QString Text(const char* key)
{
    return QString::fromStdString(modZEM_Setup_Main::Text(key));
}

// Our credits line, the same in every language.
QString CreditsLine()
{
    QFile file(QStringLiteral(":/credits.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

QString SetupVersionText()
{
    return QStringLiteral("ZEM Setup Version ") + QStringLiteral(" ") + QString::fromStdString(zem::VersionText());
}

QLabel* CentredLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText); // the game's revision text is shown as stored
    return label;
}

} // namespace

frmZEM_About::frmZEM_About(double scale) : QWidget(nullptr), scale_(scale)
{
    zemui::UseWindowStyle();
    setObjectName("frmZEM_About");
    // A small tool window: title only, no close box, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Tool windows do not keep the application running by default; this one
    // does, so that the tool ends with its OK when the main window has gone.
    setAttribute(Qt::WA_QuitOnClose, true);

    btnZEM_OK = new QPushButton(this); // first in the tab order: it has the focus
    btnZEM_OK->setObjectName("btnZEM_OK");
    btnZEM_OK->setAutoDefault(true);
    btnZEM_OK->setDefault(true);
    lblZEM_Setup = CentredLabel(this, "lblZEM_Setup");
    lblZEM_About = CentredLabel(this, "lblZEM_About");
    lblZEM_About->setText(CreditsLine());
    lblZEM_Version = CentredLabel(this, "lblZEM_Version");

    scale_ = std::max(scale_, zemui::FontScale(font()));
    LayoutControls();
    for (int step = 0; step < 200 && !TextsFitAllLanguages(); ++step) {
        scale_ *= 1.01;
        LayoutControls();
    }
    connect(btnZEM_OK, &QPushButton::clicked, this, [this] { btnZEM_OK_Click(); });
}

int frmZEM_About::Px(int twips) const
{
    return zemui::TwipsToPixels(twips, scale_);
}

void frmZEM_About::Place(QWidget* w, int left, int top, int width, int height) const
{
    zemui::PlaceTwips(w, scale_, left, top, width, height);
}

void frmZEM_About::LayoutControls()
{
    setFixedSize(Px(2580), Px(1935));
    Place(lblZEM_Setup, 180, 180, 2220, 240);
    Place(lblZEM_About, 180, 495, 2220, 240);
    Place(lblZEM_Version, 180, 945, 2220, 240);
    Place(btnZEM_OK, 495, 1395, 1590, 375);
}

bool frmZEM_About::CurrentTextsFit() const
{
    for (const QWidget* w : std::initializer_list<const QWidget*>{lblZEM_Setup, lblZEM_About, lblZEM_Version, btnZEM_OK}) {
        const QSize needed = zemui::NeededSize(w);
        if (needed.width() > w->width() || needed.height() > w->height())
            return false;
    }
    return true;
}

// The fixed texts and the OK caption of every language must fit; the game's
// revision is whatever the installation holds and is measured when shown.
bool frmZEM_About::TextsFitAllLanguages()
{
    auto fits = [](const QWidget* w) {
        const QSize needed = zemui::NeededSize(w);
        return needed.width() <= w->width() && needed.height() <= w->height();
    };
    const QString saved = btnZEM_OK->text();
    bool ok = true;
    for (const char* section : {"English", "German", "Czech", "French"}) {
        btnZEM_OK->setText(QString::fromStdString(
            modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, section, "AboutOK.Caption")));
        ok = ok && fits(btnZEM_OK);
    }
    btnZEM_OK->setText(saved);
    const QString savedSetup = lblZEM_Setup->text();
    lblZEM_Setup->setText(SetupVersionText());
    ok = ok && fits(lblZEM_Setup) && fits(lblZEM_About);
    lblZEM_Setup->setText(savedSetup);
    return ok;
}

void frmZEM_About::Form_Load()
{
    FillAboutTexts();
}

void frmZEM_About::FillAboutTexts()
{
    setWindowTitle(Text("Form.Caption"));
    btnZEM_OK->setText(Text("AboutOK.Caption"));
    lblZEM_Setup->setText(SetupVersionText());
    lblZEM_Version->setText(QStringLiteral("Quellmark Version ") + ReadGameRevision());

    // A long revision text widens the box rather than being cut, up to most
    // of the screen's width.
    const QScreen* s = screen();
    const int limit = s ? zemui::ClientRoomOnScreen(s->availableGeometry(), zemui::WindowFrameMargins(this)).width() * 9 / 10
                        : 4096;
    while (!CurrentTextsFit() && Px(2580 * 101 / 100) <= limit) {
        scale_ *= 1.01;
        LayoutControls();
    }
}

QString frmZEM_About::ReadGameRevision()
{
    return QString::fromStdString(
        modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::VersionFilePath, "Version", "Revision"));
}

void frmZEM_About::btnZEM_OK_Click()
{
    close();
}

void frmZEM_About::showEvent(QShowEvent* event)
{
    if (!centred_) {
        centred_ = true;
        // Frame and title bar included, inside the screen's free area.
        if (const QScreen* s = screen())
            move(zemui::CentredFramePosition(s->availableGeometry(), size(),
                                             windowHandle() ? windowHandle()->frameMargins() : QMargins()));
        btnZEM_OK->setFocus();
    }
    QWidget::showEvent(event);
}

void frmZEM_About::keyPressEvent(QKeyEvent* event)
{
    // Without a close box, Escape is the keyboard's way out besides OK.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter that no control used presses OK, the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnZEM_OK->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
