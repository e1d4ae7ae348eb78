// The main window says, in the interface language and without anything
// being opened, where the registry value goes and how the game starts.
#include <QtTest/QtTest>

#include <filesystem>

#include "content/registry.h"
#include "layout_faults.h"
#include "support/fake_prefix.h"
#include "ui_session.h"
#include "wine/start.h"

using zemtest::UiSession;
namespace fs = std::filesystem;

class WineInfoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { modRegistry::SetInstallationWineForTests(std::nullopt); }

    void launchersGameInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("registry");
        QTest::addColumn<QString>("start");
        QTest::newRow("English") << "English" << "Registry: Steam \u00B7 Proton 9.0 \u00B7 prefix @"
                                 << "Start: through Steam";
        QTest::newRow("German") << "German" << "Registry: Steam \u00B7 Proton 9.0 \u00B7 Pr\u00E4fix @"
                                << "Start: \u00FCber Steam";
    }

    void launchersGameInEveryLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, registry);
        QFETCH(QString, start);
        UiSession s(language.toStdString());
        // A Steam game in Proton's prefix, its Flatpak on the PATH.
        const std::string root = fs::canonical(s.inst.dir()).string();
        const std::string prefix = root + "/pfx";
        zemtest::MakeFakePrefix(prefix);
        std::string exe(0x100, '\0');
        exe.replace(0, 2, "MZ");
        s.inst.write("quel.exe", exe);
        s.inst.write("bin/flatpak", "#!/bin/sh\n");
        fs::permissions(root + "/bin/flatpak", fs::perms::owner_all);
        wine::Environment env;
        env.path = root + "/bin";
        wine::SetEnvironmentForTests(env);
        wine::GameWine g;
        g.prefix = {prefix, wine::Source::Launcher, {}};
        g.gameProgram = root + "/quel.exe";
        g.wineProgram = root + "/proton/files/bin/wine";
        wine::LauncherGame l;
        l.launcher = wine::Launcher::Steam;
        l.id = "2231450";
        l.prefix = prefix;
        l.wineProgram = g.wineProgram;
        l.wineName = "Proton 9.0";
        l.flatpakApp = wine::kSteamRow.flatpakApp;
        g.launcher = l;
        // Counts the discoveries: one per window.
        int discoveries = 0;
        modRegistry::SetDiscoveryForTests([&discoveries, g](const std::string&, const std::string&) {
            ++discoveries;
            return g;
        });

        QVERIFY(s.load());
        s.window->show();
        const QString fullRegistry = QString(registry).replace("@", QString::fromStdString(prefix));
        // Shown whole, or shortened in the folder with the whole text as tip.
        const QLabel* lbl = s.window->lblZEM_WineRegistry;
        if (lbl->text() != fullRegistry) {
            QCOMPARE(lbl->toolTip(), fullRegistry);
            QVERIFY2(lbl->text().startsWith(registry.left(registry.indexOf("@"))), qPrintable(lbl->text()));
            QVERIFY2(lbl->text().endsWith("/pfx"), qPrintable(lbl->text()));
        }
        QCOMPARE(s.window->lblZEM_WineStart->text(), start);
        const QString faults = zemtest::LayoutFaults(s.window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        // The next captions (another interface language) show the same
        // set-up again, without looking for it a second time.
        s.window->ApplyCaptions();
        QCOMPARE(s.window->lblZEM_WineStart->text(), start);
        QCOMPARE(discoveries, 1);
    }
};

QTEST_MAIN(WineInfoTest)
#include "wine_info_test.moc"
