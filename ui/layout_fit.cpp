#include "ui/layout_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zemui {

namespace {

// Line height and average character width of the 8-point sans serif the
// positions were drawn with, at 96 DPI.
constexpr double kDesignLineHeight = 13.0;
constexpr double kDesignAverageCharWidth = 6.0;

int Ceil(double v)
{
    return static_cast<int>(std::ceil(v - 1e-9));
}

} // namespace

int TwipsToPixels(int twips, double scale)
{
    return qRound(twips * scale / TwipsPerPixel);
}

void PlaceTwips(QWidget* w, double scale, int left, int top, int width, int height)
{
    const int x = TwipsToPixels(left, scale);
    const int y = TwipsToPixels(top, scale);
    w->setGeometry(x, y, TwipsToPixels(left + width, scale) - x, TwipsToPixels(top + height, scale) - y);
}

double FontScale(const QFont& font)
{
    const QFontMetricsF fm(font);
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double average = fm.horizontalAdvance(alphabet) / static_cast<double>(alphabet.size());
    return std::max({1.0, fm.height() / kDesignLineHeight, average / kDesignAverageCharWidth});
}

namespace {

// The desktop's own style, with frame titles set into the border line the
// way the layout expects (the plain desktop style puts the title above the
// frame, where it would run into the controls placed near the top).
class FrameTitleStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox))
            return QProxyStyle::subControlRect(cc, opt, sc, w);
        const QFontMetrics& fm = box->fontMetrics;
        switch (sc) {
        case SC_GroupBoxFrame:
            return box->text.isEmpty() ? box->rect : box->rect.adjusted(0, fm.height() / 2, 0, 0);
        case SC_GroupBoxLabel:
            return LabelRect(*box); // the only one that measures the title
        case SC_GroupBoxContents:
            return box->rect.adjusted(1, std::max(fm.height(), 1), -1, -1);
        default:
            return QProxyStyle::subControlRect(cc, opt, sc, w);
        }
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox)) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        // The frame line, stopped on both sides of the title.
        const QRect frame = subControlRect(cc, opt, SC_GroupBoxFrame, w);
        p->save();
        if (!box->text.isEmpty()) {
            QRegion clip(box->rect);
            clip -= LabelRect(*box).adjusted(-2, 0, 2, 0);
            p->setClipRegion(clip);
        }
        DrawFrameLine(p, frame, box->palette);
        p->restore();
        if (!box->text.isEmpty())
            proxy()->drawItemText(p, LabelRect(*box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                                  box->palette, box->state & State_Enabled, box->text, QPalette::WindowText);
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        // Frames without a title (those under a header label) get the same
        // line; the desktop style would load a picture for it.
        if (pe != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(pe, opt, p, w);
            return;
        }
        p->save();
        DrawFrameLine(p, opt->rect, opt->palette);
        p->restore();
    }

private:
    // A soft rounded line in the desktop palette's colours.
    static void DrawFrameLine(QPainter* p, const QRect& frame, const QPalette& palette)
    {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QPen(palette.color(QPalette::Window).darker(140), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    }

    static QRect LabelRect(const QStyleOptionGroupBox& box)
    {
        const QFontMetrics& fm = box.fontMetrics;
        // The marker of a mnemonic is not drawn.
        return QRect(box.rect.left() + 8, box.rect.top(), fm.size(Qt::TextShowMnemonic, box.text).width() + 2,
                     fm.height());
    }
};

} // namespace

QStyle* UseWindowStyle()
{
    // Set once as the application's style, so every widget, list pop-up and
    // message box gets it as it is made, without visiting the widget tree.
    static QStyle* style = [] {
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        if (!base)
            base = QStyleFactory::create(QStringLiteral("Fusion"));
        QStyle* s = new FrameTitleStyle(base);
        QApplication::setStyle(s);
        return s;
    }();
    return style;
}

QString CaptionOf(const QWidget* w)
{
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    return w->isWindow() ? w->windowTitle() : QString();
}

