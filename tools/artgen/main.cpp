// Draws the window icon and the eleven logo-column pictures of ZEM Setup.
// Every scene uses a fixed seed, so a rerun reproduces the committed files.
//
//   artgen <assets folder>
//
// writes icon/zem-setup-{16,32,48}.png, icon/zem-setup.svg and
// logo/logo00.jpg ... logo10.jpg (logo06 as a 24-bit BMP).

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Rng {
    explicit Rng(unsigned seed) : g(seed) {}
    double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); }
    bool chance(double p) { return uni(0, 1) < p; }
    std::mt19937 g;
};

QColor rgb(unsigned v, double alpha = 1.0)
{
    QColor c((v >> 16) & 255, (v >> 8) & 255, v & 255);
    c.setAlphaF(alpha);
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

using Stops = std::vector<std::pair<double, QColor>>;

// ---------------------------------------------------------------- sky

void sky(QPainter& p, double w, double h, const Stops& stops)
{
    QLinearGradient g(0, 0, 0, h);
    for (const auto& [t, c] : stops)
        g.setColorAt(t, c);
    p.fillRect(QRectF(0, 0, w, h), g);
}

void glow(QPainter& p, QPointF c, double rx, double ry, const QColor& col)
{
    p.save();
    p.translate(c);
    p.scale(rx, ry);
    QRadialGradient g(QPointF(0, 0), 1.0);
    g.setColorAt(0.0, col);
    g.setColorAt(0.3, alpha(col, col.alphaF() * 0.45));
    g.setColorAt(0.65, alpha(col, col.alphaF() * 0.12));
    g.setColorAt(1.0, alpha(col, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    p.restore();
}

void disc(QPainter& p, QPointF c, double r, const QColor& inner, const QColor& outer)
{
    QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

void stars(QPainter& p, Rng& r, QRectF area, int n, double maxA, const QColor& tint = QColor(255, 250, 235))
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double u = std::pow(r.uni(0, 1), 1.5);
        const double x = r.uni(area.left(), area.right());
        const double y = area.top() + area.height() * u;
        const double a = maxA * r.uni(0.25, 1.0) * (1.0 - 0.85 * u);
        const double s = r.chance(0.08) ? r.uni(0.9, 1.3) : r.uni(0.35, 0.75);
        p.setBrush(alpha(tint, a));
        p.drawEllipse(QPointF(x, y), s, s);
        if (s > 1.05) // a few bright ones with a soft halo
            glow(p, QPointF(x, y), s * 4, s * 4, alpha(tint, a * 0.35));
    }
}

// Soft horizontal cloud banks made of stretched radial blobs.
void clouds(QPainter& p, Rng& r, double w, double y0, double y1, int n, const QColor& col,
            double rxMin = 0.4, double rxMax = 1.0, double ryMin = 2.5, double ryMax = 9)
{
    for (int i = 0; i < n; ++i) {
        const QPointF c(r.uni(-0.2 * w, 1.2 * w), r.uni(y0, y1));
        glow(p, c, r.uni(rxMin, rxMax) * w, r.uni(ryMin, ryMax), alpha(col, col.alphaF() * r.uni(0.4, 1.0)));
    }
}

// Short brush-like dabs that pick up the colour beneath them; gives the
// gradients a hand-painted grain without adding much JPEG weight.
void dabs(QImage& img, Rng& r, QRectF area, int n, double len, double a)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double x = r.uni(area.left(), area.right());
        const double y = r.uni(area.top(), area.bottom());
        const int sx = std::clamp(int(x), 0, img.width() - 1);
        const int sy = std::clamp(int(y + r.uni(-len, len)), 0, img.height() - 1);
        QColor c = img.pixelColor(sx, sy);
        c = c.lighter(int(r.uni(92, 110)));
        p.save();
        p.translate(x, y);
        p.rotate(r.uni(-8, 8));
        p.setBrush(alpha(c, a));
        p.drawEllipse(QPointF(0, 0), len * r.uni(0.6, 1.3), len * r.uni(0.18, 0.35));
        p.restore();
    }
}

// ---------------------------------------------------------------- land

// Ridge heights per pixel column by midpoint displacement.
std::vector<double> ridge(Rng& r, int w, double base, double amp, double rough = 0.55)
{
    const int n = 64;
    std::vector<double> v(n + 1);
    v[0] = base + r.uni(-amp, amp);
    v[n] = base + r.uni(-amp, amp);
    double a = amp;
    for (int step = n; step > 1; step /= 2) {
        for (int i = 0; i < n; i += step)
            v[i + step / 2] = (v[i] + v[i + step]) / 2 + r.uni(-a, a);
        a *= rough;
    }
    std::vector<double> ys(w + 5);
    for (int x = 0; x < int(ys.size()); ++x) {
        const double t = double(x) / (ys.size() - 1) * n;
        const int i = std::min(int(t), n - 1);
        ys[x] = v[i] + (v[i + 1] - v[i]) * (t - i);
    }
    return ys;
}

// Raises a peak at x of the given height above the ridge, with a broken outline.
void peak(std::vector<double>& ys, double x, double height, double halfWidth, Rng* r = nullptr)
{
    std::vector<double> rough(ys.size(), 0.0);
    if (r) {
        const auto n = ridge(*r, int(ys.size()) - 5, 0, height * 0.12, 0.65);
        rough.assign(n.begin(), n.end());
    }
    for (int i = 0; i < int(ys.size()); ++i) {
        const double d = std::abs(i - 2 - x) / halfWidth;
        if (d < 1)
            ys[i] -= height * (1 - d) * (1 - d * 0.3) + rough[i] * std::sin(d * Pi);
    }
}

QPainterPath ridgePath(const std::vector<double>& ys, double bottom)
{
    QPainterPath path;
    path.moveTo(-2, bottom);
    for (int i = 0; i < int(ys.size()); ++i)
        path.lineTo(i - 2, ys[i]);
    path.lineTo(ys.size() - 2, bottom);
    path.closeSubpath();
    return path;
}

void fillRidge(QPainter& p, const std::vector<double>& ys, double bottom, const QColor& top, const QColor& low)
{
    const double minY = *std::min_element(ys.begin(), ys.end());
    QLinearGradient g(0, minY, 0, bottom);
    g.setColorAt(0, top);
    g.setColorAt(1, low);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(ridgePath(ys, bottom));
}

double ridgeAt(const std::vector<double>& ys, double x)
{
    return ys[std::clamp(int(x) + 2, 0, int(ys.size()) - 1)];
}

void fog(QPainter& p, double w, double y, double half, const QColor& col)
{
    QLinearGradient g(0, y - half, 0, y + half);
    g.setColorAt(0, alpha(col, 0));
    g.setColorAt(0.5, col);
    g.setColorAt(1, alpha(col, 0));
    p.fillRect(QRectF(0, y - half, w, 2 * half), g);
}

