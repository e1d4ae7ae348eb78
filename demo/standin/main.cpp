// Stand-in for the game: a window titled "Quellmark" that shows the
// arguments it was started with and the settings it finds in its
// installation. Each start appends its command line to quel-standin.log
// beside the program, so tests and users can see what arrived.
//
// QUEL_STANDIN_EXIT_AFTER_MS=<n> closes it after n milliseconds.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct SettingRow {
    char file; // 'S' Settings.cfg, 'D' Default.cfg
    const char* name;
    const char* label;
};

const SettingRow kSettings[] = {
    {'S', "gl_driver", "Graphics driver"},
    {'S', "u_vid_fullscreen", "Full screen"},
    {'S', "u_gl_mode", "Resolution mode"},
    {'S', "u_gl_gamma", "Gamma"},
    {'S', "u_usefancy2dgraphics", "Fancy menu graphics"},
    {'S', "u_msound_ambientvolume", "Ambient volume"},
    {'S', "u_msound_dialogvolume", "Dialogue volume"},
    {'S', "u_msound_interfacevolume", "Interface volume"},
    {'S', "u_msound_mastervolume", "Master volume"},
    {'S', "u_msound_musicvolume", "Music volume"},
    {'S', "u_msound_3d_provider", "3D sound provider"},
    {'D', "debug", "Debug"},
};

std::string ProgramFolder()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Before the window: the log must be written even when no display is there.
void AppendToLog(const std::string& folder, int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line += ' ';
        line += argv[i];
    }
    line += '\n';
    if (FILE* f = std::fopen((folder + "/quel-standin.log").c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
        std::fclose(f);
    }
}

// Finds a file below folder whatever the letter case of each component,
// as the game does on its own platform.
QString FindNoCase(const QString& folder, const QStringList& components)
{
    QString current = folder;
    for (const QString& part : components) {
        QDir dir(current);
        QString match;
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& e : entries) {
            if (e == part) {
                match = e;
                break;
            }
            if (match.isEmpty() && e.compare(part, Qt::CaseInsensitive) == 0)
                match = e;
        }
        if (match.isEmpty())
            return {};
        current = dir.filePath(match);
    }
    return current;
}

// "set name value" or "set name \"value\"" lines; the first line of a name wins.
QMap<QString, QString> ReadSetLines(const QString& path)
{
    QMap<QString, QString> values;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return values;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray raw : lines) {
        QString line = QString::fromLatin1(raw).trimmed();
        if (!line.startsWith(QLatin1String("set ")))
            continue;
        line = line.mid(4).trimmed();
        qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        QString name = line.left(blank);
        QString value = line.mid(blank + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))) {
            qsizetype close = value.indexOf(QLatin1Char('"'), 1);
            value = value.mid(1, close < 0 ? -1 : close - 1);
        }
        if (!values.contains(name))
            values.insert(name, value);
    }
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = ProgramFolder();
    AppendToLog(folder, argc, argv);

    QApplication app(argc, argv);
    const QString root = QString::fromStdString(folder);
    const QString settingsPath =
        FindNoCase(root, {QStringLiteral("queldata"), QStringLiteral("SAVE"), QStringLiteral("GLOBAL"),
                          QStringLiteral("Settings.cfg")});
    const QString defaultPath =
        FindNoCase(root, {QStringLiteral("queldata"), QStringLiteral("CONFIGS"), QStringLiteral("Default.cfg")});
    const QMap<QString, QString> settings = ReadSetLines(settingsPath);
    const QMap<QString, QString> defaults = ReadSetLines(defaultPath);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quellmark"));
    auto* layout = new QVBoxLayout(&window);

    auto* heading = new QLabel(QStringLiteral("<b>Quellmark</b> (stand-in game of the demo installation)"));
    layout->addWidget(heading);

    layout->addWidget(new QLabel(QStringLiteral("Arguments:")));
    QStringList argLines;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        argLines << QStringLiteral("%1: %2").arg(i).arg(args[i]);
    auto* argView = new QPlainTextEdit(argLines.join(QLatin1Char('\n')));
    argView->setObjectName(QStringLiteral("arguments"));
    argView->setReadOnly(true);
    layout->addWidget(argView);

    layout->addWidget(new QLabel(settingsPath.isEmpty() ? QStringLiteral("Settings.cfg not found")
                                                        : QStringLiteral("Settings from ") + settingsPath));
    auto* form = new QFormLayout;
    for (const SettingRow& row : kSettings) {
        const QMap<QString, QString>& source = row.file == 'D' ? defaults : settings;
        const QString name = QString::fromLatin1(row.name);
        auto* value = new QLabel(source.contains(name) ? source.value(name) : QStringLiteral("(missing)"));
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QStringLiteral("%1 (%2):").arg(QString::fromLatin1(row.label), name), value);
    }
    layout->addLayout(form);

    window.resize(560, 520);
    window.show();

    if (const char* ms = std::getenv("QUEL_STANDIN_EXIT_AFTER_MS")) {
        bool ok = false;
        int delay = QString::fromLatin1(ms).toInt(&ok);
        if (ok && delay >= 0)
            QTimer::singleShot(delay, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
