#pragma once
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QFont;
class QGroupBox;
class QMargins;
class QRect;
class QStyle;
class QWidget;

// Measurements behind the window layouts: the positions are drawn for a
// small 8-point font at 15 twips per pixel, and everything is scaled up
// uniformly from there.
namespace zemui {

// Design pixels per twip at the scale 1.
constexpr double TwipsPerPixel = 15.0;

// A design position in twips as pixels at the given scale.
int TwipsToPixels(int twips, double scale);
// Places a control at a design rectangle in twips. Left and right edges are
// scaled separately, so neighbours stay flush.
void PlaceTwips(QWidget* w, double scale, int left, int top, int width, int height);

// How much larger than the design's font the given font is: the larger of
// the line-height and average-character-width ratios, never below 1.
double FontScale(const QFont& font);

// The style the windows are drawn in: the desktop's own, with frame titles
// on the border line, as the layout expects. The first call makes it the
// application's style; call it before the first widget is made.
QStyle* UseWindowStyle();

// The caption a control shows: the title of a frame, the text of a button,
// check box, option or label.
QString CaptionOf(const QWidget* w);
void SetCaption(QWidget* w, const QString& text);

// The smallest size in which the control shows its current caption
// unclipped. Radio buttons and check boxes need their indicator, spacing and
// text, buttons their text inside the bevel, frames their title between the
// border's corners, labels their text. Controls without a caption give an
// empty size.
QSize NeededSize(const QWidget* w);

// NeededSize of a frame as if it had that title, without setting it.
QSize NeededFrameSize(const QGroupBox* box, const QString& title);

// The size a drop-down list needs to show the widest of the entries.
QSize NeededComboSize(const QComboBox* combo, const QStringList& entries);

// The size a one-line text box needs to show the text.
QSize NeededLineEditSize(const QWidget* edit, const QString& text);

// The window frame (title bar and borders) the window manager puts around
// a window: the real one once the window is framed, before that an estimate
// on the generous side, so a window placed with it still fits.
QMargins WindowFrameMargins(const QWidget* window);

// The part of a screen a window may take: the available area the window
// system reports; where it cannot tell (under Wayland a client only learns
// the whole screen), the screen less room for the desktop's panels.
QRect UsableArea(const QRect& screen, const QRect& available, const QString& platformName);

// The largest client size whose frame fits inside the available area.
QSize ClientRoomOnScreen(const QRect& available, const QMargins& frame);

// The position of a window's frame that centres it in the available area,
// its top left never outside (a window larger than the area keeps its title
// bar on the screen).
QPoint CentredFramePosition(const QRect& available, const QSize& clientSize, const QMargins& frame);

} // namespace zemui