void pine(QPainter& p, Rng& r, double x, double base, double hgt, const QColor& c)
{
    const int tiers = hgt > 30 ? 5 : 3;
    const double wdt = hgt * r.uni(0.26, 0.34);
    QPainterPath path;
    path.moveTo(x - wdt * 0.12, base + 1);
    std::vector<QPointF> right;
    for (int k = 0; k < tiers; ++k) {
        const double y = base - hgt * 0.12 - (hgt * 0.88) * k / tiers;
        const double hw = wdt * (1.0 - double(k) / tiers) * r.uni(0.85, 1.1);
        path.lineTo(x - hw, y);
        path.lineTo(x - hw * 0.35, y - hgt * 0.88 / tiers * 0.45);
        right.emplace_back(x + hw * 0.35, y - hgt * 0.88 / tiers * 0.45);
        right.emplace_back(x + hw, y);
    }
    path.lineTo(x + r.uni(-0.5, 0.5), base - hgt);
    for (auto it = right.rbegin(); it != right.rend(); ++it)
        path.lineTo(*it);
    path.lineTo(x + wdt * 0.12, base + 1);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void forest(QPainter& p, Rng& r, const std::vector<double>& ground, int w, int n, double hMin, double hMax,
            const QColor& c)
{
    for (int i = 0; i < n; ++i) {
        const double x = r.uni(-4, w + 4);
        pine(p, r, x, ridgeAt(ground, x) + r.uni(0, 3), r.uni(hMin, hMax), c);
    }
}

void bareTree(QPainter& p, Rng& r, QPointF base, double len, double angle, double width, int depth,
              const QColor& c)
{
    const QPointF tip = base + QPointF(std::sin(angle) * len, -std::cos(angle) * len);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(base, tip);
    if (depth == 0)
        return;
    const int kids = depth > 2 ? 2 : (r.chance(0.5) ? 2 : 3);
    for (int k = 0; k < kids; ++k)
        bareTree(p, r, tip, len * r.uni(0.55, 0.78), angle + r.uni(-0.75, 0.75), width * 0.62, depth - 1, c);
}

// A round or square tower with a pointed or battlemented top; lit windows.
void tower(QPainter& p, Rng& r, double x, double base, double tw, double th, double roof, const QColor& c,
           const QColor& lamp, int windows)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(x - tw / 2, base - th, tw, th + 1));
    if (roof > 0) {
        QPainterPath r2;
        r2.moveTo(x - tw / 2 - tw * 0.12, base - th);
        r2.lineTo(x, base - th - roof);
        r2.lineTo(x + tw / 2 + tw * 0.12, base - th);
        r2.closeSubpath();
        p.drawPath(r2);
    } else {
        const int m = std::max(2, int(tw / 3));
        for (int k = 0; k < m; k += 2)
            p.drawRect(QRectF(x - tw / 2 + k * tw / m, base - th - tw * 0.2, tw / m, tw * 0.2 + 1));
    }
    for (int i = 0; i < windows; ++i) {
        const double wy = base - th * r.uni(0.25, 0.85);
        const double wx = x + r.uni(-tw * 0.25, tw * 0.25);
        glow(p, QPointF(wx, wy), 4, 4, alpha(lamp, 0.35));
        p.setBrush(lamp);
        p.drawRect(QRectF(wx - 0.6, wy - 1.1, 1.2, 2.2));
        p.setBrush(c);
    }
}

// Mirrors the scene above the horizon into the water below, with ripples.
void reflect(QImage& img, int horizon, const QColor& water, double wave, double phase)
{
    const QImage src = img.copy();
    const int w = img.width();
    const int h = img.height();
    for (int y = horizon; y < h; ++y) {
        const double t = double(y - horizon) / std::max(1, h - horizon);
        const int sy = std::clamp(horizon - 1 - int((y - horizon) * 1.15), 0, h - 1);
        const double off = std::sin(y * 0.9 + phase) * wave * (0.3 + 1.6 * t) + std::sin(y * 0.21 + phase * 2) * wave;
        const double k = 0.3 + 0.55 * t;
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(int(x + off), 0, w - 1);
            QColor c = mix(src.pixelColor(sx, sy), water, k);
            img.setPixelColor(x, y, c);
        }
    }
}

void ripples(QPainter& p, Rng& r, double w, double y0, double y1, int n, const QColor& c)
{
    for (int i = 0; i < n; ++i) {
        const double t = std::pow(r.uni(0, 1), 1.6);
        const double y = y0 + (y1 - y0) * t;
        const double len = r.uni(4, 18) * (0.4 + t);
        const double x = r.uni(-len, w);
        p.setPen(QPen(alpha(c, c.alphaF() * r.uni(0.3, 1.0)), 0.8 + t));
        p.drawLine(QPointF(x, y), QPointF(x + len, y));
    }
}

// A path of glints on the water under a light source.
void glitter(QPainter& p, Rng& r, double x, double y0, double y1, double spread, int n, const QColor& c)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double t = r.uni(0, 1);
        const double y = y0 + (y1 - y0) * t;
        const double s = spread * (0.25 + t);
        const double gx = x + r.uni(-s, s);
        p.setBrush(alpha(c, c.alphaF() * r.uni(0.3, 1.0) * (1 - 0.5 * t)));
        p.drawEllipse(QPointF(gx, y), r.uni(1.5, 5) * (0.5 + t), 0.6 + 0.5 * t);
    }
}

void vignette(QPainter& p, double w, double h, double strength)
{
    QLinearGradient side(0, 0, w, 0);
    side.setColorAt(0, QColor(0, 0, 0, int(110 * strength)));
    side.setColorAt(0.22, QColor(0, 0, 0, 0));
    side.setColorAt(0.78, QColor(0, 0, 0, 0));
    side.setColorAt(1, QColor(0, 0, 0, int(110 * strength)));
    p.fillRect(QRectF(0, 0, w, h), side);
    QLinearGradient top(0, 0, 0, h);
    top.setColorAt(0, QColor(0, 0, 0, int(90 * strength)));
    top.setColorAt(0.08, QColor(0, 0, 0, 0));
    top.setColorAt(0.9, QColor(0, 0, 0, 0));
    top.setColorAt(1, QColor(0, 0, 0, int(120 * strength)));
    p.fillRect(QRectF(0, 0, w, h), top);
}

