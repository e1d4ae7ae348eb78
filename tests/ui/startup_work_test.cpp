// What the window's start-up does without the toolkit's help: the layout
// scale kept between starts, and the decoders of the built-in pictures.
#include <QFile>
#include <QImageReader>
#include <QResource>
#include <QtTest>

#include <cstdlib>
#include <string>

#include "platform/ini.h"
#include "support/temp_install.h"
#include "ui/layout_cache.h"
#include "ui/logo_pictures.h"
#include "ui/picture_codecs.h"
#include "ui_session.h"

namespace {

// Points the cache at a fresh folder for the life of the object.
class CacheHome {
public:
    // The temporary folder is built before this body runs because members are set up before the
    // constructor body, so dir.dir() is ready here. The cache subfolder is made ahead of time so
    // each test starts with an empty but existing place for the scale file.
    CacheHome()
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        hadOld_ = old != nullptr;
        // This is a copy and not the pointer, because the string that getenv returns may be
        // overwritten by the setenv call below.
        old_ = old ? old : "";
        setenv("XDG_CACHE_HOME", dir.dir().c_str(), 1);
        QDir().mkpath(QString::fromStdString(dir.path("zem-setup")));
    }
    ~CacheHome()
    {
        // hadOld_ separates "was unset" from "was set to an empty string", so the destructor can
        // put back exactly what was there.
        if (hadOld_)
            setenv("XDG_CACHE_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    // This is where the layout scale cache is expected to live under the redirected cache home.
    std::string file() const { return dir.path("zem-setup/layout-scale"); }

    zemtest::TempDir dir;

private:
    bool hadOld_ = false;
    std::string old_;
};

// Uses uncompressed data so the tests get the file's real bytes even when the resource compiler
// stored it compressed.
QByteArray Resource(const QString& path)
{
    return QResource(path).uncompressedData();
}

} // namespace

class StartupWorkTest : public QObject {
    Q_OBJECT

private slots:
    void cacheKeepsExactScalesPerKey()
    {
        CacheHome home;
        // A fresh cache holds nothing, so the lookup gives an empty optional.
        QVERIFY(!zemui::CachedLayoutScale(zemui::LayoutScaleKey("a")));
        const double scale = 1.2341746794871795;
        zemui::StoreLayoutScale(zemui::LayoutScaleKey("a"), scale);
        zemui::StoreLayoutScale(zemui::LayoutScaleKey("b"), 2.5);
        // An exact compare is used because the scale is stored as the double's sixteen hex bits
        // and not as rounded decimal text.
        QCOMPARE(zemui::CachedLayoutScale(zemui::LayoutScaleKey("a")).value_or(0), scale); // bit for bit
        QCOMPARE(zemui::CachedLayoutScale(zemui::LayoutScaleKey("b")).value_or(0), 2.5);
        zemui::StoreLayoutScale(zemui::LayoutScaleKey("a"), 3.0); // replaces, not adds
        QCOMPARE(zemui::CachedLayoutScale(zemui::LayoutScaleKey("a")).value_or(0), 3.0);

        // The newest sixteen stay.
        for (int i = 0; i < 16; ++i)
            zemui::StoreLayoutScale(zemui::LayoutScaleKey("k" + std::to_string(i)), 1.5);
        // The sixteen new keys push out both "a" and "b", which were stored earlier.
        QVERIFY(!zemui::CachedLayoutScale(zemui::LayoutScaleKey("a")));
        QVERIFY(zemui::CachedLayoutScale(zemui::LayoutScaleKey("k0")));
        QVERIFY(zemui::CachedLayoutScale(zemui::LayoutScaleKey("k15")));
        // Each line is 34 bytes: a 16-character key, a space, 16 hex digits and a newline.
        QCOMPARE(zemtest::ReadAll(home.file()).size(), size_t(16 * 34));
    }

