#include "ui/pad_navigation.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <cstdlib>

namespace zemui {

namespace {

// The window the pad works in: a modal box over the others, even where the
// window manager has not yet given it the focus.
QWidget* PadWindow()
{
    if (QWidget* box = QApplication::activeModalWidget())
        return box;
    return QApplication::activeWindow();
}

// First repeat of a held direction, then its pace.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 110;

bool IsDirection(PadButton b)
{
    return b == PadButton::Up || b == PadButton::Down || b == PadButton::Left || b == PadButton::Right;
}

// A key press and release, as the keyboard would send them.
void SendKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A control the pad can move to: one Tab reaches, or an option of a group
// (whose unselected options Tab passes over).
bool Reachable(const QWidget* w)
{
    if (!w->isVisible() || !w->isEnabled() || w->focusProxy() || qobject_cast<const QScrollBar*>(w))
        return false;
    return (w->focusPolicy() & Qt::TabFocus) || (qobject_cast<const QRadioButton*>(w) && w->focusPolicy() != Qt::NoFocus);
}

void ShowInScrollArea(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w);
            return;
        }
}

int RingWidth(const QWidget* w)
{
    return std::max(3, w->fontMetrics().height() / 5);
}

// A wide rounded ring in the highlight colour around the focused control,
// drawn on a sibling laid over it; it takes no clicks.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("padFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int width = RingWidth(this);
        p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), width));
        p.setBrush(Qt::NoBrush);
        const qreal half = width / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), width, width);
    }
};

} // namespace

QIcon PadGlyph(PadButton button)
{
    // Drawn large and scaled down by the icon: sharp at any scale.
    constexpr int kSize = 64;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF disc(2, 2, kSize - 4, kSize - 4);
    if (button == PadButton::Start) {
        // The menu button: three lines on a dark disc.
        p.setBrush(QColor(0x44, 0x44, 0x44));
        p.drawEllipse(disc);
        p.setBrush(Qt::white);
        for (int i = -1; i <= 1; ++i)
            p.drawRoundedRect(QRectF(18, kSize / 2.0 + i * 11 - 3, kSize - 36, 6), 3, 3);
    } else {
        const bool a = button == PadButton::A;
        p.setBrush(a ? QColor(0x2e, 0x9e, 0x44) : QColor(0xd0, 0x3a, 0x2f));
        p.drawEllipse(disc);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(kSize * 5 / 8);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, a ? QStringLiteral("A") : QStringLiteral("B"));
    }
    p.end();
    return QIcon(pixmap);
}

PadNavigator::PadNavigator(QObject* parent) : QObject(parent)
{
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        repeat_.setInterval(kRepeatIntervalMs);
        if (holding_)
            Act(held_);
    });
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { FollowFocus(); });
}

PadNavigator::~PadNavigator()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete ring_;
}

void PadNavigator::OnButton(PadButton button, bool down)
{
    if (!down) {
        if (holding_ && button == held_) {
            holding_ = false;
            repeat_.stop();
        }
        return;
    }
    // A pad pressed while another program has the focus is not ours.
    if (!QApplication::activeWindow())
        return;
    SetPadInUse(true);
    if (IsDirection(button)) {
        held_ = button;
        holding_ = true;
        repeat_.start(kRepeatDelayMs);
    }
    Act(button);
}

void PadNavigator::Act(PadButton button)
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        // An open list: move in it, choose, or close only it.
        QWidget* view = popup->focusWidget() ? popup->focusWidget() : popup;
        auto* list = qobject_cast<QComboBox*>(popup->parentWidget());
        switch (button) {
        case PadButton::Up: SendKey(view, Qt::Key_Up); return;
        case PadButton::Down: SendKey(view, Qt::Key_Down); return;
        case PadButton::A:
        case PadButton::Start: {
            // The list takes Enter before any shortcut, as from the keyboard.
            QKeyEvent enter(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(view, &enter);
            if (list && QApplication::activePopupWidget() == popup)
                list->hidePopup();
            if (button == PadButton::A)
                return;
            break; // and OK
        }
        case PadButton::B:
            if (list)
                list->hidePopup();
            else
                SendKey(view, Qt::Key_Escape);
            return;
        default: return;
        }
    }
    QWidget* window = PadWindow();
    if (!window)
        return;
    QWidget* focus = window->focusWidget();
    switch (button) {
    case PadButton::Left:
    case PadButton::Right: {
        const bool right = button == PadButton::Right;
        if (auto* slider = qobject_cast<QAbstractSlider*>(focus); slider && !qobject_cast<QScrollBar*>(focus)) {
            SendKey(slider, right ? Qt::Key_Right : Qt::Key_Left);
            return;
        }
        if (qobject_cast<QComboBox*>(focus)) {
            SendKey(focus, right ? Qt::Key_Down : Qt::Key_Up);
            return;
        }
        Move(button);
        return;
    }
    case PadButton::Up:
    case PadButton::Down:
        Move(button);
        return;
    case PadButton::A:
        if (auto* list = qobject_cast<QComboBox*>(focus))
            list->showPopup();
        else if (auto* b = qobject_cast<QAbstractButton*>(focus); b && b->isEnabled())
            b->click();
        return;
    case PadButton::B:
        // Escape as the keyboard's: a window's Escape shortcut (Cancel),
        // else the key (a box's escape button, the About box's close).
        for (QShortcut* escape : window->findChildren<QShortcut*>())
            if (escape->isEnabled() && escape->key() == QKeySequence(Qt::Key_Escape)) {
                emit escape->activated();
                return;
            }
        SendKey(focus ? focus : window, Qt::Key_Escape);
        return;
    case PadButton::Start:
        // Enter at the window: OK, or the box's default button.
        SendKey(window, Qt::Key_Return);
        return;
    default:
        return;
    }
}