// A snow peak as two faces: lit on the left of its spine, shaded on the right.
void snowPeak(QPainter& p, Rng& r, QPointF apex, double left, double right, double base, const QColor& lit,
              const QColor& shade)
{
    auto edge = [&](QPointF a, QPointF b, int n, double jitter) {
        std::vector<QPointF> pts{a};
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / n;
            pts.push_back(a + (b - a) * t + QPointF(r.uni(-jitter, jitter), r.uni(-jitter, jitter)));
        }
        pts.push_back(b);
        return pts;
    };
    const auto l = edge(apex, QPointF(left, base), 9, 4);
    const auto rr = edge(apex, QPointF(right, base), 9, 4);
    const auto spine = edge(apex, QPointF(apex.x() + (right - apex.x()) * 0.25, base), 6, 3);
    QPainterPath litFace, shadeFace;
    litFace.moveTo(apex);
    for (const auto& q : l)
        litFace.lineTo(q);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it)
        litFace.lineTo(*it);
    shadeFace.moveTo(apex);
    for (const auto& q : spine)
        shadeFace.lineTo(q);
    for (auto it = rr.rbegin(); it != rr.rend(); ++it)
        shadeFace.lineTo(*it);
    QLinearGradient gl(0, apex.y(), 0, base), gs(0, apex.y(), 0, base);
    gl.setColorAt(0, lit.lighter(108));
    gl.setColorAt(1, mix(lit, shade, 0.45));
    gs.setColorAt(0, shade.lighter(115));
    gs.setColorAt(1, shade.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(gl);
    p.drawPath(litFace);
    p.setBrush(gs);
    p.drawPath(shadeFace);
    // a few gullies on the lit face
    p.setPen(QPen(alpha(shade, 0.3), 0.8, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i < 5; ++i) {
        const QPointF a = spine[size_t(std::min<int>(i, int(spine.size()) - 1))];
        const QPointF b = a + QPointF(-(a.x() - left) * r.uni(0.2, 0.45), (base - a.y()) * r.uni(0.25, 0.5));
        p.drawLine(a, b);
    }
}

// ---------------------------------------------------------------- motif

// The rune "Q": a ring crossed by a straight tail, with four notches.
// Shared by the icon and the logo pictures.
void runeQ(QPainter& p, QPointF c, double r, double stroke, const QColor& col)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(col, stroke, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(c, r, r);
    for (int k = 0; k < 4; ++k) {
        const double a = Pi / 4 + k * Pi / 2 + Pi / 4;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * (r + stroke * 0.5), c + d * (r + stroke * 1.6));
    }
    p.setPen(QPen(col, stroke * 1.1, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(c + QPointF(r * 0.15, r * 0.15), c + QPointF(r * 1.25, r * 1.25));
    p.restore();
}

// "QUELLMARK" running up the picture from near its foot, with the rune above it.
void wordmark(QPainter& p, double w, double h, QColor col)
{
    const QString text = QStringLiteral("QUELLMARK");
    QFont f(QStringLiteral("P052"));
    double px = std::min(w * 0.1, h * 0.024);
    f.setPixelSize(std::max(10, int(px)));
    f.setLetterSpacing(QFont::AbsoluteSpacing, f.pixelSize() * 0.42);
    QFontMetricsF fm(f);
    const double tw = fm.horizontalAdvance(text) - f.pixelSize() * 0.42;
    const double gap = f.pixelSize() * 0.6;
    const double rule = f.pixelSize() * 1.2;
    const double d = f.pixelSize() * 0.14;
    const double centerY = h * 0.975 - (gap + rule + 3 * d) - tw / 2;

    p.save();
    p.translate(w / 2, centerY);
    p.rotate(-90);
    p.setFont(f);
    const QPointF at(-tw / 2, (fm.capHeight()) / 2);
    col = alpha(col, col.alphaF() * 0.85); // a watermark, not a title
    p.setPen(alpha(QColor(0, 0, 0), col.alphaF() * 0.6));
    p.drawText(at + QPointF(0.8, 0.8), text);
    p.setPen(col);
    p.drawText(at, text);
    // thin rules with a diamond at each end of the word
    p.setPen(QPen(alpha(col, col.alphaF() * 0.7), 0.8));
    p.drawLine(QPointF(-tw / 2 - gap - rule, 0), QPointF(-tw / 2 - gap, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(col, col.alphaF() * 0.8));
    const QPointF dm(-tw / 2 - gap - rule - d * 2, 0);
    p.drawPolygon(QPolygonF({dm + QPointF(-d, 0), dm + QPointF(0, -d), dm + QPointF(d, 0), dm + QPointF(0, d)}));
    p.restore();

    // The rune sits above the word's last letter with a clear gap, measured
    // from the letters as drawn (hinting and letter spacing included), so
    // that its tail never touches the K at any picture size.
    QPainterPath word;
    word.addText(at, f, text);
    const double wordTop = centerY - word.boundingRect().right();
    const double r = f.pixelSize() * 0.42;
    const double stroke = std::max(1.0, f.pixelSize() * 0.1);
    const double runeBelow = std::max(r * 1.25 + stroke * 0.8, r + stroke * 1.6); // tail end, lowest notch
    const double cy = wordTop - f.pixelSize() * 0.7 - runeBelow;
    runeQ(p, QPointF(w / 2 - f.pixelSize() * 0.12, cy), r, stroke, alpha(col, col.alphaF() * 0.9));
}

// ---------------------------------------------------------------- scenes

struct Canvas {
    Canvas(int w_, int h_, unsigned seed) : w(w_), h(h_), img(w_, h_, QImage::Format_RGB32), r(seed)
    {
        img.fill(Qt::black);
    }
    int w, h;
    QImage img;
    Rng r;
};

void paintOpen(QPainter& p, QImage& img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// 0: a keep on a mountain ridge at dusk.
void sceneKeep(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x141030)}, {0.22, rgb(0x2f2452)}, {0.42, rgb(0x74406a)}, {0.56, rgb(0xd5775a)},
                  {0.64, rgb(0xf3bb78)}, {1, rgb(0xf3bb78)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.38), 90, 0.9);
    glow(p, QPointF(w * 0.58, h * 0.62), w * 0.9, h * 0.12, rgb(0xffd08a, 0.8));
    clouds(p, s.r, w, h * 0.44, h * 0.6, 14, rgb(0xf29a7a, 0.45));
    clouds(p, s.r, w, h * 0.3, h * 0.44, 8, rgb(0x9a5a82, 0.35));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.25, w, h * 0.4), 500, 7, 0.25);
    paintOpen(p, s.img);

    auto far = ridge(s.r, s.w, h * 0.63, h * 0.035);
    peak(far, w * 0.2, h * 0.05, w * 0.35, &s.r);
    fillRidge(p, far, h, rgb(0xa26a8a), rgb(0x7a4e78));
    fog(p, w, h * 0.655, h * 0.02, rgb(0xf0a080, 0.35));
    auto mid = ridge(s.r, s.w, h * 0.69, h * 0.02);
    peak(mid, w * 0.62, h * 0.085, w * 0.4, &s.r);
    fillRidge(p, mid, h, rgb(0x553a66), rgb(0x2e2142));
    // the keep on the summit
    const double kx = w * 0.62, kb = ridgeAt(mid, kx) + 4;
    const QColor stone = rgb(0x2a1e3c);
    const QColor lamp = rgb(0xffc86a);
    tower(p, s.r, kx - w * 0.08, kb + 3, w * 0.06, h * 0.035, w * 0.07, stone, lamp, 1);
    tower(p, s.r, kx + w * 0.085, kb + 4, w * 0.05, h * 0.028, 0, stone, lamp, 1);
    p.setBrush(stone);
    p.drawRect(QRectF(kx - w * 0.1, kb - h * 0.018, w * 0.2, h * 0.02));
    tower(p, s.r, kx, kb, w * 0.085, h * 0.06, w * 0.1, stone, lamp, 3);
    fog(p, w, h * 0.74, h * 0.03, rgb(0xc07a8a, 0.3));
    auto hills = ridge(s.r, s.w, h * 0.77, h * 0.02);
    fillRidge(p, hills, h, rgb(0x2b1f3e), rgb(0x1a1228));
    forest(p, s.r, hills, s.w, 26, 10, 22, rgb(0x1d1430));
    auto front = ridge(s.r, s.w, h * 0.85, h * 0.015);
    fillRidge(p, front, h, rgb(0x120c1e), rgb(0x0a0712));
    forest(p, s.r, front, s.w, 10, 28, 46, rgb(0x0e0918));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xe8c27a, 0.62));
    p.end();
}

// 1: a lighthouse on a cliff over a moonlit sea.
void sceneLighthouse(Canvas& s)
{
    const double w = s.w, h = s.h;
    const int horizon = int(h * 0.6);
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x070f24)}, {0.3, rgb(0x15305a)}, {0.52, rgb(0x39678f)}, {0.6, rgb(0x8fb0c4)},
                  {1, rgb(0x8fb0c4)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.45), 110, 0.9);
    const QPointF moon(w * 0.36, h * 0.2);
    glow(p, moon, w * 0.7, w * 0.7, rgb(0xcfe0f0, 0.35));
    disc(p, moon, w * 0.085, rgb(0xfffbe8), rgb(0xd8d6c0));
    clouds(p, s.r, w, h * 0.17, h * 0.3, 8, rgb(0x9ab4cc, 0.3), 0.4, 0.8, 2, 5);
    clouds(p, s.r, w, h * 0.45, h * 0.58, 10, rgb(0xb8c8d6, 0.3));
    // far headland on the right
    auto far = ridge(s.r, s.w, horizon - 6, 3);
    for (int i = 0; i < int(far.size()); ++i)
        if (i < w * 0.55)
            far[i] = horizon + 1;
    fillRidge(p, far, horizon + 1, rgb(0x3e5a78), rgb(0x3e5a78));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.3, w, h * 0.28), 350, 7, 0.2);
    reflect(s.img, horizon, rgb(0x0d2440), 1.6, 0.4);
    paintOpen(p, s.img);
    glitter(p, s.r, moon.x(), horizon + 2, h * 0.86, w * 0.12, 260, rgb(0xf4f0d8, 0.55));
    ripples(p, s.r, w, horizon + 2, h, 120, rgb(0xa8c4dc, 0.25));
    // cliff and lighthouse on the left
    QPainterPath cliff;
    cliff.moveTo(-2, h * 0.5);
    cliff.lineTo(w * 0.14, h * 0.49);
    cliff.lineTo(w * 0.3, h * 0.505);
    cliff.lineTo(w * 0.38, h * 0.53);
    cliff.lineTo(w * 0.42, h * 0.57);
    cliff.lineTo(w * 0.48, h * 0.605);
    cliff.lineTo(-2, h * 0.62);
    cliff.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x0c1626));
    p.drawPath(cliff);
    const double lx = w * 0.18, lb = h * 0.493, lh = h * 0.09, lw = w * 0.075;
    QPainterPath body;
    body.moveTo(lx - lw / 2, lb);
    body.lineTo(lx - lw * 0.32, lb - lh);
    body.lineTo(lx + lw * 0.32, lb - lh);
    body.lineTo(lx + lw / 2, lb);
    body.closeSubpath();
    p.setBrush(rgb(0x1a2438));
    p.drawPath(body);
    p.setBrush(rgb(0x3a2230));
    for (int k = 1; k < 4; k += 2)
        p.drawRect(QRectF(lx - lw * 0.45 + k * 0.02 * lw, lb - lh * (k + 1) / 4.0, lw * 0.9 - k * 0.04 * lw, lh / 8));
    const QPointF lampAt(lx, lb - lh - lw * 0.35);
    QPainterPath beam;
    beam.moveTo(lampAt);
    beam.lineTo(w + 4, lampAt.y() - h * 0.05);
    beam.lineTo(w + 4, lampAt.y() + h * 0.02);
    beam.closeSubpath();
    QLinearGradient bg(lampAt, QPointF(w, lampAt.y()));
    bg.setColorAt(0, rgb(0xfff0b0, 0.5));
    bg.setColorAt(1, rgb(0xfff0b0, 0.0));
    p.setBrush(bg);
    p.drawPath(beam);
    glow(p, lampAt, w * 0.16, w * 0.16, rgb(0xffe6a0, 0.9));
    p.setBrush(rgb(0x101828));
    p.drawRect(QRectF(lx - lw * 0.3, lb - lh - lw * 0.7, lw * 0.6, lw * 0.2));
    // shore rocks in front
    auto rocks = ridge(s.r, s.w, h * 0.86, h * 0.025, 0.7);
    fillRidge(p, rocks, h, rgb(0x0b1422), rgb(0x05090f));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xd6e2ee, 0.55));
    p.end();
}

