// Settings, value displays, defaults and logo rotation of the main window.
// The rules live in config/; this file only moves values between the record
// and the controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "config/cfg_file.h"
#include "config/game_settings.h"
#include "config/missing_cfg.h"
#include "core/file_exists.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/ui_hooks.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/tool_settings.h"

using modZEM_Setup_Main::GameSettings;

namespace {

constexpr int kLogoCount = 11; // pictures in the pool, numbered 0 to 10

// Values from the files may lie outside what a control can show; they are
// clamped into its range (an empty list gets no selection).
void SetListIndex(QComboBox* list, int index)
{
    list->setCurrentIndex(list->count() > 0 ? std::clamp(index, 0, list->count() - 1) : -1);
}

void SetPosition(QSlider* slider, int position)
{
    slider->setValue(std::clamp(position, slider->minimum(), slider->maximum()));
}

// The display rule: the position as the game value, one decimal. Uses the
// slider position, which during a user's move is ahead of value().
void ShowValue(const QSlider* slider, QLineEdit* display)
{
    display->setText(QString::fromStdString(modZEM_Setup_Main::FormatDecimal(slider->sliderPosition() / 10.0)));
}

// A logo option from "ZEM Setup.ini": a whole number from 0 to max, written
// as digits with an optional sign. Anything else (empty, text, a fraction,
// out of range) counts as 0.
int StoredOption(const char* key, int max)
{
    const std::string text = modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "System", key);
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < 0 || value > max)
        return 0;
    return value;
}


// Each game setting's control, declared once: the load, the save and the
// two default buttons all go through this list.
enum class ControlKind { List, Options, Slider, Check };
enum class DefaultsGroup { Video, Audio, None };
struct ControlRow {
    modZEM_Setup_Main::FieldRef member;
    ControlKind kind;
    DefaultsGroup group;
    QWidget* control;        // the list, slider or check box; the "on" option
    QRadioButton* onOption;  // Options: the one that means "on", and the other
    QRadioButton* offOption;
    QLineEdit* display;      // Slider: its value display
};

ControlRow List(modZEM_Setup_Main::FieldRef member, DefaultsGroup group, QComboBox* list)
{
    return {member, ControlKind::List, group, list, nullptr, nullptr, nullptr};
}
ControlRow Options(modZEM_Setup_Main::FieldRef member, DefaultsGroup group, QRadioButton* on, QRadioButton* off)
{
    return {member, ControlKind::Options, group, on, on, off, nullptr};
}
ControlRow Slider(modZEM_Setup_Main::FieldRef member, DefaultsGroup group, QSlider* slider, QLineEdit* display)
{
    return {member, ControlKind::Slider, group, slider, nullptr, nullptr, display};
}
ControlRow Check(modZEM_Setup_Main::FieldRef member, DefaultsGroup group, QCheckBox* box)
{
    return {member, ControlKind::Check, group, box, nullptr, nullptr, nullptr};
}

std::vector<ControlRow> ControlRows(const frmZEM_Setup_Main& w)
{
    using G = DefaultsGroup;
    using S = GameSettings;
    return {
        List(&S::GlDriver, G::Video, w.cmbZEM_GLDriver),
        Options(&S::Fullscreen, G::Video, w.optZEM_Fullscreen[0], w.optZEM_Fullscreen[1]),
        List(&S::GlMode, G::Video, w.cmbZEM_Resolution),
        Slider(&S::Gamma, G::Video, w.sldZEM_Gamma, w.txtZEM_Gamma),
        Options(&S::FancyMenu, G::Video, w.optZEM_FancyMenu[1], w.optZEM_FancyMenu[0]),
        Slider(&S::AmbientVolume, G::Audio, w.sldZEM_AmbientVolume, w.txtZEM_AmbientVolume),
        Slider(&S::DialogVolume, G::Audio, w.sldZEM_CinematicVolume, w.txtZEM_CinematicVolume),
        Slider(&S::InterfaceVolume, G::Audio, w.sldZEM_InterfaceVolume, w.txtZEM_InterfaceVolume),
        Slider(&S::MasterVolume, G::Audio, w.sldZEM_MasterVolume, w.txtZEM_MasterVolume),
        Slider(&S::MusicVolume, G::Audio, w.sldZEM_MusicVolume, w.txtZEM_MusicVolume),
        List(&S::Sound3DProvider, G::Audio, w.cmbZEM_3DSoundOptions),
        Check(&S::Debug, G::None, w.chkZEM_Other[0]),
    };
}