    void cacheIgnoresWhatItCannotTrust_data()
    {
        // Each value is meant to be exactly sixteen lowercase hex digits of a double's bits. Every
        // row breaks one rule: the value is out of range, is not finite, uses capital letters, is
        // one digit short, or is decimal.
        QTest::addColumn<QByteArray>("bits"); // the stored scale's field
        QTest::newRow("below 1") << QByteArray("3fe0000000000000");          // 0.5
        QTest::newRow("not a number") << QByteArray("7ff8000000000000");     // NaN
        QTest::newRow("infinite") << QByteArray("7ff0000000000000");
        QTest::newRow("far too large") << QByteArray("40f86a0000000000");    // 100000
        QTest::newRow("capital hex") << QByteArray("3FF4000000000000");
        QTest::newRow("short") << QByteArray("3ff400000000000");
        QTest::newRow("decimal text") << QByteArray("1.25");
    }
    void cacheIgnoresWhatItCannotTrust()
    {
        QFETCH(QByteArray, bits);
        CacheHome home;
        const std::string key = zemui::LayoutScaleKey("x");
        // The good "y" line follows the bad one, so the test checks that only the bad line is
        // skipped and not the whole file.
        zemtest::WriteAll(home.file(), key + ' ' + bits.toStdString() + "\n" + zemui::LayoutScaleKey("y") +
                                           " 3ff4000000000000\n");
        QVERIFY(!zemui::CachedLayoutScale(key));
        QCOMPARE(zemui::CachedLayoutScale(zemui::LayoutScaleKey("y")).value_or(0), 1.25);
    }

    void cacheThatCannotBeReadOrWrittenIsLeftAlone()
    {
        CacheHome home;
        // With a folder at the file's path, both reading and writing fail. The store must not
        // delete the folder to make room.
        QVERIFY(QDir().mkpath(QString::fromStdString(home.file()))); // a folder where the file goes
        const std::string key = zemui::LayoutScaleKey("x");
        zemui::StoreLayoutScale(key, 1.25);
        QVERIFY(!zemui::CachedLayoutScale(key));
        QVERIFY(QFileInfo(QString::fromStdString(home.file())).isDir());
    }

    // The window measures on its first start and takes the stored scale on
    // the next; a changed text makes it measure again.
    void windowTakesTheStoredScaleUntilATextChanges()
    {
        CacheHome home;
        double measured = 0;
        {
            zemtest::UiSession s;
            QVERIFY(s.load());
            // The session is closed at the end of this block, before the cache file is read below.
            measured = s.window->LayoutScale();
        }
        const std::string stored = zemtest::ReadAll(home.file());
        // The first start leaves exactly one 34-byte line.
        QCOMPARE(stored.size(), size_t(34));
        // Same key, another scale: the next window must use it.
        zemtest::WriteAll(home.file(), stored.substr(0, 17) + "4000000000000000\n"); // 2.0
        {
            zemtest::UiSession s;
            QVERIFY(s.load());
            QCOMPARE(s.window->LayoutScale(), 2.0);
        }
        {
            zemtest::UiSession s;
            // The text is changed before load(), so this session sees the new caption. The new
            // caption gives a key that is not in the cache.
            QVERIFY(platform::WriteProfileString(modZEM_Setup_Main::IniPath, "Czech", "Cancel.Caption",
                                                 "Zrušit a zavřít toto okno bez uložení"));
            QVERIFY(s.load());
            QVERIFY(s.window->LayoutScale() > measured); // measured again, for the longer text
        }
    }

    void logoPicturesDecodeAsTheToolkitDoes_data()
    {
        QTest::addColumn<int>("picture");
        for (int i = 0; i < zemui::kLogoPictureCount; ++i)
            QTest::addRow("%d", i) << i;
    }
    void logoPicturesDecodeAsTheToolkitDoes()
    {
        QFETCH(int, picture);
        // The pictures are named logo00, logo01 and so on, so the number is padded to two digits.
        const QString base = QStringLiteral(":/logo/logo%1").arg(picture, 2, 10, QLatin1Char('0'));
        QImageReader reader(QFile::exists(base + ".jpg") ? base + ".jpg" : base + ".bmp");
        // QImage's == also compares the pixel format, so the reference is converted to match the
        // decoder's RGB32 output.
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        QCOMPARE(zemui::DecodeLogoPicture(picture), expected);
    }