// 2: northern lights over a pine forest.
void sceneAurora(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x040814)}, {0.3, rgb(0x0b1a30)}, {0.55, rgb(0x16384a)}, {0.64, rgb(0x2c6068)},
                  {1, rgb(0x2c6068)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.6), 160, 1.0);
    // aurora: thin vertical strokes along two drifting bands
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int band = 0; band < 3; ++band) {
        const double y0 = h * (0.12 + band * 0.1);
        const double ph = s.r.uni(0, 6);
        for (double x = -4; x < w + 4; x += 0.7) {
            const double yc = y0 + std::sin(x * 0.03 + ph) * h * 0.04 + std::sin(x * 0.011 + ph * 2) * h * 0.03;
            const double len = h * (0.08 + 0.05 * std::sin(x * 0.05 + ph)) * s.r.uni(0.7, 1.2);
            QLinearGradient g(0, yc - len, 0, yc + len * 0.2);
            const QColor top = band == 1 ? rgb(0x8a5ad0) : rgb(0x40d0a0);
            g.setColorAt(0, alpha(top, 0));
            g.setColorAt(0.6, alpha(rgb(0x5af0b0), 0.08));
            g.setColorAt(0.92, alpha(rgb(0x9affc8), 0.2));
            g.setColorAt(1, alpha(rgb(0x9affc8), 0));
            p.setPen(QPen(QBrush(g), 1.0));
            p.drawLine(QPointF(x, yc - len), QPointF(x, yc + len * 0.2));
        }
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.35, w, h * 0.3), 250, 6, 0.2);
    paintOpen(p, s.img);
    auto far = ridge(s.r, s.w, h * 0.6, h * 0.03);
    peak(far, w * 0.7, h * 0.05, w * 0.45, &s.r);
    fillRidge(p, far, h, rgb(0x3a6a7a), rgb(0x1e3e4e));
    fog(p, w, h * 0.64, h * 0.02, rgb(0x6aa8a8, 0.25));
    auto l1 = ridge(s.r, s.w, h * 0.67, h * 0.012);
    fillRidge(p, l1, h, rgb(0x123038), rgb(0x0c2028));
    forest(p, s.r, l1, s.w, 40, 9, 18, rgb(0x123038));
    fog(p, w, h * 0.7, h * 0.015, rgb(0x4a8a8a, 0.2));
    auto l2 = ridge(s.r, s.w, h * 0.75, h * 0.015);
    fillRidge(p, l2, h, rgb(0x081a20), rgb(0x061218));
    forest(p, s.r, l2, s.w, 26, 20, 36, rgb(0x081a20));
    auto l3 = ridge(s.r, s.w, h * 0.86, h * 0.01);
    fillRidge(p, l3, h, rgb(0x030a0e), rgb(0x020608));
    forest(p, s.r, l3, s.w, 9, 50, 85, rgb(0x030a0e));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xb8f0d8, 0.5));
    p.end();
}

// 3: a broken tower against a red sunset, with crows.
void sceneRuin(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x220c1a)}, {0.25, rgb(0x5a1626)}, {0.5, rgb(0xb23a2c)}, {0.66, rgb(0xf08a40)},
                  {0.74, rgb(0xfac070)}, {1, rgb(0xfac070)}});
    const QPointF sun(w * 0.55, h * 0.7);
    glow(p, sun, w * 1.1, h * 0.2, rgb(0xffb060, 0.7));
    disc(p, sun, w * 0.2, rgb(0xfff0c0), rgb(0xffb060));
    clouds(p, s.r, w, h * 0.2, h * 0.66, 22, rgb(0x4a1020, 0.5), 0.5, 1.1, 2, 6);
    clouds(p, s.r, w, h * 0.55, h * 0.7, 8, rgb(0xffd090, 0.35), 0.3, 0.7, 1.5, 3);
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.15, w, h * 0.55), 500, 7, 0.25);
    paintOpen(p, s.img);
    auto far = ridge(s.r, s.w, h * 0.74, h * 0.015);
    fillRidge(p, far, h, rgb(0x8a3038), rgb(0x5a1c28));
    auto hill = ridge(s.r, s.w, h * 0.8, h * 0.02);
    peak(hill, w * 0.36, h * 0.03, w * 0.5);
    fillRidge(p, hill, h, rgb(0x2a0c16), rgb(0x14060c));
    // the tower: tapering shaft, broken jagged top, a lit window or two
    const double tx = w * 0.36, tb = ridgeAt(hill, tx) + 6;
    const double th = h * 0.46, tw = w * 0.25;
    QPainterPath t;
    t.moveTo(tx - tw / 2, tb);
    t.lineTo(tx - tw * 0.4, tb - th);
    t.lineTo(tx - tw * 0.26, tb - th - h * 0.015);
    t.lineTo(tx - tw * 0.12, tb - th + h * 0.01);
    t.lineTo(tx + tw * 0.02, tb - th - h * 0.03);
    t.lineTo(tx + tw * 0.14, tb - th + h * 0.02);
    t.lineTo(tx + tw * 0.25, tb - th + h * 0.035);
    t.lineTo(tx + tw * 0.38, tb - th + h * 0.07);
    t.lineTo(tx + tw / 2, tb);
    t.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x1c0810));
    p.drawPath(t);
    p.setBrush(rgb(0x2c1018));
    for (int k = 1; k < 6; ++k) // faint courses of stone
        p.drawRect(QRectF(tx - tw * 0.45, tb - th * k / 6.0, tw * 0.9, 1.2));
    const QColor lamp = rgb(0xffb050);
    for (double f : {0.3, 0.62}) {
        const QPointF wp(tx + tw * 0.05, tb - th * f);
        glow(p, wp, 7, 7, alpha(lamp, 0.5));
        p.setBrush(lamp);
        p.drawRoundedRect(QRectF(wp.x() - 1.5, wp.y() - 4, 3, 7), 1.5, 1.5);
    }
    // crows
    p.setPen(QPen(rgb(0x1a0810), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        const QPointF c(s.r.uni(w * 0.45, w * 0.95), s.r.uni(h * 0.2, h * 0.42));
        const double sz = s.r.uni(2.5, 4.5);
        QPainterPath b;
        b.moveTo(c + QPointF(-sz, -sz * 0.4));
        b.quadTo(c + QPointF(-sz * 0.4, -sz * 0.5), c);
        b.quadTo(c + QPointF(sz * 0.4, -sz * 0.5), c + QPointF(sz, -sz * 0.4));
        p.drawPath(b);
    }
    auto front = ridge(s.r, s.w, h * 0.88, h * 0.012);
    fillRidge(p, front, h, rgb(0x0e0408), rgb(0x060204));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i)
        bareTree(p, s.r, QPointF(s.r.uni(0, w), ridgeAt(front, s.r.uni(0, w)) + 4), s.r.uni(8, 16), s.r.uni(-0.2, 0.2),
                 2.2, 4, rgb(0x0e0408));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xf0b070, 0.55));
    p.end();
}

