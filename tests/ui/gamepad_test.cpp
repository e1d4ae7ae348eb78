// The window with a gamepad alone: a virtual SDL pad plays a replay through
// the path a real pad takes (libSDL2 must be loadable: no pad, no pass), and
// the pad's moves on the window and on message boxes.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <clocale>

#include "platform/ui_hooks.h"
#include "ui/frmZEM_About.h"
#include "ui/gamepad.h"
#include "ui/pad_navigation.h"
#include "ui/qt_hooks.h"
#include "ui_session.h"

using zemtest::UiSession;
using zemui::PadButton;

namespace {

// Shows the loaded window as the active one.
void ShowActive(frmZEM_Setup_Main& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Plays the lines on the window's gamepad reader and waits for their end.
bool Replay(frmZEM_Setup_Main& w, QTemporaryFile& file, const QByteArray& lines)
{
    if (!file.open())
        return false;
    file.write(lines);
    file.flush();
    w.StartGamepad(file.fileName());
    QSignalSpy done(w.gamepad, &zemui::GamepadReader::replayFinished);
    if (!done.wait(20000) || !done.front().front().toBool())
        return false;
    QTest::qWait(50); // the last changes are on their way to the window
    return true;
}

QString Focused()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing");
}

} // namespace

class GamepadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    void replayFilesAreReadOrRefusedByLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("error");
        QTest::newRow("every kind, comments and blank lines")
            << "# to the slider\npress dpdown\n\n  axis leftx -32768  # full left\nwait 250\npress rightshoulder\n"
            << 4 << "";
        QTest::newRow("unknown word") << "press a\npush b\n" << 0 << "line 2: unknown word \"push\" (press, axis, wait)";
        QTest::newRow("unknown button") << "press guide\n" << 0 << "line 1: \"press\" needs a button";
        QTest::newRow("axis out of range") << "axis lefty 32768\n" << 0 << "line 1: an axis value lies between";
        QTest::newRow("the right stick is no axis here") << "axis rightx 5\n" << 0 << "line 1: \"axis\" needs leftx";
        QTest::newRow("two events on a line") << "press a press b\n" << 0 << "line 1: more than one event";
        QTest::newRow("negative wait") << "wait -5\n" << 0 << "line 1: \"wait\" needs milliseconds";
    }
    void replayFilesAreReadOrRefusedByLine()
    {
        QFETCH(QString, text);
        QFETCH(int, steps);
        QFETCH(QString, error);
        std::string why = "not cleared";
        const auto parsed = zemui::ParseReplay(text.toStdString(), &why);
        QCOMPARE(static_cast<int>(parsed.size()), steps);
        QVERIFY2(QString::fromStdString(why).startsWith(error) && (error.isEmpty() == why.empty()), why.c_str());
        if (steps == 4) {
            QCOMPARE(parsed[1].kind, zemui::ReplayStep::Axis);
            QCOMPARE(parsed[1].value, -32768);
            QCOMPARE(parsed[2].value, 250);
        }
    }

    // From the first control down to the gamma slider, two steps up, Start:
    // the new gamma is saved, as OK saves it.
    void aReplayedPadRaisesGammaAndStartSavesIt()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        ShowActive(w);
        QCOMPARE(w.sldZEM_Gamma->value(), 13);
        QTemporaryFile file;
        QVERIFY(Replay(w, file, "press dpdown\npress dpdown\npress dpdown\n"
                                "press dpright\npress dpright\npress start\n"));
        QCOMPARE(Focused(), QStringLiteral("sldZEM_Gamma"));
        QCOMPARE(w.sldZEM_Gamma->value(), 15);
        QCOMPARE(w.txtZEM_Gamma->text(), QStringLiteral("1.5"));
        QVERIFY(!s.boxes.boxes().empty());
        QCOMPARE(s.boxes.boxes().back().text, modZEM_Setup_Main::Text("Success.Message"));
        const std::string cfg = s.inst.read("queldata/SAVE/GLOBAL/Settings.cfg");
        QVERIFY2(cfg.find("set u_gl_gamma \"1.5\"") != std::string::npos, cfg.c_str());
    }

    // The start-up asks for the pads before the window is on the screen: SDL
    // is loaded only once the window has been drawn, and the pad then works
    // as it does when asked later. A window never drawn still gets its pads.
    void padsAreReadOnceTheWindowIsDrawn()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("wait 300\npress dpdown\npress dpdown\npress dpdown\npress dpright\n");
        file.flush();
        w.StartGamepadOnceDrawn(file.fileName());
        QTest::qWait(200);
        QVERIFY(w.gamepad == nullptr);
        ShowActive(w);
        QTRY_VERIFY_WITH_TIMEOUT(w.gamepad != nullptr, 1000);
        QSignalSpy done(w.gamepad, &zemui::GamepadReader::replayFinished);
        QVERIFY(done.wait(20000));
        QVERIFY(done.front().front().toBool());
        QTest::qWait(50);
        QCOMPARE(Focused(), QStringLiteral("sldZEM_Gamma"));
        QTRY_COMPARE(w.sldZEM_Gamma->value(), 14);
    }
    void padsAreReadWhenTheWindowIsNeverDrawn()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.StartGamepadOnceDrawn();
        QTest::qWait(frmZEM_Setup_Main::kGamepadLatest / 2);
        QVERIFY(w.gamepad == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(w.gamepad != nullptr, frmZEM_Setup_Main::kGamepadLatest * 2);
        QVERIFY(!w.isVisible());
    }

    // The stick held to one side steps a slider on and on; let go, it stops.
    void aHeldStickRepeats()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        ShowActive(w);
        w.sldZEM_MasterVolume->setValue(0);
        w.sldZEM_MasterVolume->setFocus(Qt::TabFocusReason);
        QTemporaryFile file;
        QVERIFY(Replay(w, file, "axis leftx 30000\nwait 800\naxis leftx 0\n"));
        const int reached = w.sldZEM_MasterVolume->value();
        QVERIFY2(reached >= 3, qPrintable(QString::number(reached)));
        QCOMPARE(w.txtZEM_MasterVolume->text(), QString::number(reached / 10.0, 'f', 1));
        QTest::qWait(400);
        QCOMPARE(w.sldZEM_MasterVolume->value(), reached);
    }

    // A opens a list and chooses in it; B with a list open closes only the
    // list; B without one is Cancel.
    void bClosesAnOpenListOnly()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        ShowActive(w);
        w.cmbZEM_Resolution->setCurrentIndex(4);
        w.cmbZEM_Resolution->setFocus(Qt::TabFocusReason);
        QTemporaryFile file;
        QVERIFY(Replay(w, file, "press a\npress dpdown\npress b\n"));
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(w.cmbZEM_Resolution->currentIndex(), 4);
        QCOMPARE(s.endCalls, 0);
        QCOMPARE(Focused(), QStringLiteral("cmbZEM_Resolution"));

        w.padNavigator->OnButton(PadButton::A, true);
        QTRY_VERIFY(QApplication::activePopupWidget());
        w.padNavigator->OnButton(PadButton::Down, true);
        w.padNavigator->OnButton(PadButton::Down, false);
        w.padNavigator->OnButton(PadButton::A, true);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(w.cmbZEM_Resolution->currentIndex(), 5);
        QCOMPARE(s.endCalls, 0);

        w.padNavigator->OnButton(PadButton::B, true);
        QCOMPARE(s.endCalls, 1);
    }

    // Pad input shows the glyphs beside OK and Cancel and a wide ring around
    // the focus; a key press takes them away.
    void glyphsComeWithThePadAndGoWithAKeyPress()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        ShowActive(w);
        const QString okCaption = w.btnZEM_OK->text();
        QVERIFY(w.btnZEM_OK->icon().isNull() && w.btnZEM_Cancel->icon().isNull());
        QTemporaryFile file;
        QVERIFY(Replay(w, file, "press dpdown\n"));
        QVERIFY(w.padNavigator->PadInUse());
        QVERIFY(!w.btnZEM_OK->icon().isNull());
        QVERIFY(!w.btnZEM_Cancel->icon().isNull());
        QCOMPARE(w.btnZEM_OK->text(), okCaption); // the mnemonic stays
        auto* ring = w.findChild<QWidget*>(QStringLiteral("padFocusRing"));
        QVERIFY(ring && ring->isVisible());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && focus != w.cmbZEM_GLDriver);
        QVERIFY(ring->geometry().contains(focus->geometry()));

        QTest::keyClick(focus, Qt::Key_Shift);
        QVERIFY(!w.padNavigator->PadInUse());
        QVERIFY(w.btnZEM_OK->icon().isNull() && w.btnZEM_Cancel->icon().isNull());
        QVERIFY(!ring->isVisible());
    }

    // The About box: A presses its OK (it has the focus), B is its Escape,
    // Start its default button; each closes it and leaves the window open.
    void theAboutBoxAnswersThePad_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("A") << int(PadButton::A);
        QTest::newRow("B") << int(PadButton::B);
        QTest::newRow("Start") << int(PadButton::Start);
    }
    void theAboutBoxAnswersThePad()
    {
        QFETCH(int, button);
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        ShowActive(w);
        zemui::PadNavigator pad;
        w.btnZEM_About_Click();
        QVERIFY(w.aboutBox);
        QApplication::setActiveWindow(w.aboutBox.data());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.aboutBox.data()));
        pad.OnButton(static_cast<PadButton>(button), true);
        pad.OnButton(static_cast<PadButton>(button), false);
        QTRY_VERIFY(!w.aboutBox);
        QCOMPARE(s.endCalls, 0);
        QVERIFY(s.boxes.boxes().empty()); // not OK of the main window
    }

    // Message boxes by pad: A the default button, B the escape button,
    // Start the default button.
    void messageBoxesAnswerThePad_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("question, A: Yes") << int(platform::MbQuestion) << int(PadButton::A) << int(platform::IdYes);
        QTest::newRow("question, B: No") << int(platform::MbQuestion) << int(PadButton::B) << int(platform::IdNo);
        QTest::newRow("question, Start: Yes") << int(platform::MbQuestion) << int(PadButton::Start) << int(platform::IdYes);
        QTest::newRow("success, B: OK") << int(platform::MbInfo) << int(PadButton::B) << int(platform::IdOk);
        QTest::newRow("failure, A: OK") << int(platform::MbStop) << int(PadButton::A) << int(platform::IdOk);
    }
    void messageBoxesAnswerThePad()
    {
        QFETCH(int, style);
        QFETCH(int, button);
        QFETCH(int, answer);
        zemui::InstallQtHooks();
        zemui::PadNavigator pad;
        bool pressed = false;
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || pressed)
                return;
            QApplication::setActiveWindow(box);
            if (QApplication::activeWindow() != box)
                return;
            pressed = true;
            pad.OnButton(static_cast<PadButton>(button), true);
            pad.OnButton(static_cast<PadButton>(button), false);
        });
        press.start(20);
        QCOMPARE(platform::ShowMessageBox("text", "title", style), answer);
        QVERIFY(pressed);
    }
};

QTEST_MAIN(GamepadTest)
#include "gamepad_test.moc"