QWidget* PadNavigator::Neighbour(const QWidget* from, PadButton direction)
{
    const QRect r = GlobalRect(from);
    const QPoint goal = r.center();
    const bool vertical = direction == PadButton::Up || direction == PadButton::Down;
    QWidget* best = nullptr;
    qint64 bestScore = 0;
    for (QWidget* w : from->window()->findChildren<QWidget*>()) {
        if (w == from || w->window() != from->window() || !Reachable(w))
            continue;
        const QRect c = GlobalRect(w);
        const QPoint p = c.center();
        bool ahead = false;
        switch (direction) {
        case PadButton::Up: ahead = p.y() < goal.y() && c.top() < r.top(); break;
        case PadButton::Down: ahead = p.y() > goal.y() && c.bottom() > r.bottom(); break;
        case PadButton::Left: ahead = p.x() < goal.x() && c.left() < r.left(); break;
        case PadButton::Right: ahead = p.x() > goal.x() && c.right() > r.right(); break;
        default: return nullptr;
        }
        if (!ahead)
            continue;
        // Controls in line with this one come first, nearest along the
        // direction, then nearest across it; the others by distance.
        const bool inLine = vertical ? (c.left() < r.right() && r.left() < c.right())
                                     : (c.top() < r.bottom() && r.top() < c.bottom());
        const qint64 along = vertical ? std::abs(p.y() - goal.y()) : std::abs(p.x() - goal.x());
        const qint64 across = vertical ? std::abs(p.x() - goal.x()) : std::abs(p.y() - goal.y());
        const qint64 score = inLine ? (along << 16) + across : (qint64(1) << 40) + along * along + across * across;
        if (!best || score < bestScore) {
            best = w;
            bestScore = score;
        }
    }
    return best;
}

void PadNavigator::Move(PadButton direction)
{
    QWidget* window = PadWindow();
    if (!window)
        return;
    QWidget* focus = window->focusWidget();
    QWidget* next = nullptr;
    if (!focus || focus == window) {
        // Nothing focused yet: the first control.
        for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
            if (w->window() == window && Reachable(w)) {
                next = w;
                break;
            }
    } else {
        next = Neighbour(focus, direction);
    }
    if (!next)
        return;
    next->setFocus(Qt::TabFocusReason);
    ShowInScrollArea(next);
}

void PadNavigator::SetPadInUse(bool inUse)
{
    if (padInUse_ == inUse)
        return;
    padInUse_ = inUse;
    if (!inUse) {
        holding_ = false;
        repeat_.stop();
    }
    FollowFocus();
    emit padInUseChanged(inUse);
}

void PadNavigator::FollowFocus()
{
    QWidget* f = QApplication::focusWidget();
    if (ringOn_ != f) {
        if (ringOn_)
            ringOn_->removeEventFilter(this);
        ringOn_ = f;
        if (f)
            f->installEventFilter(this);
    }
    // An open list shows its own highlight.
    if (!padInUse_ || !f || f->isWindow() || !f->parentWidget() || f->window()->windowType() == Qt::Popup ||
        !f->isVisible()) {
        if (ring_)
            ring_->hide();
        return;
    }
    if (!ring_)
        ring_ = new FocusRing(f->parentWidget());
    else if (ring_->parentWidget() != f->parentWidget())
        ring_->setParent(f->parentWidget());
    const int m = RingWidth(f);
    ring_->setGeometry(f->geometry().adjusted(-m, -m, m, m));
    ring_->raise();
    ring_->show();
}

bool PadNavigator::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        // The keyboard or mouse again (not the keys the pad sends).
        if (event->spontaneous())
            SetPadInUse(false);
        break;
    case QEvent::MouseMove:
        if (event->spontaneous()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (lastMouse_ != QPoint(-1, -1) && (at - lastMouse_).manhattanLength() > 8)
                SetPadInUse(false);
            lastMouse_ = at;
        }
        break;
    case QEvent::Show:
        // A message box opened from the pad shows which button is which.
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && padInUse_) {
            const QList<QAbstractButton*> buttons = box->buttons();
            QAbstractButton* a = buttons.size() == 1 ? buttons.front() : box->defaultButton();
            if (a)
                a->setIcon(PadGlyph(PadButton::A));
            if (QAbstractButton* b = box->escapeButton(); b && b != a)
                b->setIcon(PadGlyph(PadButton::B));
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        if (watched == ringOn_)
            FollowFocus();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zemui