// 4: a twilight valley with a waterfall and a winding river.
void sceneValley(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x0c2230)}, {0.2, rgb(0x1f4c5a)}, {0.38, rgb(0x5e9a98)}, {0.5, rgb(0xd8d4a0)},
                  {1, rgb(0xd8d4a0)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.22), 50, 0.7);
    glow(p, QPointF(w * 0.5, h * 0.5), w * 0.9, h * 0.1, rgb(0xfff0c0, 0.6));
    clouds(p, s.r, w, h * 0.25, h * 0.45, 14, rgb(0xe8e0c0, 0.3));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.15, w, h * 0.35), 400, 7, 0.22);
    paintOpen(p, s.img);
    auto far = ridge(s.r, s.w, h * 0.5, h * 0.02);
    fillRidge(p, far, h, rgb(0x7aa0a0), rgb(0x5a8486));
    fog(p, w, h * 0.52, h * 0.02, rgb(0xe0e0c0, 0.35));
    // two cliffs framing the valley
    QPainterPath left, right;
    left.moveTo(-2, h * 0.36);
    left.lineTo(w * 0.18, h * 0.38);
    left.lineTo(w * 0.3, h * 0.42);
    left.lineTo(w * 0.34, h * 0.5);
    left.lineTo(w * 0.4, h * 0.62);
    left.lineTo(w * 0.3, h * 0.72);
    left.lineTo(-2, h * 0.75);
    left.closeSubpath();
    right.moveTo(w + 2, h * 0.4);
    right.lineTo(w * 0.78, h * 0.42);
    right.lineTo(w * 0.7, h * 0.47);
    right.lineTo(w * 0.64, h * 0.58);
    right.lineTo(w * 0.7, h * 0.72);
    right.lineTo(w + 2, h * 0.76);
    right.closeSubpath();
    QLinearGradient cg(0, h * 0.36, 0, h * 0.75);
    cg.setColorAt(0, rgb(0x24484e));
    cg.setColorAt(1, rgb(0x10262c));
    p.setPen(Qt::NoPen);
    p.setBrush(cg);
    p.drawPath(left);
    p.drawPath(right);
    // waterfall from the left cliff's lip
    const double fx = w * 0.3;
    QLinearGradient wf(0, h * 0.42, 0, h * 0.6);
    wf.setColorAt(0, rgb(0xe8f4f0, 0.85));
    wf.setColorAt(1, rgb(0xe8f4f0, 0.35));
    p.setBrush(wf);
    p.drawRect(QRectF(fx - 2.5, h * 0.42, 5, h * 0.18));
    p.setPen(QPen(rgb(0xffffff, 0.35), 0.7));
    for (int i = 0; i < 6; ++i) {
        const double x = fx + s.r.uni(-2, 2);
        p.drawLine(QPointF(x, h * 0.42 + s.r.uni(0, 10)), QPointF(x, h * 0.6 - s.r.uni(0, 10)));
    }
    glow(p, QPointF(fx + 2, h * 0.6), w * 0.18, h * 0.02, rgb(0xf0fff8, 0.6));
    // layered green hills with the river between them
    auto hills = ridge(s.r, s.w, h * 0.66, h * 0.015);
    fillRidge(p, hills, h, rgb(0x2a5048), rgb(0x173530));
    QPainterPath river;
    river.moveTo(fx - 1, h * 0.6);
    river.cubicTo(QPointF(w * 0.6, h * 0.68), QPointF(w * 0.1, h * 0.76), QPointF(w * 0.45, h * 0.84));
    river.cubicTo(QPointF(w * 0.7, h * 0.9), QPointF(w * 0.3, h * 0.95), QPointF(w * 0.55, h + 4));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 120; ++i) {
        const double t0 = i / 120.0, t1 = (i + 1) / 120.0;
        const QPointF a = river.pointAtPercent(t0), b = river.pointAtPercent(t1);
        p.setPen(QPen(rgb(0x9cc4bc, 0.85), 1.5 + 9 * t0 * t0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
        p.setPen(QPen(rgb(0xe4f4ea, 0.45), 0.6 + 2.5 * t0 * t0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }
    forest(p, s.r, hills, s.w, 24, 8, 16, rgb(0x14302a));
    auto front = ridge(s.r, s.w, h * 0.86, h * 0.01);
    fillRidge(p, front, h, rgb(0x081612), rgb(0x040c0a));
    forest(p, s.r, front, s.w, 8, 40, 70, rgb(0x06120e));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xe8e4b8, 0.55));
    p.end();
}

// 5: a stepped temple among dunes under a violet sky.
void sceneDunes(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x160e2e)}, {0.28, rgb(0x482860)}, {0.5, rgb(0xb25a78)}, {0.62, rgb(0xf0aa78)},
                  {1, rgb(0xf0aa78)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.4), 70, 0.9);
    // crescent moon
    const QPointF m(w * 0.68, h * 0.14);
    glow(p, m, w * 0.45, w * 0.45, rgb(0xffe8d0, 0.25));
    QPainterPath moon;
    moon.addEllipse(m, w * 0.07, w * 0.07);
    QPainterPath bite;
    bite.addEllipse(m + QPointF(w * 0.03, -w * 0.02), w * 0.065, w * 0.065);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0xfff2d8));
    p.drawPath(moon.subtracted(bite));
    clouds(p, s.r, w, h * 0.42, h * 0.58, 8, rgb(0xf0a090, 0.35));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.2, w, h * 0.4), 220, 5, 0.22);
    paintOpen(p, s.img);
    // temple on the far dune
    const double tx = w * 0.42, tb = h * 0.615;
    p.setBrush(rgb(0x6a3450));
    for (int k = 0; k < 4; ++k)
        p.drawRect(QRectF(tx - w * (0.22 - k * 0.05), tb - h * 0.014 * (k + 1), w * 2 * (0.22 - k * 0.05), h * 0.015));
    p.drawRect(QRectF(tx - w * 0.02, tb - h * 0.09, w * 0.04, h * 0.04));
    glow(p, QPointF(tx, tb - h * 0.02), 6, 6, rgb(0xffd080, 0.7));
    p.setBrush(rgb(0xffd890));
    p.drawRect(QRectF(tx - 1.2, tb - h * 0.024, 2.4, h * 0.01));
    // dunes as smooth sine layers
    const QColor dune[4] = {rgb(0x9a4e5a), rgb(0x6e3548), rgb(0x3e1c32), rgb(0x1c0c18)};
    for (int k = 0; k < 4; ++k) {
        const double base = h * (0.62 + k * 0.075), amp = h * (0.012 + k * 0.006);
        const double ph = s.r.uni(0, 6), fr = s.r.uni(0.03, 0.06) / (1 + k * 0.4);
        QPainterPath d;
        d.moveTo(-2, h);
        for (double x = -2; x <= w + 2; x += 1)
            d.lineTo(x, base - amp * std::sin(x * fr + ph) - amp * 0.4 * std::sin(x * fr * 2.3 + ph));
        d.lineTo(w + 2, h);
        d.closeSubpath();
        QLinearGradient g(0, base - amp, 0, base + h * 0.08);
        g.setColorAt(0, dune[k].lighter(125));
        g.setColorAt(1, dune[k]);
        p.setBrush(g);
        p.drawPath(d);
    }
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xf4c890, 0.55));
    p.end();
}

// 6: snow peaks in a cold dawn.
void scenePeaks(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x142244)}, {0.22, rgb(0x3a5a8a)}, {0.4, rgb(0xa49ac0)}, {0.5, rgb(0xf2cfb0)},
                  {1, rgb(0xf2cfb0)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.2), 40, 0.7);
    clouds(p, s.r, w, h * 0.3, h * 0.46, 10, rgb(0xf8dcd0, 0.35));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.15, w, h * 0.33), 220, 5, 0.22);
    paintOpen(p, s.img);
    glow(p, QPointF(w * 0.2, h * 0.45), w * 0.8, h * 0.08, rgb(0xffe0c8, 0.5));
    const QColor lit = rgb(0xfff1e6), shade = rgb(0x8094c0);
    snowPeak(p, s.r, QPointF(w * 0.92, h * 0.36), w * 0.55, w * 1.3, h * 0.56, lit, shade);
    snowPeak(p, s.r, QPointF(w * 0.36, h * 0.27), -w * 0.35, w * 1.0, h * 0.58, lit, shade);
    snowPeak(p, s.r, QPointF(w * 0.1, h * 0.42), -w * 0.4, w * 0.45, h * 0.58, lit, shade);
    auto rock = ridge(s.r, s.w, h * 0.55, h * 0.02, 0.7);
    fillRidge(p, rock, h, rgb(0x5a6890), rgb(0x3a4468));
    fog(p, w, h * 0.6, h * 0.025, rgb(0xe8d8e0, 0.4));
    auto l1 = ridge(s.r, s.w, h * 0.66, h * 0.012);
    fillRidge(p, l1, h, rgb(0x2c3858), rgb(0x1c2640));
    forest(p, s.r, l1, s.w, 22, 7, 14, rgb(0x24304c));
    auto l2 = ridge(s.r, s.w, h * 0.78, h * 0.01);
    fillRidge(p, l2, h, rgb(0x121a2e), rgb(0x0a0f1c));
    forest(p, s.r, l2, s.w, 12, 18, 34, rgb(0x121a2e));
    vignette(p, w, h, 0.9);
    wordmark(p, w, h, rgb(0xe4ecf8, 0.55));
    p.end();
}

