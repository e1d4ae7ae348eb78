#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QSlider>

#include "config/cfg_file.h"

namespace zemui {

namespace {

constexpr const char* kTenthsProperty = "zemTenths";
constexpr const char* kNamedListProperty = "zemNamedList";

QString Tenths(int position)
{
    return QString::fromStdString(modZEM_Setup_Main::FormatDecimal(position / 10.0));
}

class TenthsSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TenthsSlider(QSlider* s) : QAccessibleWidget(s, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Tenths(slider()->sliderPosition());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->sliderPosition() / 10.0; }
    QVariant maximumValue() const override { return slider()->maximum() / 10.0; }
    QVariant minimumValue() const override { return slider()->minimum() / 10.0; }
    QVariant minimumStepSize() const override { return 0.1; }

    // A change from an assistive tool is the user's move: the value box
    // follows it as it follows a drag.
    void setCurrentValue(const QVariant& value) override
    {
        QSlider* s = slider();
        s->setSliderPosition(qRound(value.toDouble() * 10.0));
        emit s->actionTriggered(QAbstractSlider::SliderMove);
    }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// A drop-down list named by its label, its entry as the value. Qt names a
// list by its entry on Linux, so a reader would hear "Open GL" for the
// graphics driver list.
class NamedList : public QAccessibleWidget {
public:
    explicit NamedList(QComboBox* c) : QAccessibleWidget(c, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view() && list()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QSlider") && object->property(kTenthsProperty).toBool())
        return new TenthsSlider(static_cast<QSlider*>(widget));
    if (className == QLatin1String("QComboBox") && object->property(kNamedListProperty).toBool())
        return new NamedList(static_cast<QComboBox*>(widget));
    if (className == QLatin1String("frmZEM_Setup_Main"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void MarkTenthsSlider(QSlider* slider)
{
    slider->setProperty(kTenthsProperty, true);
}


void MarkNamedList(QComboBox* list)
{
    list->setProperty(kNamedListProperty, true);
}

} // namespace zemui
