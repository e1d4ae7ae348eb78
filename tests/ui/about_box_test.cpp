// The About box: its texts, one window at a time, texts read at opening, and
// that it keeps the tool alive after the main window has closed.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <clocale>

#include "core/version.h"
#include "layout_faults.h"
#include "ui/frmZEM_About.h"
#include "ui_session.h"

using zemtest::UiSession;

namespace {

QList<frmZEM_About*> AboutWindows()
{
    QList<frmZEM_About*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<frmZEM_About*>(w); a && a->isVisible())
            found << a;
    return found;
}

// Runs the deferred deletion of closed windows.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    void cleanup()
    {
        for (frmZEM_About* a : AboutWindows())
            delete a;
    }

    void showsVersionsAndCredits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("versionFile");
        QTest::addColumn<QString>("versionLine");
        QTest::newRow("English") << "English" << QByteArray("[Version]\r\nRevision=1.12 build 3407\r\n")
                                 << "Quellmark Version 1.12 build 3407";
        QTest::newRow("German, revision shown as stored")
            << "German" << QByteArray("[Version]\r\nRevision=\"  v2 (Patch)  \"\r\n") << "Quellmark Version   v2 (Patch)  ";
        QTest::newRow("no version record") << "English" << QByteArray() << "Quellmark Version ";
    }
    void showsVersionsAndCredits()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, versionFile);
        QFETCH(QString, versionLine);
        UiSession s(language.toStdString());
        if (versionFile.isEmpty())
            s.inst.remove("queldata/version.quel");
        else
            s.inst.write("queldata/version.quel", versionFile.toStdString());
        QVERIFY(s.load());
        QTest::mouseClick(s.window->btnZEM_About, Qt::LeftButton);
        frmZEM_About* about = s.window->aboutBox;
        QVERIFY(about && about->isVisible());

        const QByteArray section = language.toUtf8();
        QCOMPARE(about->windowTitle(), s.text(section.constData(), "Form.Caption"));
        QCOMPARE(about->btnZEM_OK->text(), s.text(section.constData(), "AboutOK.Caption"));
        QCOMPARE(about->lblZEM_Setup->text(), "ZEM Setup Version  " + QString::fromStdString(zem::VersionText()));
        QVERIFY(QRegularExpression("^ZEM Setup Version  \\d+\\.\\d+\\.\\d+$").match(about->lblZEM_Setup->text()).hasMatch());
        QCOMPARE(about->lblZEM_Version->text(), versionLine);

        QFile credits(":/credits.txt");
        QVERIFY(credits.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(credits.readLine()).trimmed();
        QVERIFY(!line.isEmpty());
        QCOMPARE(about->lblZEM_About->text(), line);

        // A small modeless tool window without close box; OK has the focus.
        QVERIFY(!about->isModal() && about->parent() == nullptr);
        QVERIFY(about->windowFlags() & Qt::Tool);
        QVERIFY(!(about->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
        QCOMPARE(about->minimumSize(), about->maximumSize());
        QVERIFY(s.window->isEnabled());
        QCOMPARE(about->focusWidget(), about->btnZEM_OK);
        const QString faults = zemtest::LayoutFaults(about);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    void oneWindowWithTheTextsOfItsOpening()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        QTest::mouseClick(w.btnZEM_About, Qt::LeftButton);
        frmZEM_About* first = w.aboutBox;
        QTest::mouseClick(w.btnZEM_About, Qt::LeftButton);
        QCOMPARE(AboutWindows().size(), 1);
        QCOMPARE(w.aboutBox.data(), first);

        // Switching the language leaves the open box as it is...
        QTest::mouseClick(w.optGUILanguage[1], Qt::LeftButton, {}, QPoint(6, w.optGUILanguage[1]->height() / 2));
        QCOMPARE(w.btnZEM_Cancel->text(), s.text("German", "Cancel.Caption"));
        QTest::mouseClick(w.btnZEM_About, Qt::LeftButton);
        QCOMPARE(first->btnZEM_OK->text(), s.text("English", "AboutOK.Caption"));

        // ...until OK has closed it and it is opened again.
        QTest::mouseClick(first->btnZEM_OK, Qt::LeftButton);
        FlushDeletes();
        QVERIFY(w.aboutBox.isNull());
        QCOMPARE(AboutWindows().size(), 0);
        QTest::mouseClick(w.btnZEM_About, Qt::LeftButton);
        QVERIFY(w.aboutBox);
        QCOMPARE(w.aboutBox->btnZEM_OK->text(), s.text("German", "AboutOK.Caption"));
        QCOMPARE(AboutWindows().size(), 1);
    }

    void keyboardClosesIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keyboardClosesIt()
    {
        QFETCH(int, key);
        UiSession s;
        QVERIFY(s.load());
        QTest::mouseClick(s.window->btnZEM_About, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(s.window->aboutBox));
        QTest::keyClick(s.window->aboutBox->focusWidget(), static_cast<Qt::Key>(key));
        FlushDeletes();
        QVERIFY(s.window->aboutBox.isNull());
    }

    // The tool ends with its last window: an open About box outlives the
    // main window, and its OK then ends the tool.
    void keepsTheToolRunningAfterTheMainWindow()
    {
        UiSession s;
        QVERIFY(s.load());
        s.window->show();
        QTest::mouseClick(s.window->btnZEM_About, Qt::LeftButton);
        QPointer<frmZEM_About> about = s.window->aboutBox;

        bool stillRunningAfterMainClosed = false;
        QTimer::singleShot(0, [&] { s.window->close(); });
        QTimer::singleShot(100, [&] {
            stillRunningAfterMainClosed = true;
            about->btnZEM_OK->click();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        watchdog.start(5000);
        const int rc = QCoreApplication::exec();
        QVERIFY(stillRunningAfterMainClosed);
        QCOMPARE(rc, 0); // ended by the last window's close, not by the watchdog
    }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
