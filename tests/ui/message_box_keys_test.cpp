// Message boxes of the window answer to Enter and Escape.
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <clocale>

#include "platform/ui_hooks.h"
#include "ui/qt_hooks.h"

class MessageBoxKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        zemui::InstallQtHooks();
    }

    void keysAnswer_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("question, Enter: Yes") << int(platform::MbQuestion) << int(Qt::Key_Return) << int(platform::IdYes);
        QTest::newRow("question, Escape: No") << int(platform::MbQuestion) << int(Qt::Key_Escape) << int(platform::IdNo);
        QTest::newRow("failure, Enter: OK") << int(platform::MbStop) << int(Qt::Key_Return) << int(platform::IdOk);
        QTest::newRow("success, Escape: OK") << int(platform::MbInfo) << int(Qt::Key_Escape) << int(platform::IdOk);
    }
    void keysAnswer()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(int, answer);
        bool pressed = false;
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                pressed = true;
                QTest::keyClick(box, static_cast<Qt::Key>(key));
            }
        });
        press.start(20);
        QCOMPARE(platform::ShowMessageBox("text", "title", style), answer);
        QVERIFY(pressed);
    }
};

QTEST_MAIN(MessageBoxKeysTest)
#include "message_box_keys_test.moc"
