// The window with a gamepad: the pads are read beside the window, and what
// they do turns into the focus moves and keys of the keyboard.
#include <QPushButton>
#include <QTimer>

#include "ui/frmZEM_Setup_Main.h"
#include "ui/gamepad.h"
#include "ui/pad_navigation.h"

void frmZEM_Setup_Main::StartGamepad(const QString& replayFile)
{
    if (gamepad)
        return;
    padNavigator = new zemui::PadNavigator(this);
    gamepad = new zemui::GamepadReader(replayFile, this);
    connect(gamepad, &zemui::GamepadReader::buttonChanged, padNavigator, &zemui::PadNavigator::OnButton);
    connect(padNavigator, &zemui::PadNavigator::padInUseChanged, this, [this](bool on) { ShowPadGlyphs(on); });
    gamepad->Start();
}

void frmZEM_Setup_Main::StartGamepadOnceDrawn(const QString& replayFile)
{
    gamepadWanted_ = true;
    gamepadReplay_ = replayFile;
    auto start = [this] {
        if (gamepadWanted_)
            StartGamepad(gamepadReplay_);
    };
    // Already drawn: from the event loop. Otherwise the first exposure
    // queues it (eventFilter); a window that is never exposed (started
    // minimised) still reads pads after a while.
    if (exposed_)
        QTimer::singleShot(0, this, start);
    QTimer::singleShot(kGamepadLatest, this, start);
}

void frmZEM_Setup_Main::ShowPadGlyphs(bool shown)
{
    // Start is OK; B is Cancel. The captions and mnemonics stay as they are.
    const int size = btnZEM_OK->fontMetrics().height();
    for (auto [button, glyph] : {std::pair{btnZEM_OK, zemui::PadButton::Start}, std::pair{btnZEM_Cancel, zemui::PadButton::B}}) {
        button->setIconSize(QSize(size, size));
        button->setIcon(shown ? zemui::PadGlyph(glyph) : QIcon());
    }
}
