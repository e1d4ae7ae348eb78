// Keyboard and screen reader: mnemonics unique in the window, Esc, the first
// focus, the wheel over controls of a scrolled page, accessible names.
#include <QAccessible>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

#include "ui/accessibility.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/layout_fit.h"
#include "ui/mnemonics.h"

void frmZEM_Setup_Main::SetUpKeyboardAndReader()
{
    // Esc leaves the window as Cancel does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("escZEM_Cancel");
    connect(escape, &QShortcut::activated, this, [this] { btnZEM_Cancel_Click(); });

    // The scroll area is no stop of its own: the focus starts on the first
    // control and Tab goes from control to control.
    scrZEM_Content->setFocusPolicy(Qt::NoFocus);
    cmbZEM_GLDriver->setFocus(Qt::OtherFocusReason);

    // Sliders and lists take the wheel only with the focus: a wheel over
    // them scrolls the page instead of changing a value in passing.
    for (QWidget* w : fraZEM_Content->findChildren<QWidget*>()) {
        if (qobject_cast<QSlider*>(w) || qobject_cast<QComboBox*>(w)) {
            w->setFocusPolicy(Qt::StrongFocus);
            w->installEventFilter(this);
        }
    }
    for (QComboBox* list : {cmbZEM_GLDriver, cmbZEM_Resolution, cmbZEM_3DSoundOptions, cmbZEM_Map})
        zemui::MarkNamedList(list);

    // OK is the window's default button: Enter presses it wherever the
    // focused control does not use Enter itself (a button presses itself,
    // an open list takes its entry). Not an auto-default button, so that
    // it stays the default after the focus has been on it.
    btnZEM_OK->setAutoDefault(false);
    btnZEM_OK->setDefault(true);

    for (const auto& group : OptionGroups()) {
        for (QRadioButton* option : group) {
            connect(option, &QRadioButton::toggled, this, [this] { KeepTabStopsOnSelectedOptions(); });
            // Qt moves the stop to an option the arrows have focused; it
            // goes back to the selected one once the focus leaves.
            option->installEventFilter(this);
        }
    }
    KeepTabStopsOnSelectedOptions();
}

std::vector<std::vector<QRadioButton*>> frmZEM_Setup_Main::OptionGroups() const
{
    auto list = [](const auto& options) { return std::vector<QRadioButton*>(options.begin(), options.end()); };
    return {list(optZEM_Fullscreen), list(optZEM_FancyMenu), list(optLanguage), list(optGUILanguage)};
}