void SetCaption(QWidget* w, const QString& text)
{
    if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (w->isWindow())
        w->setWindowTitle(text);
}

QSize NeededSize(const QWidget* w)
{
    const QStyle* style = w->style();
    const QFontMetricsF fm(w->font());
    const int lineHeight = Ceil(fm.height());

    if (auto* radio = qobject_cast<const QRadioButton*>(w)) {
        const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
        return {radio->sizeHint().width(), std::max(lineHeight, indicator)};
    }
    if (auto* check = qobject_cast<const QCheckBox*>(w)) {
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
        return {check->sizeHint().width(), std::max(lineHeight, indicator)};
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        // The text inside the bevel and the margins; not the style's minimum
        // width for dialog buttons, which small buttons never had.
        QStyleOptionButton opt;
        opt.initFrom(button);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &opt, w);
        const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, w);
        const int indicator = button->autoDefault() ? 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &opt, w) : 0;
        const int textWidth = Ceil(fm.size(Qt::TextShowMnemonic, button->text()).width());
        return {textWidth + margin + frame + indicator, lineHeight + margin + frame + indicator};
    }
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        return NeededFrameSize(box, box->title());
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty())
            return {};
        return label->sizeHint();
    }
    return {};
}

QSize NeededFrameSize(const QGroupBox* box, const QString& title)
{
    if (title.isEmpty())
        return {};
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = title;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.lineWidth = 1;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    // Title between the border's corners: as much room after it as before.
    return {label.left() * 2 + label.width(), label.bottom() + 1};
}

QSize NeededComboSize(const QComboBox* combo, const QStringList& entries)
{
    const QFontMetricsF fm(combo->font());
    double widest = 0;
    for (const QString& e : entries)
        widest = std::max(widest, fm.horizontalAdvance(e));
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = true;
    const QSize text(Ceil(widest), std::max(Ceil(fm.height()), 14) + 2);
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, combo);
}

QSize NeededLineEditSize(const QWidget* edit, const QString& text)
{
    const QFontMetricsF fm(edit->font());
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    opt.midLineWidth = 0;
    // A line edit keeps a margin of 2 pixels beside and 1 above and below its text.
    const QSize contents(Ceil(fm.horizontalAdvance(text)) + 2 * 2, std::max(Ceil(fm.height()), 14) + 2 * 1);
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, edit);
}

QMargins WindowFrameMargins(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle()) {
        const QMargins real = handle->frameMargins();
        if (!real.isNull())
            return real;
    }
    // Not framed yet: a title bar of about two lines of the window's font
    // and thin borders, as window managers draw them.
    const int line = window->fontMetrics().height();
    return QMargins(8, std::max(32, 2 * line + 8), 8, 8);
}

QRect UsableArea(const QRect& screen, const QRect& available, const QString& platformName)
{
    if (!platformName.startsWith(QLatin1String("wayland")) || available != screen)
        return available;
    // Panels and docks are commonly 24 to 48 pixels high or wide; their
    // sides are unknown, so each side keeps room for one.
    constexpr int kPanelRoom = 48;
    return screen.adjusted(kPanelRoom, kPanelRoom, -kPanelRoom, -kPanelRoom);
}

QSize ClientRoomOnScreen(const QRect& available, const QMargins& frame)
{
    return QSize(std::max(1, available.width() - frame.left() - frame.right()),
                 std::max(1, available.height() - frame.top() - frame.bottom()));
}

QPoint CentredFramePosition(const QRect& available, const QSize& clientSize, const QMargins& frame)
{
    const QSize outer(clientSize.width() + frame.left() + frame.right(),
                      clientSize.height() + frame.top() + frame.bottom());
    const int x = available.left() + (available.width() - outer.width()) / 2;
    const int y = available.top() + (available.height() - outer.height()) / 2;
    return QPoint(std::max(available.left(), x), std::max(available.top(), y));
}

} // namespace zemui
