// The yardstick for start-up cost: a bare Qt Widgets window of the main
// window's size, built with the same flags as the tool. With "--text" it also
// shows one line of text, so that it pays for the font system as any window
// with captions must.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Bare window"));
    w.setFixedSize(902, 692);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        (new QLabel(QStringLiteral("Quellmark Setup"), &w))->move(20, 20);
    w.show();
    return app.exec();
}