    // Scaled as it is decoded: the box's size exactly, and the same picture
    // as scaling the whole decoded picture smoothly would give.
    void logoPicturesScaleDownToTheirBox_data()
    {
        QTest::addColumn<int>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("size");
        // When the box is smaller than the picture, the output is exactly the box size, even if
        // that changes the aspect ratio.
        QTest::newRow("the box at 96 dpi") << 0 << QSize(131, 671) << QSize(131, 671);
        QTest::newRow("a bitmap") << 6 << QSize(131, 550) << QSize(131, 550);
        QTest::newRow("one pixel less") << 1 << QSize(219, 959) << QSize(219, 959);
        QTest::newRow("a small box") << 2 << QSize(40, 90) << QSize(40, 90);
        // A box this small is not honoured, and the picture comes back at full size.
        QTest::newRow("a tiny box: left to the label") << 2 << QSize(10, 20) << QSize(194, 960);
        // No scaling up happens: a box larger than the picture gives the picture's own size.
        QTest::newRow("wider than the picture") << 3 << QSize(300, 500) << QSize(200, 900);
        QTest::newRow("as large as the picture") << 4 << QSize(199, 960) << QSize(199, 960);
        // An invalid QSize means no box, so the picture is decoded at full size.
        QTest::newRow("no box") << 5 << QSize() << QSize(122, 618);
    }
    void logoPicturesScaleDownToTheirBox()
    {
        QFETCH(int, picture);
        QFETCH(QSize, box);
        QFETCH(QSize, size);
        const QImage scaled = zemui::DecodeLogoPicture(picture, box);
        QCOMPARE(scaled.size(), size);
        // The reference is a full decode scaled smoothly to the same size, with the aspect ratio
        // ignored, just like the decoder's result.
        const QImage expected = zemui::DecodeLogoPicture(picture).scaled(size, Qt::IgnoreAspectRatio,
                                                                        Qt::SmoothTransformation);
        double total = 0;
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = scaled.pixel(x, y), b = expected.pixel(x, y);
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    total += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
            }
        // The sum covers three channels per pixel. Small resampling differences are allowed: an
        // average under 0.6 and no channel off by more than 4.
        const double mean = total / (3.0 * size.width() * size.height());
        QVERIFY2(mean < 0.6 && worst <= 4, qPrintable(QStringLiteral("mean %1, worst %2").arg(mean).arg(worst)));
    }

    void brokenPicturesGiveNoImage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = Resource(":/logo/logo00.jpg");
        const QByteArray bmp = Resource(":/logo/logo06.bmp");
        const QByteArray png = Resource(":/icon/zem-setup-32.png");
        QByteArray bmp32 = bmp;
        // Byte 28 is the BMP info header's bits-per-pixel field. Only 24-bit pictures are
        // accepted.
        bmp32[28] = 32; // bits per pixel
        QByteArray bmpRle = bmp;
        // Byte 30 is the compression field. A value of 1 marks run-length encoding, which is
        // refused.
        bmpRle[30] = 1; // compressed
        QTest::newRow("jpeg: nothing") << "jpeg" << QByteArray();
        QTest::newRow("jpeg: cut short") << "jpeg" << jpeg.left(jpeg.size() / 2);
        QTest::newRow("jpeg: header only") << "jpeg" << jpeg.left(200);
        QTest::newRow("jpeg: a bitmap") << "jpeg" << bmp;
        QTest::newRow("bmp: cut short") << "bmp" << bmp.left(bmp.size() - 100);
        QTest::newRow("bmp: 32 bits") << "bmp" << bmp32;
        QTest::newRow("bmp: compressed") << "bmp" << bmpRle;
        // Forty bytes do not even cover the 54-byte file and info headers together.
        QTest::newRow("bmp: header only") << "bmp" << bmp.left(40);
        QTest::newRow("png: cut short") << "png" << png.left(png.size() / 2);
        QTest::newRow("png: a jpeg") << "png" << jpeg;
    }
    void brokenPicturesGiveNoImage()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QImage image;
        if (kind == "jpeg")
            image = zemui::DecodeJpeg(bytes);
        else if (kind == "bmp")
            image = zemui::DecodeBmp24(bytes);
        else
            image = zemui::DecodePng(bytes);
        // Each failure must give a null image, not a part-filled one.
        QVERIFY(image.isNull());
    }

    void iconDecodesWithItsTransparency()
    {
        const QByteArray png = Resource(":/icon/zem-setup-48.png");
        const QImage ours = zemui::DecodePng(png);
        QImage expected;
        QVERIFY(expected.loadFromData(png, "PNG"));
        // The toolkit may load the PNG in some other format, so it is converted to ARGB32 before
        // the exact compare.
        QCOMPARE(ours, expected.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(ours.pixelColor(0, 0).alpha() < 255); // the corners are clear
    }
};

// Creates the application object that QImage and QResource work under, then runs every slot above.
// Because the test class's Q_OBJECT is declared in this .cpp file, its generated moc file has to
// be included at the end.
QTEST_MAIN(StartupWorkTest)
#include "startup_work_test.moc"