void frmZEM_Setup_Main::KeepTabStopsOnSelectedOptions()
{
    for (const auto& group : OptionGroups()) {
        QRadioButton* stop = nullptr;
        for (QRadioButton* option : group)
            if (option->isChecked() && option->isEnabled())
                stop = option;
        for (QRadioButton* option : group)
            if (!stop && option->isEnabled())
                stop = option;
        for (QRadioButton* option : group)
            if (!option->hasFocus())
                option->setFocusPolicy(option == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void frmZEM_Setup_Main::keyPressEvent(QKeyEvent* event)
{
    // Keys the focused control left unused arrive here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btnZEM_OK->isEnabled()) {
        btnZEM_OK->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmZEM_Setup_Main::WheelGoesToPage(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->hasFocus() || !(qobject_cast<QSlider*>(w) || qobject_cast<QComboBox*>(w)))
        return false;
    QCoreApplication::sendEvent(scrZEM_Content->viewport(), event);
    return true;
}

std::vector<QWidget*> frmZEM_Setup_Main::MnemonicTargets() const
{
    std::vector<QWidget*> targets = {btnZEM_OK, btnZEM_Cancel, btnZEM_StartQuel, btnZEM_About};
    // Then in tab order: a label or frame stands for the list or slider it
    // holds, the frame of an option group for its options (arrow keys choose
    // among them). Options greyed for the whole run come last.
    const std::vector<QWidget*> inTabOrder = {
        lblZEM_GLDriver, fraZEM_Fullscreen, fraZEM_Resolution, fraZEM_Gamma, fraZEM_FancyMenu,
        btnZEM_GraphicDefaults, fraZEM_MasterVolume, fraZEM_AmbientVolume, fraZEM_InterfaceVolume,
        fraZEM_CinematicVolume, fraZEM_MusicVolume, lblZEM_3DSoundOptions, btnZEM_SoundDefaults,
        fraZEM_Language, btnZEM_Set, chkZEM_Addision[0], chkZEM_Addision[1], chkZEM_Other[0],
        lblZEM_TestMap, btnZEM_TestMap, fraZEM_GUILanguage, chkZEM_Random, btnZEM_AddSteam,
        chkZEM_Addision[2], chkZEM_Addision[3], chkZEM_Other[1],
    };
    targets.insert(targets.end(), inTabOrder.begin(), inTabOrder.end());
    return targets;
}

void frmZEM_Setup_Main::ShowCaptions(std::vector<std::pair<QWidget*, QString>> captions)
{
    const std::vector<QWidget*> targets = MnemonicTargets();
    QStringList ordered;
    for (QWidget* t : targets) {
        auto it = std::find_if(captions.begin(), captions.end(), [t](const auto& c) { return c.first == t; });
        ordered << (it != captions.end() ? it->second : QString());
    }
    const QStringList marked = zemui::UniqueMnemonics(ordered);
    for (auto& [control, text] : captions) {
        const auto at = std::find(targets.begin(), targets.end(), control);
        text = at != targets.end() ? marked[at - targets.begin()] : zemui::StripMnemonic(text);
        zemui::SetCaption(control, text);
    }
    SetAccessibleNames();
}

void frmZEM_Setup_Main::SetAccessibleNames()
{
    auto name = [](const QString& caption) { return zemui::StripMnemonic(caption).trimmed(); };
    // A list is named by its label, not by the entry it shows.
    cmbZEM_GLDriver->setAccessibleName(name(lblZEM_GLDriver->text()));
    cmbZEM_3DSoundOptions->setAccessibleName(name(lblZEM_3DSoundOptions->text()));
    cmbZEM_Map->setAccessibleName(name(lblZEM_TestMap->text()));
    cmbZEM_Resolution->setAccessibleName(name(fraZEM_Resolution->title()));
    // A slider and its value box by the frame they sit in.
    const std::array<std::tuple<QGroupBox*, QSlider*, QLineEdit*>, 6> valued = {{
        {fraZEM_Gamma, sldZEM_Gamma, txtZEM_Gamma},
        {fraZEM_MasterVolume, sldZEM_MasterVolume, txtZEM_MasterVolume},
        {fraZEM_AmbientVolume, sldZEM_AmbientVolume, txtZEM_AmbientVolume},
        {fraZEM_InterfaceVolume, sldZEM_InterfaceVolume, txtZEM_InterfaceVolume},
        {fraZEM_CinematicVolume, sldZEM_CinematicVolume, txtZEM_CinematicVolume},
        {fraZEM_MusicVolume, sldZEM_MusicVolume, txtZEM_MusicVolume},
    }};
    for (const auto& [frame, slider, box] : valued) {
        slider->setAccessibleName(name(frame->title()));
        box->setAccessibleName(name(frame->title()));
    }
    // The four large frames are titled by their header labels.
    const std::array<std::pair<QGroupBox*, QLabel*>, 4> headed = {{
        {fraZEM_Video_Options, lblZEM_Video_Options},
        {fraZEM_Audio_Options, lblZEM_Audio_Options},
        {fraZEM_Misc_Options, lblZEM_Misc_Options},
        {fraZEM_ZEMSetup_Options, lblZEM_ZEMSetupOptions},
    }};
    for (const auto& [frame, label] : headed)
        frame->setAccessibleName(name(label->text()));
    // Frames with a title of their own are named by it, without its blanks.
    for (QGroupBox* frame : fraZEM_Content->findChildren<QGroupBox*>())
        if (!frame->title().isEmpty())
            frame->setAccessibleName(name(frame->title()));
    imgZEM_Logo->setAccessibleName(QStringLiteral("Quellmark"));
}

void frmZEM_Setup_Main::ShowScriptOptionReason()
{
    chkZEM_Addision[0]->setToolTip(chkZEM_Addision[0]->isEnabled() ? QString() : noLanguageTip_);
}
