#pragma once
// "Nothing is clipped, nothing overlaps", measured independently of the
// window's own sizing: each text against the room the style gives it, and
// the visible parts of sibling controls against each other.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace zemtest {

// Space the text of a control needs inside the style's area for it: an
// independent view of "nothing is clipped".
inline QString ClippedText(const QWidget* w)
{
    const QFontMetrics fm(w->font());
    const QStyle* st = w->style();
    // A mnemonic's marker is not drawn (a label shows it only without a buddy).
    auto report = [&](const QString& text, const QRect& room, bool mnemonic = true) -> QString {
        const int need = mnemonic ? fm.size(Qt::TextShowMnemonic, text).width() : fm.horizontalAdvance(text);
        if (text.isEmpty() || (need <= room.width() && fm.height() <= w->height() && room.left() >= 0 &&
                               room.right() < w->width()))
            return {};
        return QStringLiteral("%1 '%2' needs %3x%4, has %5x%6\n")
            .arg(w->objectName(), text)
            .arg(need)
            .arg(fm.height())
            .arg(room.width())
            .arg(w->height());
    };
    if (auto* r = qobject_cast<const QRadioButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(r);
        o.text = r->text();
        return report(r->text(), st->subElementRect(QStyle::SE_RadioButtonContents, &o, r));
    }
    if (auto* c = qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton o;
        o.initFrom(c);
        o.text = c->text();
        return report(c->text(), st->subElementRect(QStyle::SE_CheckBoxContents, &o, c));
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        if (b->autoDefault())
            o.features |= QStyleOptionButton::AutoDefaultButton;
        return report(b->text(), st->subElementRect(QStyle::SE_PushButtonContents, &o, b));
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        return report(g->title(), st->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g));
    }
    if (auto* l = qobject_cast<const QLabel*>(w))
        return report(l->text(), l->contentsRect(), l->buddy() != nullptr);
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.editable = false;
        const QRect field = st->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        QString out;
        for (int i = 0; i < c->count(); ++i)
            out += report(c->itemText(i), field);
        return out;
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        QStyleOptionFrame o;
        o.initFrom(e);
        o.lineWidth = st->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e);
        const QRect field = st->subElementRect(QStyle::SE_LineEditContents, &o, e).adjusted(2, 0, -2, 0);
        return report(QStringLiteral("4.0"), field);
    }
    return {};
}

// The part of a control that shows something: a label's text where its
// alignment puts it, an option's or check box's indicator and text, the whole
// of any other control. Controls may share empty room, as the design has them.
inline QRect VisibleRect(const QWidget* w)
{
    const QRect g = w->geometry();
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty())
            return {};
        const QSize text = l->fontMetrics().size(0, l->text()).boundedTo(g.size());
        return QStyle::alignedRect(l->layoutDirection(), l->alignment(), text, g);
    }
    if (qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w))
        return {g.topLeft(), QSize(std::min(w->sizeHint().width(), g.width()), g.height())};
    return g;
}

// Visible controls whose visible parts overlap, controls that leave their
// container, and texts that do not fit.
inline QString LayoutFaults(const QWidget* root)
{
    QString out;
    auto shown = [root](const QWidget* w) {
        return w && !w->isWindow() && w->isVisibleTo(root) && !w->inherits("QComboBoxPrivateContainer");
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!shown(w))
            continue;
        // A surface larger than its scroll area's view is what scrolls.
        const bool scrolled = w->parentWidget()->objectName() == QLatin1String("qt_scrollarea_viewport");
        if (!scrolled && !w->parentWidget()->rect().contains(w->geometry()))
            out += w->objectName() + " leaves its container\n";
        out += ClippedText(w);
        const QRect mine = VisibleRect(w);
        for (const QObject* o : w->parentWidget()->children()) {
            auto* sib = qobject_cast<const QWidget*>(o);
            if (shown(sib) && sib != w && w->objectName() < sib->objectName() &&
                VisibleRect(sib).intersects(mine))
                out += w->objectName() + " overlaps " + sib->objectName() + "\n";
        }
    }
    return out;
}

} // namespace zemtest
