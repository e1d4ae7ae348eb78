// The yardstick for start-up cost: a bare Qt Widgets window of the main
// window's size, built with the same flags as the tool.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Bare window"));
    w.setFixedSize(902, 692);
    w.show();
    return app.exec();
}