// 7: a misty marsh with dead trees and wisps.
void sceneMarsh(Canvas& s)
{
    const double w = s.w, h = s.h;
    const int horizon = int(h * 0.6);
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x121a14)}, {0.25, rgb(0x2e4434)}, {0.48, rgb(0x8a9a68)}, {0.6, rgb(0xd4cc8c)},
                  {1, rgb(0xd4cc8c)}});
    glow(p, QPointF(w * 0.45, h * 0.46), w * 0.22, w * 0.22, rgb(0xfff6d0, 0.8));
    clouds(p, s.r, w, h * 0.3, h * 0.55, 14, rgb(0xc8d0a0, 0.35));
    auto far = ridge(s.r, s.w, horizon - 4, 3, 0.7);
    fillRidge(p, far, horizon + 1, rgb(0x4a5a40), rgb(0x4a5a40));
    forest(p, s.r, far, s.w, 20, 5, 11, rgb(0x4a5a40));
    fog(p, w, horizon - 3, h * 0.02, rgb(0xe0e4c0, 0.45));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.2, w, h * 0.38), 260, 5, 0.22);
    reflect(s.img, horizon, rgb(0x1e2c22), 1.0, 1.3);
    paintOpen(p, s.img);
    ripples(p, s.r, w, horizon + 2, h, 80, rgb(0xd8dcb0, 0.2));
    // islands of reeds and dead trees
    p.setPen(Qt::NoPen);
    const QColor dark = rgb(0x101a12);
    for (int k = 0; k < 3; ++k) {
        const double y = h * (0.63 + k * 0.08), cx = s.r.uni(0, w);
        p.setBrush(dark);
        p.drawEllipse(QPointF(cx, y), w * s.r.uni(0.25, 0.45), h * 0.003 + k * 0.7);
        bareTree(p, s.r, QPointF(cx + s.r.uni(-10, 10), y), h * (0.03 + 0.025 * k), s.r.uni(-0.15, 0.15),
                 1.6 + k, 4, dark);
        p.setPen(QPen(dark, 0.8));
        for (int i = 0; i < 14; ++i) {
            const double rx = cx + s.r.uni(-w * 0.3, w * 0.3);
            p.drawLine(QPointF(rx, y), QPointF(rx + s.r.uni(-2, 2), y - s.r.uni(3, 9) * (1 + k * 0.5)));
        }
        p.setPen(Qt::NoPen);
    }
    fog(p, w, h * 0.7, h * 0.03, rgb(0xc8d0a8, 0.3));
    for (int i = 0; i < 6; ++i) // will-o'-wisps
        glow(p, QPointF(s.r.uni(w * 0.1, w * 0.9), s.r.uni(h * 0.62, h * 0.8)), 5, 5, rgb(0xb8ffd8, 0.75));
    auto front = ridge(s.r, s.w, h * 0.86, h * 0.01);
    fillRidge(p, front, h, rgb(0x0a120c), rgb(0x050806));
    p.setPen(QPen(rgb(0x0a120c), 1.2));
    for (int i = 0; i < 40; ++i) {
        const double x = s.r.uni(0, w);
        p.drawLine(QPointF(x, ridgeAt(front, x) + 2), QPointF(x + s.r.uni(-3, 3), ridgeAt(front, x) - s.r.uni(6, 22)));
    }
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xe0e8b8, 0.55));
    p.end();
}

// 8: a harbour town of spires at dusk, ships in the bay.
void sceneHarbor(Canvas& s)
{
    const double w = s.w, h = s.h;
    const int horizon = int(h * 0.6);
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x1e1434)}, {0.25, rgb(0x4e2c5e)}, {0.45, rgb(0xc0626a)}, {0.58, rgb(0xf6b46e)},
                  {1, rgb(0xf6b46e)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.28), 60, 0.8);
    glow(p, QPointF(w * 0.7, h * 0.58), w, h * 0.1, rgb(0xffd49a, 0.7));
    clouds(p, s.r, w, h * 0.3, h * 0.52, 16, rgb(0xf0907a, 0.4));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.2, w, h * 0.38), 420, 6, 0.24);
    paintOpen(p, s.img);
    // the town on its hill
    auto hill = ridge(s.r, s.w, h * 0.585, h * 0.008);
    peak(hill, w * 0.35, h * 0.03, w * 0.6);
    const QColor town = rgb(0x3a2240);
    const QColor lamp = rgb(0xffcc70);
    for (int i = 0; i < 16; ++i) {
        const double x = s.r.uni(0, w);
        const double tb = ridgeAt(hill, x) + 2;
        const bool spire = s.r.chance(0.45);
        tower(p, s.r, x, tb, s.r.uni(6, 13), s.r.uni(h * 0.012, h * 0.05) * (1.2 - std::abs(x - w * 0.35) / w),
              spire ? s.r.uni(6, 14) : 0, town, lamp, s.r.chance(0.7) ? 2 : 0);
    }
    tower(p, s.r, w * 0.35, ridgeAt(hill, w * 0.35) + 2, 12, h * 0.08, 22, town, lamp, 3);
    fillRidge(p, hill, horizon + 1, town, town);
    p.end();
    reflect(s.img, horizon, rgb(0x2a1c3c), 1.3, 2.0);
    paintOpen(p, s.img);
    glitter(p, s.r, w * 0.7, horizon + 2, h * 0.8, w * 0.18, 200, rgb(0xffd8a0, 0.5));
    ripples(p, s.r, w, horizon + 2, h, 100, rgb(0xffc8a0, 0.2));
    // a ship at anchor
    const double sx = w * 0.62, sy = h * 0.66;
    QPainterPath hull;
    hull.moveTo(sx - 22, sy - 6);
    hull.lineTo(sx + 24, sy - 6);
    hull.lineTo(sx + 16, sy + 2);
    hull.lineTo(sx - 16, sy + 2);
    hull.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x1a1020));
    p.drawPath(hull);
    p.setPen(QPen(rgb(0x1a1020), 1.4));
    p.drawLine(QPointF(sx - 6, sy - 6), QPointF(sx - 6, sy - 44));
    p.drawLine(QPointF(sx + 10, sy - 6), QPointF(sx + 10, sy - 36));
    p.setPen(QPen(rgb(0x1a1020), 0.6));
    p.drawLine(QPointF(sx - 6, sy - 44), QPointF(sx + 24, sy - 6));
    p.drawLine(QPointF(sx - 6, sy - 44), QPointF(sx - 22, sy - 6));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x8a5a68, 0.95));
    p.drawPolygon(QPolygonF({QPointF(sx - 6.5, sy - 42), QPointF(sx - 6.5, sy - 12), QPointF(sx - 19, sy - 13)}));
    p.drawPolygon(QPolygonF({QPointF(sx + 9.5, sy - 34), QPointF(sx + 9.5, sy - 11), QPointF(sx + 20, sy - 12)}));
    glow(p, QPointF(sx + 20, sy - 8), 5, 5, rgb(0xffd080, 0.8));
    // pier in front
    p.setBrush(rgb(0x120a16));
    p.drawRect(QRectF(-2, h * 0.82, w * 0.7, h * 0.012));
    for (double x = 4; x < w * 0.7; x += 14)
        p.drawRect(QRectF(x, h * 0.82, 2.5, h * 0.05));
    glow(p, QPointF(w * 0.66, h * 0.812), 8, 8, rgb(0xffc060, 0.9));
    p.setBrush(rgb(0x120a16));
    p.drawRect(QRectF(w * 0.66 - 0.8, h * 0.812, 1.6, h * 0.01));
    auto front = ridge(s.r, s.w, h * 0.88, h * 0.008);
    fillRidge(p, front, h, rgb(0x0c0610), rgb(0x060308));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xf4c890, 0.55));
    p.end();
}

