#pragma once
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include "ui/gamepad.h"

class QWidget;

// A gamepad drives the windows as the keyboard does: the D-pad and the left
// stick move the focus between controls in their visual order, A activates
// the focused control, B goes back, Start is OK, left and right step a
// focused slider or list. While a pad is in use the focus carries a wide
// ring; a key press or the mouse ends that.
namespace zemui {

// The glyph of a pad's button as drawn beside a command: A, B, or Start.
QIcon PadGlyph(PadButton button);

class PadNavigator : public QObject {
    Q_OBJECT
public:
    explicit PadNavigator(QObject* parent = nullptr);
    ~PadNavigator() override;

    bool PadInUse() const { return padInUse_; }

    // What a button does, pressed (down) and let go.
    void OnButton(zemui::PadButton button, bool down);

    // The control nearest in that direction (Up, Down, Left or Right) among
    // the focusable controls of from's window; null when none lies there.
    static QWidget* Neighbour(const QWidget* from, PadButton direction);

signals:
    void padInUseChanged(bool inUse);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Act(PadButton button);
    void Move(PadButton direction);
    void SetPadInUse(bool inUse);
    void FollowFocus();

    bool padInUse_ = false;
    PadButton held_ = PadButton::A;
    bool holding_ = false;
    QTimer repeat_;
    QPoint lastMouse_{-1, -1};
    QPointer<QWidget> ring_;   // the wide ring, a sibling of the focused control
    QPointer<QWidget> ringOn_; // the control it surrounds
};

} // namespace zemui
