// "Add to Steam" in the main window: offered only where Steam is installed,
// it puts the tool into the logged-in account's non-Steam games and says
// that Steam must be started again.
#include <QtTest/QtTest>

#include <QPushButton>

#include <string>

#include "layout_faults.h"
#include "support/fake_steam.h"
#include "support/steam_layout.h"
#include "support/steam_process_lock.h"
#include "support/steam_shortcuts.h"
#include "ui/layout_fit.h"
#include "ui/mnemonics.h"
#include "ui/pad_navigation.h"
#include "ui_session.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/steam_shortcut.h"

using zemtest::TwoSteamAccounts;
using zemtest::UiSession;

namespace {

wine::Environment HomeEnvironment(const std::string& home)
{
    wine::Environment env;
    env.home = home;
    return env;
}

} // namespace

class AddSteamTest : public QObject {
    Q_OBJECT
    zemtest::SteamProcessLock steamProcesses_; // for the whole run: it adds and starts a stand-in steam

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { wine::SetEnvironmentForTests(std::nullopt); }

    void addsTheToolToTheLoggedInAccount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "German";
        QTest::newRow("Czech") << "Czech";
        QTest::newRow("French") << "French";
    }
    void addsTheToolToTheLoggedInAccount()
    {
        QFETCH(QString, language);
        if (!wine::RunningSteamProcesses().empty())
            QSKIP("Steam runs on this machine: the add is refused");
        TwoSteamAccounts steam;
        UiSession s(language.toStdString()); // (sets an empty environment)
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home()));
        s.inst.write("zem-setup", "");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QPushButton* add = w.btnZEM_AddSteam;
        QVERIFY(add->isVisible());
        QVERIFY(add->isEnabled());
        QCOMPARE(zemui::StripMnemonic(add->text()), zemui::StripMnemonic(s.text(language.toUtf8(), "AddSteam.Caption")));
        // Its own mnemonic where the caption has a letter no other control
        // on show uses (every letter of the English one is taken).
        const QChar key = zemui::MnemonicOf(add->text());
        QCOMPARE(key.isNull(), language == "English");
        for (const QWidget* other : w.findChildren<QWidget*>())
            if (other != add && other->isVisible() && other->isEnabled() && !key.isNull())
                QVERIFY2(zemui::MnemonicOf(zemui::CaptionOf(other)) != key, qPrintable(other->objectName()));
        // Tab reaches it between the last option and the commands.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.chkZEM_Random->setFocus();
        QTest::keyClick(w.chkZEM_Random, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), add);
        QTest::keyClick(add, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.btnZEM_About);
        // The pad reaches it down from the audio defaults above it, and back.
        QCOMPARE(zemui::PadNavigator::Neighbour(w.btnZEM_SoundDefaults, zemui::PadButton::Down), add);
        QCOMPARE(zemui::PadNavigator::Neighbour(add, zemui::PadButton::Up), w.btnZEM_SoundDefaults);
        const QString faults = zemtest::LayoutFaults(&w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        QTest::mouseClick(add, Qt::LeftButton);

        // Ours is added to the logged-in account's list, after the game it had.
        const std::string after = zemtest::ReadAll(steam.file(TwoSteamAccounts::loggedIn()));
        const wine::ShortcutSpec spec = wine::ToolShortcutSpec(modZEM_Setup_Main::AppDir, wine::Environment::FromProcess());
        QVERIFY(wine::HasShortcut(after, spec));
        const std::string kept = TwoSteamAccounts::original(TwoSteamAccounts::loggedIn());
        QCOMPARE(after.substr(0, kept.size() - 2), kept.substr(0, kept.size() - 2));
        const std::string other = TwoSteamAccounts::other();
        QCOMPARE(zemtest::ReadAll(steam.file(other)), TwoSteamAccounts::original(other));

        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        const std::string& text = s.boxes.boxes()[0].text;
        QVERIFY2(text.rfind(s.text(language.toUtf8(), "AddSteam.Added.Message").toStdString(), 0) == 0, text.c_str());
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbInfo));
        // No icon in this home: Steam shows its own, and the box says why.
        QVERIFY(text.find(s.text(language.toUtf8(), "AddSteam.NoIcon.Message").toStdString()) != std::string::npos);

        // Already there: greyed, the tool tip says so.
        QVERIFY(!add->isEnabled());
        QVERIFY2(add->toolTip().contains(QString::fromStdString(TwoSteamAccounts::loggedIn())),
                 qPrintable(add->toolTip()));
    }

    void aFreshStartSeesTheEntryAlreadyThere()
    {
        TwoSteamAccounts steam;
        UiSession s;
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home()));
        const wine::ShortcutSpec spec = wine::ToolShortcutSpec(modZEM_Setup_Main::AppDir, wine::Environment::FromProcess());
        const std::string mine = TwoSteamAccounts::loggedIn();
        zemtest::WriteAll(steam.file(mine), wine::AddShortcut(TwoSteamAccounts::original(mine), spec).bytes);
        QVERIFY(s.load());
        QVERIFY(!s.window->btnZEM_AddSteam->isHidden());
        QVERIFY(!s.window->btnZEM_AddSteam->isEnabled());
        QVERIFY(!s.window->btnZEM_AddSteam->toolTip().isEmpty());
    }

    void withoutTheWindowProgramNothingIsWritten()
    {
        TwoSteamAccounts steam;
        UiSession s;
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home()));
        QVERIFY(s.load());
        s.window->btnZEM_AddSteam->click();
        const std::string mine = TwoSteamAccounts::loggedIn();
        QCOMPARE(zemtest::ReadAll(steam.file(mine)), TwoSteamAccounts::original(mine));
        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbStop));
        QVERIFY(s.window->btnZEM_AddSteam->isEnabled());
    }

    void refusedWhileSteamRuns()
    {
        TwoSteamAccounts steam;
        UiSession s("German");
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home()));
        s.inst.write("zem-setup", "");
        QVERIFY(s.load());
        {
            zemtest::FakeSteam running;
            QVERIFY(running.pid() > 0);
            // Its name is set a moment after the spawn returns.
            QTRY_VERIFY(!wine::RunningSteamProcesses().empty());
            s.window->btnZEM_AddSteam->click();
        }
        const std::string mine = TwoSteamAccounts::loggedIn();
        QCOMPARE(zemtest::ReadAll(steam.file(mine)), TwoSteamAccounts::original(mine));
        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        QCOMPARE(QString::fromStdString(s.boxes.boxes()[0].text), s.text("German", "AddSteam.Running.Message"));
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbStop));
        QVERIFY(s.window->btnZEM_AddSteam->isEnabled()); // to try again once Steam is closed
    }

    // The texts the command fills in hold their place for it in every language.
    void textsHoldTheirPlaceholders()
    {
        UiSession s;
        for (const char* lang : {"English", "German", "Czech", "French"})
            for (const char* key : {"AddSteam.Added.Tooltip", "AddSteam.NoProgram.Message"})
                QVERIFY2(s.text(lang, key).contains("%1"), qPrintable(QString("[%1] %2").arg(lang, key)));
    }

    void hiddenWithoutSteam()
    {
        zemtest::SteamLayout empty;
        UiSession s;
        wine::SetEnvironmentForTests(HomeEnvironment(empty.home()));
        QVERIFY(s.load());
        s.window->show();
        QVERIFY(!s.window->btnZEM_AddSteam->isVisible());
        QVERIFY(!s.window->btnZEM_AddSteam->isEnabled());
    }
};

QTEST_MAIN(AddSteamTest)
#include "add_steam_test.moc"