int FieldValue(const ControlRow& row, const GameSettings& s)
{
    return std::visit([&s](auto member) { return static_cast<int>(s.*member); }, row.member);
}

void SetField(const ControlRow& row, GameSettings& s, int value)
{
    std::visit(
        [&s, value](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            s.*member = static_cast<T>(value);
        },
        row.member);
}

// The setting's value into its control (a slider's display too: a position
// set from code raises no scroll handler).
void ShowSetting(const ControlRow& row, const GameSettings& s)
{
    const int value = FieldValue(row, s);
    switch (row.kind) {
    case ControlKind::List:
        SetListIndex(static_cast<QComboBox*>(row.control), value);
        break;
    case ControlKind::Options:
        (value ? row.onOption : row.offOption)->setChecked(true);
        break;
    case ControlKind::Slider:
        SetPosition(static_cast<QSlider*>(row.control), value);
        ShowValue(static_cast<QSlider*>(row.control), row.display);
        break;
    case ControlKind::Check:
        frmZEM_Setup_Main::SetCheckValue(static_cast<QCheckBox*>(row.control), value ? 1 : 0);
        break;
    }
}

// The control's value into the setting. The value displays are output
// only; the sliders hold the values.
void TakeSetting(const ControlRow& row, GameSettings& s)
{
    switch (row.kind) {
    case ControlKind::List:
        SetField(row, s, static_cast<QComboBox*>(row.control)->currentIndex());
        break;
    case ControlKind::Options:
        SetField(row, s, row.onOption->isChecked() ? 1 : 0);
        break;
    case ControlKind::Slider:
        SetField(row, s, static_cast<QSlider*>(row.control)->value());
        break;
    case ControlKind::Check:
        SetField(row, s, frmZEM_Setup_Main::CheckValue(static_cast<QCheckBox*>(row.control)) == 1 ? 1 : 0);
        break;
    }
}

// Enabling a running timer keeps its current interval.
void EnableTimer(QTimer* timer, bool on)
{
    if (!on)
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}

} // namespace

bool frmZEM_Setup_Main::LoadSettings()
{
    // Both files are read before any control changes, so a failed read
    // leaves the window and every file as they were. A file the game has not
    // written yet gives the defaults of its settings.
    GameSettings s;
    try {
        const modZEM_Setup_Main::LoadedGameSettings loaded = modZEM_Setup_Main::LoadGameSettings();
        s = modZEM_Setup_Main::ClampedToRanges(loaded.values);
        cfgFound_ = loaded.found;
    } catch (const zem::Error& e) {
        modZEM_Setup_Main::ShowErrorMessage("LoadFailed.Message", e);
        return false;
    }

    for (const ControlRow& row : ControlRows(*this))
        ShowSetting(row, s);

    // The logo state. Ticking the box runs its click handler, which stores
    // the state again and starts the timer.
    loading_ = true;
    SetCheckValue(chkZEM_Random, StoredOption("Random.Clock", 1));
    loading_ = false;
    if (CheckValue(chkZEM_Random) == 1) {
        EnableTimer(tmrZEM_Setup, true);
    } else {
        EnableTimer(tmrZEM_Setup, false);
        // txtImage keeps the number drawn at load: switching the rotation on
        // and off again stores that one.
        ShowLogoPicture(StoredOption("Random.Image", kLogoCount - 1));
    }

    if (!cfgFound_.all())
        platform::ShowMessageBox(modZEM_Setup_Main::MissingCfgMessageText("CfgMissing.Message", cfgFound_),
                                 modZEM_Setup_Main::Text("Form.Caption"), platform::MbInfo);
    RefreshCfgNote();
    return true;
}

void frmZEM_Setup_Main::RefreshCfgNote()
{
    // A file the game has written since the load is saved into from now on:
    // the values on screen are what the player sees and saves.
    if (!cfgFound_.settings && modFileOps::FileExists(modZEM_Setup_Main::SettingsCfgPath))
        cfgFound_.settings = true;
    if (!cfgFound_.defaults && modFileOps::FileExists(modZEM_Setup_Main::DefaultCfgPath))
        cfgFound_.defaults = true;
    if (cfgFound_.all()) {
        lblZEM_CfgNote->hide();
        return;
    }
    QStringList names, paths;
    for (const std::string& path : modZEM_Setup_Main::MissingCfgFiles(cfgFound_)) {
        const QString p = QString::fromStdString(path);
        paths << p;
        names << p.section(QLatin1Char('/'), -1);
    }
    lblZEM_CfgNote->setText(QString::fromStdString(modZEM_Setup_Main::Text("CfgMissing.Note")) +
                            QStringLiteral(" ") + names.join(QStringLiteral(", ")));
    lblZEM_CfgNote->setToolTip(paths.join(QLatin1Char('\n')));
    lblZEM_CfgNote->setAccessibleName(lblZEM_CfgNote->text());
    lblZEM_CfgNote->show();
}

