// Texts from files (INI captions, the game's revision, message texts with
// file names) are shown as written: markup in them is never rendered.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "platform/ui_hooks.h"
#include "ui/frmZEM_About.h"
#include "ui/qt_hooks.h"
#include "ui/mnemonics.h"
#include "ui_session.h"

using zemtest::UiSession;

namespace {

// A label shows its text literally: plain format, and wide enough for every
// character of the markup (rendered, "<b>x</b>" would be one bold letter).
void VerifyLiteralLabel(const QLabel* label, const QString& text)
{
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    QVERIFY2(label->sizeHint().width() >= label->fontMetrics().size(Qt::TextShowMnemonic, text).width(),
             qPrintable(label->objectName()));
}

const char* const kKeys[] = {"Video.Caption", "TestMap.Caption", "Random.Caption", "Fullscreen.Caption",
                             "Additions.Caption", "Additions.1"};

} // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void markup_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::newRow("bold") << "<b>x</b>";
        QTest::newRow("picture") << "<img src=\"/nonexistent/zem.png\" width=900 height=900>";
        QTest::newRow("link") << "<a href=\"http://example.invalid/\">click</a>";
        QTest::newRow("table") << "<table border=1><tr><td>cell</td><td>cell</td></tr></table>";
    }

    void markup()
    {
        QFETCH(QString, markup);
        UiSession s;
        for (const char* key : kKeys)
            modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "English", key, markup.toStdString());
        s.inst.write("queldata/version.quel", "[Version]\r\nRevision=" + markup.toStdString() + "\r\n");
        QVERIFY(s.load());

        // Every control of the window: labels plain, buttons and frames
        // (which never render markup) with the text as stored.
        int labels = 0, others = 0;
        // A mnemonic's marker may sit in a caption; it is no part of the text.
        for (const QLabel* label : s.window->findChildren<QLabel*>()) {
            if (!zemui::StripMnemonic(label->text()).contains(markup))
                continue;
            VerifyLiteralLabel(label, label->text());
            ++labels;
        }
        for (const QAbstractButton* b : s.window->findChildren<QAbstractButton*>())
            others += zemui::StripMnemonic(b->text()) == markup;
        for (const QGroupBox* g : s.window->findChildren<QGroupBox*>())
            others += zemui::StripMnemonic(g->title()) == markup;
        QVERIFY2(labels >= 2, "the header and test map labels carry the markup");
        QVERIFY2(others >= 3, "check box, option frame and additions frame carry the markup");
        for (const QLabel* label : s.window->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);

        // The About box: the revision as stored.
        QTest::mouseClick(s.window->btnZEM_About, Qt::LeftButton);
        frmZEM_About* about = s.window->aboutBox;
        QVERIFY(about);
        VerifyLiteralLabel(about->lblZEM_Version, "Quellmark Version " + markup);
        for (const QLabel* label : about->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        about->close();
    }

    void messageBox_data() { markup_data(); }

    void messageBox()
    {
        QFETCH(QString, markup);
        zemui::InstallQtHooks();
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextFormat labelFormat = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            shown = box->text();
            // The label that shows the text (it wraps, so its width says nothing).
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                labelFormat = label->textFormat();
            box->accept();
        });
        const std::string text = "File: /tmp/" + markup.toStdString();
        platform::ShowMessageBox(text, markup.toStdString(), platform::MbStop);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, QString::fromStdString(text));
        QCOMPARE(labelFormat, Qt::PlainText);
    }
};

QTEST_MAIN(PlainTextTest)
#include "plain_text_test.moc"