// 9: a volcano breathing embers into a dark sky.
void sceneVolcano(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x0a0508)}, {0.25, rgb(0x240c10)}, {0.45, rgb(0x5a1a14)}, {0.6, rgb(0xa8401c)},
                  {1, rgb(0xa8401c)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.18), 40, 0.6);
    const QPointF crater(w * 0.5, h * 0.42);
    // smoke plume, lit from below
    for (int i = 0; i < 40; ++i) {
        const double t = s.r.uni(0, 1);
        const QPointF c(crater.x() + std::sin(t * 4) * w * 0.2 * t + s.r.uni(-8, 8), crater.y() - t * h * 0.35);
        glow(p, c, w * (0.1 + 0.3 * t), w * (0.08 + 0.2 * t), mix(rgb(0x8a3018, 0.5), rgb(0x2a1418, 0.55), t));
    }
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.05, w, h * 0.5), 400, 6, 0.25);
    paintOpen(p, s.img);
    glow(p, crater, w * 0.4, h * 0.05, rgb(0xff8030, 0.8));
    // the cone
    QPainterPath cone;
    cone.moveTo(-2, h * 0.66);
    cone.quadTo(QPointF(w * 0.3, h * 0.6), QPointF(crater.x() - w * 0.1, crater.y() + 2));
    cone.lineTo(crater.x() - w * 0.04, crater.y() + 4);
    cone.lineTo(crater.x() + w * 0.05, crater.y() + 3);
    cone.lineTo(crater.x() + w * 0.11, crater.y() + 1);
    cone.quadTo(QPointF(w * 0.72, h * 0.6), QPointF(w + 2, h * 0.65));
    cone.lineTo(w + 2, h);
    cone.lineTo(-2, h);
    cone.closeSubpath();
    QLinearGradient cg(0, crater.y(), 0, h * 0.7);
    cg.setColorAt(0, rgb(0x3a1a18));
    cg.setColorAt(1, rgb(0x140808));
    p.setPen(Qt::NoPen);
    p.setBrush(cg);
    p.drawPath(cone);
    // faint lit ribs on the flanks
    for (int k = 0; k < 9; ++k) {
        const double t = (k + 0.5) / 9.0;
        const QPointF top(crater.x() - w * 0.1 + w * 0.21 * t, crater.y() + 3);
        const QPointF foot(-w * 0.1 + w * 1.2 * t + s.r.uni(-6, 6), h * 0.66);
        QLinearGradient rg(top, foot);
        rg.setColorAt(0, rgb(0xff7a3a, 0.35));
        rg.setColorAt(1, rgb(0xff7a3a, 0.0));
        p.setPen(QPen(QBrush(rg), 0.9));
        p.drawLine(top, foot);
    }
    // lava runs down the flanks
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 4; ++k) {
        const double dir = k % 2 ? 1 : -1;
        QPainterPath lava;
        QPointF a = crater + QPointF(dir * s.r.uni(2, 8), 3);
        lava.moveTo(a);
        for (int j = 0; j < 6; ++j) {
            a += QPointF(dir * s.r.uni(1, 5), h * s.r.uni(0.02, 0.035));
            lava.lineTo(a);
        }
        p.setPen(QPen(rgb(0xff6020, 0.5), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(lava);
        p.setPen(QPen(rgb(0xffd070, 0.9), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(lava);
    }
    // embers
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        const QPointF e(crater.x() + s.r.uni(-w * 0.35, w * 0.35), crater.y() - s.r.uni(0, h * 0.3));
        p.setBrush(rgb(0xffb050, s.r.uni(0.3, 0.9)));
        p.drawEllipse(e, 0.8, 0.8);
    }
    fog(p, w, h * 0.72, h * 0.03, rgb(0x3a1410, 0.6));
    auto rocks = ridge(s.r, s.w, h * 0.8, h * 0.03, 0.7);
    fillRidge(p, rocks, h, rgb(0x100606), rgb(0x070303));
    glow(p, QPointF(w * 0.3, ridgeAt(rocks, w * 0.3) + h * 0.02), w * 0.4, h * 0.015, rgb(0xff6a20, 0.5));
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xffb870, 0.55));
    p.end();
}

// 10: floating isles over a circle of standing stones.
void sceneIsles(Canvas& s)
{
    const double w = s.w, h = s.h;
    QPainter p;
    paintOpen(p, s.img);
    sky(p, w, h, {{0, rgb(0x06061a)}, {0.3, rgb(0x1a1650)}, {0.55, rgb(0x4a3c8a)}, {0.72, rgb(0xa482c0)},
                  {1, rgb(0xa482c0)}});
    stars(p, s.r, QRectF(0, 0, w, h * 0.55), 150, 1.0);
    glow(p, QPointF(w * 0.3, h * 0.25), w * 0.7, h * 0.09, rgb(0x8a5ac8, 0.35));
    const QPointF moon(w * 0.62, h * 0.12);
    glow(p, moon, w * 0.6, w * 0.6, rgb(0xd8d0ff, 0.3));
    disc(p, moon, w * 0.11, rgb(0xfaf6ff), rgb(0xc8c0e0));
    clouds(p, s.r, w, h * 0.55, h * 0.72, 12, rgb(0xd0b0e0, 0.3));
    p.end();
    dabs(s.img, s.r, QRectF(0, h * 0.3, w, h * 0.4), 300, 6, 0.22);
    paintOpen(p, s.img);
    // isles: a grassy top over a long rocky root
    auto isle = [&](QPointF top, double rw, double depth, const QColor& rock, const QColor& grass) {
        QPainterPath root;
        root.moveTo(top.x() - rw, top.y());
        const int n = 7;
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / n;
            const double x = top.x() - rw + 2 * rw * t;
            const double d = depth * (1 - std::pow(2 * t - 1, 2)) * s.r.uni(0.6, 1.0);
            root.lineTo(x, top.y() + d);
        }
        root.lineTo(top.x() + rw, top.y());
        root.closeSubpath();
        QLinearGradient g(0, top.y(), 0, top.y() + depth);
        g.setColorAt(0, rock);
        g.setColorAt(1, rock.darker(170));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(root);
        p.setBrush(grass);
        p.drawRoundedRect(QRectF(top.x() - rw - 1, top.y() - 2.5, 2 * rw + 2, 4), 2, 2);
        std::vector<double> ground(size_t(w) + 5, top.y());
        for (int i = 0; i < int(rw / 5); ++i)
            pine(p, s.r, top.x() + s.r.uni(-rw * 0.8, rw * 0.8), top.y() - 1, s.r.uni(rw * 0.25, rw * 0.5), grass);
        p.setPen(QPen(rgb(0xd8e8ff, 0.45), 0.9));
        const double fx = top.x() + rw * 0.5;
        p.drawLine(QPointF(fx, top.y() + 2), QPointF(fx, top.y() + depth * 1.8));
    };
    isle(QPointF(w * 0.28, h * 0.34), w * 0.16, h * 0.06, rgb(0x3a3060), rgb(0x1e2a48));
    isle(QPointF(w * 0.74, h * 0.47), w * 0.2, h * 0.08, rgb(0x30284e), rgb(0x1a2440));
    isle(QPointF(w * 0.36, h * 0.6), w * 0.12, h * 0.045, rgb(0x2a2244), rgb(0x161e36));
    auto far = ridge(s.r, s.w, h * 0.74, h * 0.015);
    fillRidge(p, far, h, rgb(0x5a4880), rgb(0x3a2c5a));
    fog(p, w, h * 0.76, h * 0.02, rgb(0xc8a8e0, 0.35));
    auto plateau = ridge(s.r, s.w, h * 0.79, h * 0.006);
    fillRidge(p, plateau, h, rgb(0x161030), rgb(0x0a0818));
    // standing stones around a faint ring of light
    const QPointF ring(w * 0.5, h * 0.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(0xa8c8ff, 0.55), 1.2));
    p.drawEllipse(ring, w * 0.34, h * 0.008);
    glow(p, ring, w * 0.45, h * 0.02, rgb(0x9ab8ff, 0.35));
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 7; ++k) {
        const double a = Pi * (0.05 + 0.9 * k / 6.0);
        const double x = ring.x() + std::cos(a) * w * 0.34;
        const double y = ring.y() - std::sin(a) * h * 0.008 + 1;
        const double sh = h * s.r.uni(0.014, 0.022), sw = s.r.uni(3.5, 5.5);
        p.setBrush(rgb(0x0e0a22));
        p.drawRoundedRect(QRectF(x - sw / 2, y - sh, sw, sh), 1.5, 1.5);
    }
    vignette(p, w, h, 1.0);
    wordmark(p, w, h, rgb(0xd8ccff, 0.55));
    p.end();
}

