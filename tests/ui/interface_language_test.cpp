// Qt's own texts in the interface language, and the tool's own settings in
// an installation it may not write.
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ui_session.h"

namespace {

// The installation folder without write permission for the tool. Root
// ignores permissions, so a root run acts as "nobody" meanwhile.
class ReadOnlyInstallation {
public:
    explicit ReadOnlyInstallation(const std::string& dir) : dir_(dir)
    {
        ::chmod(dir_.c_str(), 0555);
        if (::geteuid() == 0)
            dropped_ = ::seteuid(65534) == 0;
    }
    ~ReadOnlyInstallation()
    {
        if (dropped_ && ::seteuid(0) != 0)
            qFatal("could not return to root");
        ::chmod(dir_.c_str(), 0700);
    }
    ReadOnlyInstallation(const ReadOnlyInstallation&) = delete;
    ReadOnlyInstallation& operator=(const ReadOnlyInstallation&) = delete;

private:
    std::string dir_;
    bool dropped_ = false;
};

// The texts of a question box's standard buttons as Qt shows them.
QStringList QuestionButtons()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text()};
}

} // namespace

class InterfaceLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void standardButtonsFollowTheInterfaceLanguage()
    {
        zemtest::UiSession s("German");
        QVERIFY(s.load());
        QCOMPARE(QuestionButtons(), (QStringList{"&Ja", "&Nein"}));
        s.window->optGUILanguage[0]->click();
        QCOMPARE(QuestionButtons(), (QStringList{"&Yes", "&No"}));
        s.window->optGUILanguage[1]->click();
        QCOMPARE(QuestionButtons(), (QStringList{"&Ja", "&Nein"}));
        s.window->optGUILanguage[0]->click();
    }

    void failedWriteOfOwnSettingIsShown_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("interface language") << "language";
        QTest::newRow("logo rotation") << "rotation";
    }

    void failedWriteOfOwnSettingIsShown()
    {
        QFETCH(QString, action);
        zemtest::UiSession s("English");
        modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "System", "Random.Clock", "1");
        const std::string ini = s.inst.read("ZEM Setup.ini");
        const ReadOnlyInstallation readOnly(s.inst.dir());

        // The load stores the rotation state again; that failure is silent.
        QVERIFY(s.load());
        QVERIFY(s.boxes.boxes().empty());
        auto* w = s.window.get();
        const QString englishOk = s.text("English", "OK.Caption");

        if (action == "language")
            w->optGUILanguage[1]->click();
        else
            w->chkZEM_Random->click();

        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        const auto& box = s.boxes.boxes()[0];
        QCOMPARE(box.style, 16);
        QVERIFY2(box.text.rfind(s.text("English", "IniWriteFailed.Message").toStdString(), 0) == 0, box.text.c_str());
        QVERIFY2(box.text.find("ZEM Setup.ini") != std::string::npos, box.text.c_str());
        QVERIFY2(box.text.find(s.text("English", "AccessDenied.Message").toStdString()) != std::string::npos,
                 box.text.c_str());
        QCOMPARE(s.inst.read("ZEM Setup.ini"), ini);

        // The captions and the option that names their language agree.
        QCOMPARE(w->btnZEM_OK->text(), englishOk);
        QVERIFY(w->optGUILanguage[0]->isChecked());
        QVERIFY(!w->optGUILanguage[1]->isChecked());
        QVERIFY(w->optGUIHiddenLanguage[0]->isChecked());
        QCOMPARE(modZEM_Setup_Main::GuiLanguage, std::string("English"));
        if (action == "rotation")
            QVERIFY(!w->chkZEM_Random->isChecked()); // the rotation follows the box for this session
    }
};

QTEST_MAIN(InterfaceLanguageTest)
#include "interface_language_test.moc"