bool frmZEM_Setup_Main::SaveSettings()
{
    GameSettings s;
    for (const ControlRow& row : ControlRows(*this))
        TakeSetting(row, s);

    // Each file is replaced whole or not at all, and neither when a line of
    // one cannot be rewritten; a failure is reported instead of success. A
    // file the game has not written yet stays unwritten; one it has written
    // since the load is written too.
    RefreshCfgNote();
    try {
        modZEM_Setup_Main::WriteGameSettings(s, cfgFound_);
    } catch (const zem::Error& e) {
        modZEM_Setup_Main::ShowErrorMessage("SaveFailed.Message", e);
        return false;
    }
    RefreshCfgNote();
    return true;
}

void frmZEM_Setup_Main::sldZEM_Gamma_Scroll() { ShowValue(sldZEM_Gamma, txtZEM_Gamma); }
void frmZEM_Setup_Main::sldZEM_MasterVolume_Scroll() { ShowValue(sldZEM_MasterVolume, txtZEM_MasterVolume); }
void frmZEM_Setup_Main::sldZEM_AmbientVolume_Scroll() { ShowValue(sldZEM_AmbientVolume, txtZEM_AmbientVolume); }
void frmZEM_Setup_Main::sldZEM_InterfaceVolume_Scroll()
{
    ShowValue(sldZEM_InterfaceVolume, txtZEM_InterfaceVolume);
}
void frmZEM_Setup_Main::sldZEM_CinematicVolume_Scroll()
{
    ShowValue(sldZEM_CinematicVolume, txtZEM_CinematicVolume);
}
void frmZEM_Setup_Main::sldZEM_MusicVolume_Scroll() { ShowValue(sldZEM_MusicVolume, txtZEM_MusicVolume); }

void frmZEM_Setup_Main::btnZEM_GraphicDefaults_Click()
{
    if (modZEM_Setup_Main::ShowTextMessage("GraphicDefaults.Message", platform::MbQuestion) != platform::IdYes)
        return;
    // The default values come from the record's defaults; only the video
    // controls take them. Nothing is written until the next save.
    GameSettings d;
    modZEM_Setup_Main::ApplyVideoDefaults(d);
    for (const ControlRow& row : ControlRows(*this))
        if (row.group == DefaultsGroup::Video)
            ShowSetting(row, d);
}

void frmZEM_Setup_Main::btnZEM_SoundDefaults_Click()
{
    if (modZEM_Setup_Main::ShowTextMessage("SoundDefaults.Message", platform::MbQuestion) != platform::IdYes)
        return;
    GameSettings d;
    modZEM_Setup_Main::ApplyAudioDefaults(d);
    for (const ControlRow& row : ControlRows(*this))
        if (row.group == DefaultsGroup::Audio)
            ShowSetting(row, d);
}

void frmZEM_Setup_Main::tmrZEM_Setup_Timer()
{
    // Any picture but the current one; each of the eleven equally likely.
    const int current = txtImage->text().toInt();
    int n = 0;
    do {
        n = static_cast<int>(static_cast<double>(Rnd()) * kLogoCount + 1) - 1;
        n = std::clamp(n, 0, kLogoCount - 1);
    } while (n == current);
    ShowLogoPicture(n);
    txtImage->setText(QString::number(n));
}

void frmZEM_Setup_Main::chkZEM_Random_Click()
{
    const int value = CheckValue(chkZEM_Random);
    EnableTimer(tmrZEM_Setup, value == 1);
    // The picture drawn last is the one the next start shows.
    const std::string image = value == 1 ? "0" : txtImage->text().toStdString();
    try {
        zemui::WriteToolSetting("System", "Random.Clock", std::to_string(value));
        zemui::WriteToolSetting("System", "Random.Image", image);
    } catch (const zem::Error& e) {
        // The rotation follows the box for this session; only the next start
        // loses it. The load's own store of the same state stays silent, so
        // a read-only installation opens without a box.
        if (!loading_)
            modZEM_Setup_Main::ShowErrorMessage("IniWriteFailed.Message", e);
    }
}