// ---------------------------------------------------------------- icon

// The app icon: a gold rune "Q" whose ring is a gear, on a deep-blue tile,
// with a pale-blue bead on the ring like the knob of a slider.
// Geometry for a tile of s pixels; small tiles get fewer, bolder parts.
struct IconShape {
    QRectF tile;
    double corner;
    QPainterPath glyph;
    QPointF bead;
    double beadRadius;
};

IconShape iconShape(double s)
{
    const bool small = s <= 16;
    IconShape shape;
    const double inset = small ? 0.5 : s / 32.0;
    shape.tile = QRectF(inset, inset, s - 2 * inset, s - 2 * inset);
    shape.corner = s * 0.2;

    const QPointF c(s * 0.47, s * 0.46);
    const double ro = s * (small ? 0.34 : 0.31); // outer radius of the gear ring
    const double ri = s * (small ? 0.19 : 0.18); // inner radius
    QPainterPath gear;
    gear.addEllipse(c, ro, ro);
    if (!small) { // teeth would only blur at 16 px
        const int teeth = 8;
        const double toothOut = s * 0.065, tw = s * 0.085;
        for (int k = 0; k < teeth; ++k) {
            QPainterPath t;
            t.addRoundedRect(QRectF(-tw / 2, -(ro + toothOut), tw, toothOut + s * 0.04), s * 0.015, s * 0.015);
            QTransform tr;
            tr.translate(c.x(), c.y());
            tr.rotateRadians(2 * Pi * k / teeth + Pi / teeth);
            gear = gear.united(tr.map(t));
        }
    }
    QPainterPath hole;
    hole.addEllipse(c, ri, ri);
    gear = gear.subtracted(hole);

    // the tail of the Q: a straight rune stroke from the centre out to the lower right
    const double tw = small ? 2.2 : s * 0.11;
    QPainterPath tail;
    tail.addRect(QRectF(-tw / 2, 0, tw, s * (small ? 0.44 : 0.46)));
    QTransform tr;
    tr.translate(c.x() + s * 0.02, c.y() + s * 0.02);
    tr.rotate(-45);
    shape.glyph = gear.united(tr.map(tail)).simplified();

    shape.bead = c + QPointF(-std::cos(Pi / 4), -std::sin(Pi / 4)) * ((ro + ri) / 2);
    shape.beadRadius = small ? 1.4 : s * 0.06;
    return shape;
}

// Drawn separately per size so small sizes stay crisp.
QImage icon(int size)
{
    const double s = size;
    const bool small = size <= 16;
    const IconShape shape = iconShape(s);
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient bg(0, 0, 0, s);
    bg.setColorAt(0, rgb(0x3a3a8c));
    bg.setColorAt(1, rgb(0x171a44));
    p.setPen(QPen(rgb(0x0c0e28), small ? 1.0 : s / 32.0));
    p.setBrush(bg);
    p.drawRoundedRect(shape.tile, shape.corner, shape.corner);
    if (!small) { // soft top highlight
        QLinearGradient hl(0, 0, 0, s * 0.5);
        hl.setColorAt(0, QColor(255, 255, 255, 40));
        hl.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(hl);
        p.drawRoundedRect(shape.tile.adjusted(s / 16, s / 16, -s / 16, -s / 2), s * 0.15, s * 0.15);
        p.setBrush(QColor(0, 0, 0, 90)); // drop shadow
        p.drawPath(shape.glyph.translated(s * 0.02, s * 0.03));
    }
    QLinearGradient gg(0, s * 0.1, 0, s * 0.95);
    gg.setColorAt(0, rgb(0xfcd466));
    gg.setColorAt(1, rgb(0xc07a1c));
    p.setPen(small ? QPen(Qt::NoPen) : QPen(rgb(0x6a3a08), s / 48.0));
    p.setBrush(gg);
    p.drawPath(shape.glyph);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x9ad8ff));
    p.drawEllipse(shape.bead, shape.beadRadius, shape.beadRadius);
    return img;
}

QString svgPathData(const QPainterPath& path)
{
    QString d;
    auto num = [](double v) { return QString::number(v, 'f', 2); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QStringLiteral("M%1 %2").arg(num(e.x), num(e.y));
            break;
        case QPainterPath::LineToElement:
            d += QStringLiteral("L%1 %2").arg(num(e.x), num(e.y));
            break;
        case QPainterPath::CurveToElement: {
            const auto c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(num(e.x), num(e.y), num(c2.x), num(c2.y), num(end.x), num(end.y));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return d + QLatin1Char('Z');
}

// The 48-pixel design as an SVG of the same shapes.
QString iconSvg()
{
    const IconShape shape = iconShape(48);
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
               "  <title>ZEM Setup</title>\n"
               "  <defs>\n"
               "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
               "      <stop offset=\"0\" stop-color=\"#3a3a8c\"/><stop offset=\"1\" stop-color=\"#171a44\"/>\n"
               "    </linearGradient>\n"
               "    <linearGradient id=\"gold\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"4.8\" x2=\"0\" "
               "y2=\"45.6\">\n"
               "      <stop offset=\"0\" stop-color=\"#fcd466\"/><stop offset=\"1\" stop-color=\"#c07a1c\"/>\n"
               "    </linearGradient>\n"
               "  </defs>\n"
               "  <rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%2\" rx=\"%3\" fill=\"url(#tile)\" "
               "stroke=\"#0c0e28\" stroke-width=\"1.5\"/>\n"
               "  <path d=\"%4\" fill=\"#000\" fill-opacity=\"0.35\" transform=\"translate(0.96 1.44)\"/>\n"
               "  <path d=\"%4\" fill=\"url(#gold)\" stroke=\"#6a3a08\" stroke-width=\"1\"/>\n"
               "  <circle cx=\"%5\" cy=\"%6\" r=\"%7\" fill=\"#9ad8ff\"/>\n"
               "</svg>\n")
        .arg(QString::number(shape.tile.x(), 'f', 2), QString::number(shape.tile.width(), 'f', 2),
             QString::number(shape.corner, 'f', 2), svgPathData(shape.glyph),
             QString::number(shape.bead.x(), 'f', 2), QString::number(shape.bead.y(), 'f', 2),
             QString::number(shape.beadRadius, 'f', 2));
}

bool save(const QImage& img, const QString& path, const char* format, int quality = -1)
{
    if (!img.save(path, format, quality)) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen <assets folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("icon"));
    out.mkpath(QStringLiteral("logo"));
    bool ok = true;

    for (int size : {16, 32, 48})
        ok &= save(icon(size), out.filePath(QStringLiteral("icon/zem-setup-%1.png").arg(size)), "PNG");
    QFile svg(out.filePath(QStringLiteral("icon/zem-setup.svg")));
    if (svg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ok &= svg.write(iconSvg().toUtf8()) > 0;
    else
        ok = false;

    struct Logo {
        int w, h;
        void (*paint)(Canvas&);
    };
    const Logo logos[11] = {
        {218, 960, sceneKeep},   {220, 960, sceneLighthouse}, {194, 960, sceneAurora}, {200, 900, sceneRuin},
        {199, 960, sceneValley}, {122, 618, sceneDunes},      {136, 607, scenePeaks},  {135, 699, sceneMarsh},
        {181, 855, sceneHarbor}, {164, 935, sceneVolcano},    {164, 935, sceneIsles},
    };
    for (int i = 0; i < 11; ++i) {
        Canvas c(logos[i].w, logos[i].h, 1000u + unsigned(i) * 7919u);
        logos[i].paint(c);
        const QString base = out.filePath(QStringLiteral("logo/logo%1").arg(i, 2, 10, QLatin1Char('0')));
        if (i == 6) // this one ships as a 24-bit bitmap
            ok &= save(c.img.convertToFormat(QImage::Format_RGB888), base + QStringLiteral(".bmp"), "BMP");
        else
            ok &= save(c.img, base + QStringLiteral(".jpg"), "JPG", 85);
    }
    return ok ? 0 : 1;
}
