// The main window: its controls and their places, the load sequence, the
// captions in the interface language, and the About and Cancel commands.
#include "ui/frmZEM_Setup_Main.h"
#include "content/registry.h"
#include "ui/startup_preload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProxyStyle>
#include <QRawFont>
#include <QResource>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWindow>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOption>
#include <QStylePainter>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <map>
#include <system_error>
#include <type_traits>

#include "content/content_options.h"
#include "content/language_switch.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/app.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "ui/accessibility.h"
#include "ui/frmZEM_About.h"
#include "ui/layout_cache.h"
#include "ui/layout_fit.h"
#include "ui/qt_hooks.h"
#include "ui/tool_settings.h"
#include "ui/logo_pictures.h"
#include "ui/mnemonics.h"
#include "ui/picture_codecs.h"

using modZEM_Setup_Main::GuiLanguage;
using modZEM_Setup_Main::IniPath;
using modZEM_Setup_Main::ReadIniValue;
using modZEM_Setup_Main::VersionFilePath;

namespace {

// The interface languages in array order; also the INI section names.
const std::array<const char*, 4> kLanguageNames = {"English", "German", "Czech", "French"};

const QStringList kDriverEntries = {"Open GL", "3Dfx"};
const QStringList kResolutionEntries = {"320x200",  "400x300",  "512x384",  "640x480 (LowRes)",   "800x600",
                                        "960x720",  "1024x768", "1152x864", "1280x960 (HighRes)", "1600x1200"};
const QStringList kSound3DEntries = {"Aus", "EAX", "A3D", "Automatic"};

// The widest value a slider's text box shows.
const QString kWidestValueText = QStringLiteral("4.0");

enum class Form { Plain, Padded, TrailingBlank, Original };

QString Formed(const QString& text, Form form)
{
    switch (form) {
    case Form::Padded:
        return QStringLiteral(" ") + text + QStringLiteral(" ");
    case Form::TrailingBlank:
        return text + QStringLiteral(" ");
    case Form::Original:
        return text + QStringLiteral(" (Original)");
    case Form::Plain:
        break;
    }
    return text;
}

struct CaptionRow {
    QWidget* control;
    const char* key;
    Form form;
};

struct HeaderRow {
    QLabel* label;
    const char* key;
};

// The map names built into the program, sorted as the list shows them.
QStringList MapNames()
{
    QStringList names;
    QFile file(QStringLiteral(":/maps.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString name = QString::fromUtf8(line).trimmed();
            if (!name.isEmpty())
                names << name;
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// The frames that carry a header label instead of a title: the border line
// runs through the middle of the label's line, which covers it.
class HeaderFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect.setTop(fontMetrics().height() / 2);
        frame.lineWidth = 1;
        frame.midLineWidth = 0;
        painter.drawPrimitive(QStyle::PE_FrameGroupBox, frame);
    }
};

template <typename T> T* Make(QWidget* parent, const QString& name)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    if constexpr (std::is_base_of_v<QLabel, T>)
        w->setTextFormat(Qt::PlainText); // texts come from files: markup shows as written
    return w;
}

QString Indexed(const char* array, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(i);
}

// The rows of the caption table from the interface language frame's title on
// (the window title and the header labels come first, see ApplyCaptions).
std::vector<CaptionRow> CaptionRows(const frmZEM_Setup_Main& f)
{
    return {
        {f.fraZEM_GUILanguage, "GUILanguage.Caption", Form::TrailingBlank},
        {f.optGUILanguage[0], "GUILanguage.English", Form::Plain},
        {f.optGUILanguage[1], "GUILanguage.German", Form::Plain},
        {f.optGUILanguage[2], "GUILanguage.Czech", Form::Plain},
        {f.optGUILanguage[3], "GUILanguage.French", Form::Plain},
        {f.chkZEM_Random, "Random.Caption", Form::Plain},
        {f.lblZEM_GLDriver, "GLDriver.Caption", Form::Plain},
        {f.fraZEM_Fullscreen, "Fullscreen.Caption", Form::Padded},
        {f.optZEM_Fullscreen[0], "Fullscreen.Caption", Form::Plain},
        {f.optZEM_Fullscreen[1], "Windowed.Caption", Form::Plain},
        {f.fraZEM_Resolution, "Resolution.Caption", Form::Padded},
        {f.fraZEM_Gamma, "Gamma.Caption", Form::Padded},
        {f.fraZEM_FancyMenu, "FancyMenu.Caption", Form::Padded},
        {f.optZEM_FancyMenu[0], "FancyMenu.Off", Form::Plain},
        {f.optZEM_FancyMenu[1], "FancyMenu.On", Form::Plain},
        {f.fraZEM_MasterVolume, "MasterVolume.Caption", Form::Padded},
        {f.fraZEM_AmbientVolume, "AmbientVolume.Caption", Form::Padded},
        {f.fraZEM_InterfaceVolume, "InterfaceVolume.Caption", Form::Padded},
        {f.fraZEM_CinematicVolume, "CinematicVolume.Caption", Form::Padded},
        {f.fraZEM_MusicVolume, "MusicVolume.Caption", Form::Padded},
        {f.lblZEM_3DSoundOptions, "3DSoundOptions.Caption", Form::Plain},
        {f.btnZEM_SoundDefaults, "SoundDefaults.Caption", Form::Plain},
        {f.btnZEM_GraphicDefaults, "GraphicDefaults.Caption", Form::Plain},
        {f.fraZEM_Language, "GameLanguage.Caption", Form::TrailingBlank},
        {f.optLanguage[0], "GUILanguage.English", Form::Original},
        {f.optLanguage[1], "GUILanguage.German", Form::Plain},
        {f.optLanguage[2], "GUILanguage.Czech", Form::Plain},
        {f.optLanguage[3], "GUILanguage.French", Form::Plain},
        {f.btnZEM_Set, "Set.Caption", Form::Plain},
        {f.fraZEM_Additions, "Additions.Caption", Form::TrailingBlank},
        {f.chkZEM_Addision[0], "Additions.1", Form::Plain},
        {f.chkZEM_Addision[1], "Additions.2", Form::Plain},
        {f.chkZEM_Addision[2], "Additions.3", Form::Plain},
        {f.chkZEM_Addision[3], "Additions.4", Form::Plain},
        // (the enabled state of the first content option is set here)
        {f.fraZEM_Other, "Other.Caption", Form::TrailingBlank},
        {f.chkZEM_Other[0], "Other.1", Form::Plain},
        {f.chkZEM_Other[1], "Other.2", Form::Plain},
        {f.lblZEM_TestMap, "TestMap.Caption", Form::Plain},
        {f.btnZEM_TestMap, "StartTestMap.Caption", Form::Plain},
        {f.btnZEM_OK, "OK.Caption", Form::Plain},
        {f.btnZEM_Cancel, "Cancel.Caption", Form::Plain},
        {f.btnZEM_StartQuel, "Quel.Caption", Form::Plain},
        {f.btnZEM_About, "About.Caption", Form::Plain},
        {f.btnZEM_AddSteam, "AddSteam.Caption", Form::Plain},
    };
}

std::array<HeaderRow, 4> HeaderRows(const frmZEM_Setup_Main& f)
{
    return {{{f.lblZEM_Video_Options, "Video.Caption"},
             {f.lblZEM_Audio_Options, "Audio.Caption"},
             {f.lblZEM_Misc_Options, "Misc.Caption"},
             {f.lblZEM_ZEMSetupOptions, "ZEMSetup.Caption"}}};
}

QIcon WindowIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        const QResource png(QStringLiteral(":/icon/zem-setup-%1.png").arg(size));
        const QImage image = zemui::DecodePng(png.uncompressedData());
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

frmZEM_Setup_Main::frmZEM_Setup_Main(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmZEM_Setup_Main");
    style_ = zemui::UseWindowStyle();
    // Before the first control: a reader may ask about a control as soon as
    // it changes.
    zemui::InstallAccessibility();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // A float from 24 random bits is always below 1.
    Rnd = [this] { return static_cast<float>(std::uniform_int_distribution<uint32_t>(0, (1u << 24) - 1)(rng_)) /
                          static_cast<float>(1u << 24); };

    // The controls sit on one surface of the design's size. It fills the
    // window; only where the screen is too small for it at a readable scale
    // does it scroll inside the window.
    scrZEM_Content = Make<QScrollArea>(this, "scrZEM_Content");
    scrZEM_Content->setFrameShape(QFrame::NoFrame);
    scrZEM_Content->setWidgetResizable(false);
    fraZEM_Content = new QWidget;
    fraZEM_Content->setObjectName("fraZEM_Content");
    scrZEM_Content->setWidget(fraZEM_Content);
    fraZEM_Commands = new QWidget(this);
    fraZEM_Commands->setObjectName("fraZEM_Commands");
    fraZEM_Commands->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrZEM_Content);
    layout->addWidget(fraZEM_Commands);

    BuildControls();

    // The smallest scale at which the font is no smaller than the design's
    // and every caption of every language fits its control. Found once for
    // the same texts, font, screen and program, then taken from the cache.
    const std::string fitKey = zemui::LayoutScaleKey(LayoutFitInputs());
    if (const auto cached = zemui::CachedLayoutScale(fitKey)) {
        scale_ = *cached;
        LayoutControls();
    } else {
        scale_ = zemui::FontScale(font());
        LayoutControls();
        for (int step = 0; step < 200 && !CaptionsFitAllLanguages(); ++step) {
            scale_ *= 1.01;
            LayoutControls();
        }
        zemui::StoreLayoutScale(fitKey, scale_);
    }
    FitToScreen();
    ConnectSignals();
    SetUpKeyboardAndReader();
}

frmZEM_Setup_Main::~frmZEM_Setup_Main() = default;

int frmZEM_Setup_Main::Px(int twips) const
{
    return zemui::TwipsToPixels(twips, scale_);
}

void frmZEM_Setup_Main::Place(QWidget* w, int left, int top, int width, int height) const
{
    zemui::PlaceTwips(w, scale_, left, top, width, height);
}

void frmZEM_Setup_Main::BuildControls()
{
    // Created in tab order: the columns left to right, then the commands.
    imgZEM_LogoFrame = Make<QLabel>(fraZEM_Content, "imgZEM_LogoFrame");
    imgZEM_LogoFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    imgZEM_LogoFrame->setLineWidth(2);
    imgZEM_Logo = Make<QLabel>(imgZEM_LogoFrame, "imgZEM_Logo");
    imgZEM_Logo->setScaledContents(true);
    imgZEM_Logo->installEventFilter(this);

    // Hidden state: the current logo number, the language names.
    txtImage = Make<QLineEdit>(fraZEM_Content, "txtImage");
    txtImage->setText("1");
    txtImage->hide();
    fraGUIHiddenLanguage = Make<QGroupBox>(fraZEM_Content, "fraGUIHiddenLanguage");
    for (int i = 0; i < 4; ++i) {
        optGUIHiddenLanguage[i] = Make<QRadioButton>(fraGUIHiddenLanguage, Indexed("optGUIHiddenLanguage", i));
        optGUIHiddenLanguage[i]->setText(kLanguageNames[i]);
        optGUIHiddenLanguage[i]->setEnabled(i < 2);
    }
    optGUIHiddenLanguage[0]->setChecked(true);
    fraGUIHiddenLanguage->hide();

    auto valueBox = [](QWidget* parent, const char* name) {
        auto* box = Make<QLineEdit>(parent, name);
        box->setText("0");
        box->setReadOnly(true); // shows the slider's value; typing would change nothing
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    };
    auto slider = [](QWidget* parent, const char* name, int min, int max) {
        auto* s = Make<QSlider>(parent, name);
        s->setOrientation(Qt::Horizontal);
        zemui::MarkTenthsSlider(s); // before its first change tells a reader about it
        s->setRange(min, max);
        s->setValue(min);
        s->setSingleStep(1);
        s->setPageStep(5);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        return s;
    };
    auto optionPair = [](QWidget* parent, const char* name, std::array<QRadioButton*, 2>& pair) {
        for (int i = 0; i < 2; ++i)
            pair[i] = Make<QRadioButton>(parent, Indexed(name, i));
        pair[0]->setChecked(true);
    };
    auto button = [](QWidget* parent, const char* name) {
        auto* b = Make<QPushButton>(parent, name);
        b->setAutoDefault(true); // Enter presses the focused button
        return b;
    };

    fraZEM_Video_Options = new HeaderFrame(fraZEM_Content);
    fraZEM_Video_Options->setObjectName("fraZEM_Video_Options");
    lblZEM_Video_Options = Make<QLabel>(fraZEM_Video_Options, "lblZEM_Video_Options");
    lblZEM_GLDriver = Make<QLabel>(fraZEM_Video_Options, "lblZEM_GLDriver");
    lblZEM_GLDriver->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cmbZEM_GLDriver = Make<QComboBox>(fraZEM_Video_Options, "cmbZEM_GLDriver");
    fraZEM_Fullscreen = Make<QGroupBox>(fraZEM_Video_Options, "fraZEM_Fullscreen");
    optionPair(fraZEM_Fullscreen, "optZEM_Fullscreen", optZEM_Fullscreen);
    fraZEM_Resolution = Make<QGroupBox>(fraZEM_Video_Options, "fraZEM_Resolution");
    cmbZEM_Resolution = Make<QComboBox>(fraZEM_Resolution, "cmbZEM_Resolution");
    fraZEM_Gamma = Make<QGroupBox>(fraZEM_Video_Options, "fraZEM_Gamma");
    sldZEM_Gamma = slider(fraZEM_Gamma, "sldZEM_Gamma", 3, 40);
    txtZEM_Gamma = valueBox(fraZEM_Gamma, "txtZEM_Gamma");
    fraZEM_FancyMenu = Make<QGroupBox>(fraZEM_Video_Options, "fraZEM_FancyMenu");
    optionPair(fraZEM_FancyMenu, "optZEM_FancyMenu", optZEM_FancyMenu);
    btnZEM_GraphicDefaults = button(fraZEM_Video_Options, "btnZEM_GraphicDefaults");

    fraZEM_Audio_Options = new HeaderFrame(fraZEM_Content);
    fraZEM_Audio_Options->setObjectName("fraZEM_Audio_Options");
    lblZEM_Audio_Options = Make<QLabel>(fraZEM_Audio_Options, "lblZEM_Audio_Options");
    auto volume = [&](const char* frame, const char* sld, const char* txt, QGroupBox*& f, QSlider*& s, QLineEdit*& t) {
        f = Make<QGroupBox>(fraZEM_Audio_Options, frame);
        s = slider(f, sld, 0, 10);
        t = valueBox(f, txt);
    };
    volume("fraZEM_MasterVolume", "sldZEM_MasterVolume", "txtZEM_MasterVolume", fraZEM_MasterVolume,
           sldZEM_MasterVolume, txtZEM_MasterVolume);
    volume("fraZEM_AmbientVolume", "sldZEM_AmbientVolume", "txtZEM_AmbientVolume", fraZEM_AmbientVolume,
           sldZEM_AmbientVolume, txtZEM_AmbientVolume);
    volume("fraZEM_InterfaceVolume", "sldZEM_InterfaceVolume", "txtZEM_InterfaceVolume", fraZEM_InterfaceVolume,
           sldZEM_InterfaceVolume, txtZEM_InterfaceVolume);
    volume("fraZEM_CinematicVolume", "sldZEM_CinematicVolume", "txtZEM_CinematicVolume", fraZEM_CinematicVolume,
           sldZEM_CinematicVolume, txtZEM_CinematicVolume);
    volume("fraZEM_MusicVolume", "sldZEM_MusicVolume", "txtZEM_MusicVolume", fraZEM_MusicVolume, sldZEM_MusicVolume,
           txtZEM_MusicVolume);
    lblZEM_3DSoundOptions = Make<QLabel>(fraZEM_Audio_Options, "lblZEM_3DSoundOptions");
    lblZEM_3DSoundOptions->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cmbZEM_3DSoundOptions = Make<QComboBox>(fraZEM_Audio_Options, "cmbZEM_3DSoundOptions");
    btnZEM_SoundDefaults = button(fraZEM_Audio_Options, "btnZEM_SoundDefaults");

    fraZEM_Misc_Options = new HeaderFrame(fraZEM_Content);
    fraZEM_Misc_Options->setObjectName("fraZEM_Misc_Options");
    lblZEM_Misc_Options = Make<QLabel>(fraZEM_Misc_Options, "lblZEM_Misc_Options");
    fraZEM_Language = Make<QGroupBox>(fraZEM_Misc_Options, "fraZEM_Language");
    for (int i = 0; i < 4; ++i) {
        optLanguage[i] = Make<QRadioButton>(fraZEM_Language, Indexed("optLanguage", i));
        optLanguage[i]->setEnabled(i < 2);
    }
    optLanguage[0]->setChecked(true);
    btnZEM_Set = button(fraZEM_Language, "btnZEM_Set");
    fraZEM_Additions = Make<QGroupBox>(fraZEM_Misc_Options, "fraZEM_Additions");
    for (int i = 0; i < 4; ++i) {
        chkZEM_Addision[i] = Make<QCheckBox>(fraZEM_Additions, Indexed("chkZEM_Addision", i));
        chkZEM_Addision[i]->setEnabled(i < 2);
    }
    fraZEM_Other = Make<QGroupBox>(fraZEM_Misc_Options, "fraZEM_Other");
    for (int i = 0; i < 2; ++i)
        chkZEM_Other[i] = Make<QCheckBox>(fraZEM_Other, Indexed("chkZEM_Other", i));
    chkZEM_Other[1]->setEnabled(false);
    lblZEM_TestMap = Make<QLabel>(fraZEM_Other, "lblZEM_TestMap");
    lblZEM_TestMap->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cmbZEM_Map = Make<QComboBox>(fraZEM_Other, "cmbZEM_Map");
    btnZEM_TestMap = button(fraZEM_Misc_Options, "btnZEM_TestMap");

    fraZEM_ZEMSetup_Options = new HeaderFrame(fraZEM_Content);
    fraZEM_ZEMSetup_Options->setObjectName("fraZEM_ZEMSetup_Options");
    lblZEM_ZEMSetupOptions = Make<QLabel>(fraZEM_ZEMSetup_Options, "lblZEM_ZEMSetupOptions");
    fraZEM_GUILanguage = Make<QGroupBox>(fraZEM_ZEMSetup_Options, "fraZEM_GUILanguage");
    for (int i = 0; i < 4; ++i) {
        optGUILanguage[i] = Make<QRadioButton>(fraZEM_GUILanguage, Indexed("optGUILanguage", i));
        optGUILanguage[i]->setEnabled(i < 2);
    }
    optGUILanguage[0]->setChecked(true);
    chkZEM_Random = Make<QCheckBox>(fraZEM_ZEMSetup_Options, "chkZEM_Random");
    btnZEM_AddSteam = button(fraZEM_Content, "btnZEM_AddSteam");
    btnZEM_AddSteam->hide(); // until Steam is found (frm_steam.cpp)

    // Shown only while a game config file is missing (frm_settings.cpp).
    lblZEM_CfgNote = Make<QLabel>(fraZEM_Content, "lblZEM_CfgNote");
    lblZEM_CfgNote->setWordWrap(true);
    lblZEM_CfgNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblZEM_CfgNote->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    lblZEM_CfgNote->setMargin(3);
    lblZEM_CfgNote->hide();

    btnZEM_About = button(fraZEM_Content, "btnZEM_About");
    btnZEM_StartQuel = button(fraZEM_Content, "btnZEM_StartQuel");
    btnZEM_OK = button(fraZEM_Content, "btnZEM_OK");
    btnZEM_Cancel = button(fraZEM_Content, "btnZEM_Cancel");

    // Where the registry value goes and how the game starts (frm_wine_info.cpp).
    lblZEM_WineRegistry = Make<QLabel>(fraZEM_Content, "lblZEM_WineRegistry");
    lblZEM_WineStart = Make<QLabel>(fraZEM_Content, "lblZEM_WineStart");

    tmrZEM_Setup = new QTimer(this);
    tmrZEM_Setup->setObjectName("tmrZEM_Setup");
    tmrZEM_Setup->setInterval(15000);
    tmrZEM_Setup->start();

    // The labels name the lists below them; a mnemonic on one goes to its list.
    lblZEM_GLDriver->setBuddy(cmbZEM_GLDriver);
    lblZEM_3DSoundOptions->setBuddy(cmbZEM_3DSoundOptions);
    lblZEM_TestMap->setBuddy(cmbZEM_Map);

    // The header labels hide the border line under their text.
    for (const HeaderRow& row : HeaderRows(*this))
        row.label->setAutoFillBackground(true);
}

void frmZEM_Setup_Main::LayoutControls()
{
    fraZEM_Content->setFixedSize(Px(10965), Px(8415));

    Place(imgZEM_LogoFrame, 135, 90, 1695, 8265);
    Place(imgZEM_Logo, 0, 0, 1590, 8160);
    Place(fraZEM_Video_Options, 1890, 135, 2895, 5775);
    Place(fraZEM_Audio_Options, 4905, 135, 2895, 5775);
    Place(fraZEM_Misc_Options, 7965, 135, 2940, 5775);
    Place(fraZEM_ZEMSetup_Options, 1890, 6030, 2895, 2310);
    Place(btnZEM_StartQuel, 9225, 6120, 1590, 375);
    Place(btnZEM_OK, 9225, 7380, 1590, 375);
    Place(btnZEM_Cancel, 9225, 7875, 1590, 375);
    Place(btnZEM_About, 4905, 7875, 735, 375);
    Place(txtImage, 6030, 6165, 330, 285);
    Place(lblZEM_CfgNote, 4905, 6120, 4185, 1125);
    Place(fraGUIHiddenLanguage, 2070, 6255, 2535, 1455);

    auto optionColumn = [&](auto& options) {
        for (int i = 0; i < 4; ++i)
            Place(options[i], 135, 270 + 270 * i, 2220, 195);
    };
    optionColumn(optGUIHiddenLanguage);

    Place(lblZEM_Video_Options, 0, 0, 285, 285);
    Place(lblZEM_GLDriver, 540, 405, 1815, 285);
    Place(cmbZEM_GLDriver, 270, 630, 2355, 315);
    Place(fraZEM_Fullscreen, 135, 1125, 2625, 645);
    Place(optZEM_Fullscreen[0], 90, 270, 1185, 285);
    Place(optZEM_Fullscreen[1], 1305, 270, 1185, 285);
    Place(fraZEM_Resolution, 135, 1890, 2625, 645);
    Place(cmbZEM_Resolution, 135, 225, 2355, 315);
    Place(fraZEM_Gamma, 135, 2700, 2625, 645);
    Place(sldZEM_Gamma, 45, 225, 2040, 375);
    Place(txtZEM_Gamma, 2115, 225, 375, 330);
    Place(fraZEM_FancyMenu, 135, 4410, 2625, 645);
    Place(optZEM_FancyMenu[0], 90, 270, 1185, 285);
    Place(optZEM_FancyMenu[1], 1305, 270, 1185, 285);
    Place(btnZEM_GraphicDefaults, 630, 5175, 1590, 375);

    Place(lblZEM_Audio_Options, 0, 0, 285, 285);
    const std::array<std::tuple<QGroupBox*, QSlider*, QLineEdit*, int>, 5> volumes = {{
        {fraZEM_MasterVolume, sldZEM_MasterVolume, txtZEM_MasterVolume, 360},
        {fraZEM_AmbientVolume, sldZEM_AmbientVolume, txtZEM_AmbientVolume, 1125},
        {fraZEM_InterfaceVolume, sldZEM_InterfaceVolume, txtZEM_InterfaceVolume, 1890},
        {fraZEM_CinematicVolume, sldZEM_CinematicVolume, txtZEM_CinematicVolume, 2700},
        {fraZEM_MusicVolume, sldZEM_MusicVolume, txtZEM_MusicVolume, 3555},
    }};
    for (const auto& [frame, sld, txt, top] : volumes) {
        Place(frame, 135, top, 2625, 645);
        Place(sld, 45, 225, 2040, 375);
        Place(txt, 2115, 225, 375, 330);
    }
    Place(lblZEM_3DSoundOptions, 540, 4410, 1815, 285);
    Place(cmbZEM_3DSoundOptions, 270, 4635, 2355, 315);
    Place(btnZEM_SoundDefaults, 630, 5175, 1590, 375);

    Place(lblZEM_Misc_Options, 0, 0, 285, 285);
    Place(fraZEM_Language, 180, 360, 2535, 1455);
    optionColumn(optLanguage);
    Place(btnZEM_Set, 1665, 990, 735, 375);
    Place(fraZEM_Additions, 180, 1890, 2535, 1455);
    const std::array<int, 4> additionTops = {225, 540, 855, 1170};
    for (int i = 0; i < 4; ++i)
        Place(chkZEM_Addision[i], 135, additionTops[i], 2355, 240);
    Place(fraZEM_Other, 180, 3555, 2535, 1455);
    Place(chkZEM_Other[0], 135, 225, 2355, 240);
    Place(chkZEM_Other[1], 135, 540, 2355, 240);
    Place(lblZEM_TestMap, 90, 855, 2355, 285);
    Place(cmbZEM_Map, 90, 1080, 2355, 315);
    Place(btnZEM_TestMap, 675, 5175, 1590, 375);

    Place(lblZEM_ZEMSetupOptions, 0, 0, 285, 285);
    Place(fraZEM_GUILanguage, 180, 225, 2535, 1455);
    optionColumn(optGUILanguage);
    Place(chkZEM_Random, 225, 1800, 2445, 375);

    Place(lblZEM_WineRegistry, 4905, 6120, 4230, 285);
    Place(lblZEM_WineStart, 4905, 6435, 4230, 285);
    Place(btnZEM_AddSteam, 4905, 7380, 3150, 375);
}

std::string frmZEM_Setup_Main::LayoutFitInputs() const
{
    // Everything the fit measures with: the toolkit, style, font (as asked
    // for and as found, down to the font file's header), resolution, and
    // the texts of every language. Fixed lists come with the program.
    const QFontInfo found(font());
    const auto* proxy = qobject_cast<const QProxyStyle*>(style_);
    const QStyle* base = proxy && proxy->baseStyle() ? proxy->baseStyle() : style_;
    QString text = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(QString::fromLatin1(qVersion()), QGuiApplication::platformName(), base->name(),
                            font().toString(), found.family(), found.styleName())
                       .arg(found.pixelSize())
                       .arg(logicalDpiX())
                       .arg(logicalDpiY());
    text += QStringLiteral("|%1|").arg(devicePixelRatioF());
    std::string inputs = text.toStdString();
    inputs += QRawFont::fromFont(font()).fontTable("head").toStdString();
    for (const char* section : kLanguageNames) {
        inputs += "\n[";
        inputs += section;
        for (const auto& [key, value] : platform::GetProfileSection(IniPath, section))
            inputs += '\n' + key + '=' + value;
    }
    return inputs;
}

bool frmZEM_Setup_Main::CaptionsFitAllLanguages()
{
    const std::vector<CaptionRow> rows = CaptionRows(*this);
    const auto headers = HeaderRows(*this);
    std::vector<QString> saved;
    for (const CaptionRow& row : rows)
        saved.push_back(zemui::CaptionOf(row.control));
    std::array<QString, 4> savedHeaders;
    for (size_t i = 0; i < headers.size(); ++i)
        savedHeaders[i] = headers[i].label->text();

    auto fits = [](const QWidget* w, QSize needed) {
        return needed.width() <= w->width() && needed.height() <= w->height();
    };
    // What a control needs depends on its caption alone: a caption measured
    // for it already (the same text in another language) is not measured
    // again, and a frame's title is measured without being set.
    std::vector<std::vector<QString>> measured(rows.size());
    std::array<std::vector<QString>, 4> measuredHeaders;
    auto firstTime = [](std::vector<QString>& done, const QString& caption) {
        if (std::find(done.begin(), done.end(), caption) != done.end())
            return false;
        done.push_back(caption);
        return true;
    };
    bool ok = true;
    for (const char* section : kLanguageNames) {
        const modZEM_Setup_Main::TextTable texts(IniPath, section);
        auto text = [&](const char* key) { return QString::fromStdString(texts(key)); };
        for (size_t i = 0; i < rows.size(); ++i) {
            const CaptionRow& row = rows[i];
            const QString caption = Formed(text(row.key), row.form);
            if (!firstTime(measured[i], caption))
                continue;
            QSize needed;
            if (auto* box = qobject_cast<QGroupBox*>(row.control)) {
                needed = zemui::NeededFrameSize(box, caption);
                needed.setHeight(0); // a frame's height is its contents'
            } else {
                zemui::SetCaption(row.control, caption);
                needed = zemui::NeededSize(row.control);
            }
            ok = ok && fits(row.control, needed);
        }
        for (size_t i = 0; i < headers.size(); ++i) {
            const HeaderRow& row = headers[i];
            const QString caption = Formed(text(row.key), Form::Padded);
            if (!firstTime(measuredHeaders[i], caption))
                continue;
            row.label->setText(caption);
            ok = ok && row.label->sizeHint().width() <= row.label->parentWidget()->width();
        }
        const QStringList sound = {text("Sound.Option.1"), kSound3DEntries[1], kSound3DEntries[2], text("Sound.Option.4")};
        ok = ok && fits(cmbZEM_3DSoundOptions, zemui::NeededComboSize(cmbZEM_3DSoundOptions, sound));
    }
    for (size_t i = 0; i < rows.size(); ++i)
        zemui::SetCaption(rows[i].control, saved[i]);
    for (size_t i = 0; i < headers.size(); ++i)
        headers[i].label->setText(savedHeaders[i]);

    ok = ok && fits(cmbZEM_GLDriver, zemui::NeededComboSize(cmbZEM_GLDriver, kDriverEntries));
    ok = ok && fits(cmbZEM_Resolution, zemui::NeededComboSize(cmbZEM_Resolution, kResolutionEntries));
    ok = ok && fits(cmbZEM_Map, zemui::NeededComboSize(cmbZEM_Map, MapNames()));
    for (QLineEdit* box : {txtZEM_Gamma, txtZEM_MasterVolume, txtZEM_AmbientVolume, txtZEM_InterfaceVolume,
                           txtZEM_CinematicVolume, txtZEM_MusicVolume})
        ok = ok && fits(box, zemui::NeededLineEditSize(box, kWidestValueText));
    return ok;
}

void frmZEM_Setup_Main::ConnectSignals()
{
    // Scroll handlers follow the user's moves only; a position set from code
    // raises no action.
    const std::array<std::pair<QSlider*, void (frmZEM_Setup_Main::*)()>, 6> sliders = {{
        {sldZEM_Gamma, &frmZEM_Setup_Main::sldZEM_Gamma_Scroll},
        {sldZEM_MasterVolume, &frmZEM_Setup_Main::sldZEM_MasterVolume_Scroll},
        {sldZEM_AmbientVolume, &frmZEM_Setup_Main::sldZEM_AmbientVolume_Scroll},
        {sldZEM_InterfaceVolume, &frmZEM_Setup_Main::sldZEM_InterfaceVolume_Scroll},
        {sldZEM_CinematicVolume, &frmZEM_Setup_Main::sldZEM_CinematicVolume_Scroll},
        {sldZEM_MusicVolume, &frmZEM_Setup_Main::sldZEM_MusicVolume_Scroll},
    }};
    for (const auto& [sld, handler] : sliders)
        connect(sld, &QAbstractSlider::actionTriggered, this, [this, h = handler](int) { (this->*h)(); });

    const std::array<std::pair<QPushButton*, void (frmZEM_Setup_Main::*)()>, 9> buttons = {{
        {btnZEM_GraphicDefaults, &frmZEM_Setup_Main::btnZEM_GraphicDefaults_Click},
        {btnZEM_SoundDefaults, &frmZEM_Setup_Main::btnZEM_SoundDefaults_Click},
        {btnZEM_Set, &frmZEM_Setup_Main::btnZEM_Set_Click},
        {btnZEM_TestMap, &frmZEM_Setup_Main::btnZEM_TestMap_Click},
        {btnZEM_StartQuel, &frmZEM_Setup_Main::btnZEM_StartQuel_Click},
        {btnZEM_OK, &frmZEM_Setup_Main::btnZEM_OK_Click},
        {btnZEM_Cancel, &frmZEM_Setup_Main::btnZEM_Cancel_Click},
        {btnZEM_About, &frmZEM_Setup_Main::btnZEM_About_Click},
        {btnZEM_AddSteam, &frmZEM_Setup_Main::btnZEM_AddSteam_Click},
    }};
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });

    connect(chkZEM_Random, &QCheckBox::stateChanged, this, [this](int) { chkZEM_Random_Click(); });
    connect(tmrZEM_Setup, &QTimer::timeout, this, [this] { tmrZEM_Setup_Timer(); });
    for (int i = 0; i < 4; ++i) {
        connect(optLanguage[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optLanguage_Click(i);
        });
        connect(optGUILanguage[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optGUILanguage_Click(i);
        });
    }
}

void frmZEM_Setup_Main::FillFixedLists()
{
    cmbZEM_GLDriver->clear();
    cmbZEM_GLDriver->addItems(kDriverEntries);
    cmbZEM_GLDriver->setCurrentIndex(0);

    cmbZEM_Resolution->clear();
    cmbZEM_Resolution->addItems(kResolutionEntries);
    cmbZEM_Resolution->setCurrentIndex(0);

    cmbZEM_3DSoundOptions->clear();
    cmbZEM_3DSoundOptions->addItems(kSound3DEntries);
    cmbZEM_3DSoundOptions->setCurrentIndex(-1);

    cmbZEM_Map->addItems(MapNames());
    cmbZEM_Map->setCurrentIndex(-1);
}

bool frmZEM_Setup_Main::Form_Load()
{
    // The logo fills the inside of its picture box.
    imgZEM_Logo->setGeometry(imgZEM_LogoFrame->contentsRect());

    rng_.seed(static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()));
    tmrZEM_Setup_Timer();

    // Qt's sliders show no value tip while dragged: nothing to detach.

    FillFixedLists();
    ApplyCaptions();

    for (int i = 0; i < static_cast<int>(optGUIHiddenLanguage.size()); ++i) {
        if (optGUIHiddenLanguage[i]->text() == QString::fromStdString(GuiLanguage)) {
            optGUIHiddenLanguage[i]->setChecked(true);
            optGUILanguage[i]->setChecked(true);
            break;
        }
    }

    if (!LoadSettings())
        return false;
    LoadContentOptions();
    return true;
}

void frmZEM_Setup_Main::ApplyCaptions()
{
    // Every caption of this moment from one reading of the file.
    const modZEM_Setup_Main::TextTable texts = modZEM_Setup_Main::CurrentTexts();
    // Qt's own texts (the standard buttons of the boxes) follow too.
    zemui::UseQtTranslations(GuiLanguage);
    auto Text = [&texts](const char* key) { return QString::fromStdString(texts(key)); };
    setWindowTitle(Text("Form.Caption"));
    for (const HeaderRow& row : HeaderRows(*this))
        SetHeaderLabel(row.label, zemui::StripMnemonic(Formed(Text(row.key), Form::Padded)));

    std::vector<std::pair<QWidget*, QString>> captions;
    for (const CaptionRow& row : CaptionRows(*this)) {
        captions.emplace_back(row.control, Formed(Text(row.key), row.form));
        if (row.control == chkZEM_Addision[3])
            chkZEM_Addision[0]->setEnabled(optLanguage[0]->isChecked());
    }
    ShowCaptions(std::move(captions));
    FitCommandsToCaptions();
    cmbZEM_3DSoundOptions->setItemText(0, Text("Sound.Option.1"));
    cmbZEM_3DSoundOptions->setItemText(3, Text("Sound.Option.4"));

    // Greyed options say why.
    for (QWidget* w : {static_cast<QWidget*>(optLanguage[2]), static_cast<QWidget*>(optLanguage[3])})
        w->setToolTip(Text("NoPack.Tooltip"));
    for (QWidget* w : {static_cast<QWidget*>(optGUILanguage[2]), static_cast<QWidget*>(optGUILanguage[3]),
                       static_cast<QWidget*>(chkZEM_Addision[2]), static_cast<QWidget*>(chkZEM_Addision[3]),
                       static_cast<QWidget*>(chkZEM_Other[1])})
        w->setToolTip(Text("NotYet.Tooltip"));
    noLanguageTip_ = Text("NotWithLanguage.Tooltip");
    ShowScriptOptionReason();
    ShowSteamCommand();

    // The game language the installation has now.
    const int installed = modLanguage::InstalledLanguageOption(modLanguage::InstalledLanguage());
    if (installed >= 0)
        optLanguage[installed]->setChecked(true);

    // The set-up is found once per window; later captions show it again.
    if (!wine_ && !wineDiscovery_ && wineUnread_.empty())
        BeginWineDiscovery();
    if (wine_)
        ReadSwearingOff(*wine_);
    ShowWineState();
}

void frmZEM_Setup_Main::SetHeaderLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // As wide as its text, centred on the frame's top edge.
    const QSize size = label->sizeHint();
    const int containerWidth = label->parentWidget()->width();
    label->setGeometry((containerWidth - size.width()) / 2, 0, size.width(), size.height());
}

void frmZEM_Setup_Main::optGUILanguage_Click(int Index)
{
    try {
        zemui::WriteToolSetting("GUI_Language", "Language", optGUIHiddenLanguage[Index]->text().toStdString());
    } catch (const zem::Error& e) {
        // The captions stay in the language they are in, and so does the
        // option that names it.
        ShowGuiLanguageOption();
        modZEM_Setup_Main::ShowErrorMessage("IniWriteFailed.Message", e);
        return;
    }
    optGUIHiddenLanguage[Index]->setChecked(optGUILanguage[Index]->isChecked());
    GuiLanguage = ReadIniValue(IniPath, "GUI_Language", "Language");
    ApplyCaptions();
    RefreshCfgNote(); // in the new language
}

void frmZEM_Setup_Main::ShowGuiLanguageOption()
{
    // Set from code: no click handler, no second write.
    for (auto* options : {&optGUILanguage, &optGUIHiddenLanguage}) {
        int match = -1;
        for (int i = 0; i < static_cast<int>(options->size()); ++i)
            if (optGUIHiddenLanguage[i]->text() == QString::fromStdString(GuiLanguage))
                match = i;
        for (int i = 0; i < static_cast<int>(options->size()); ++i) {
            QRadioButton* option = (*options)[i];
            const QSignalBlocker block(option);
            // An exclusive group cannot clear its last option; a language
            // without an option of its own shows none selected.
            option->setAutoExclusive(false);
            option->setChecked(i == match);
            option->setAutoExclusive(true);
        }
    }
    KeepTabStopsOnSelectedOptions(); // set without the toggle signal
}

void frmZEM_Setup_Main::btnZEM_About_Click()
{
    if (!aboutBox) {
        aboutBox = new frmZEM_About(scale_);
        aboutBox->setWindowIcon(windowIcon());
        aboutBox->Form_Load();
        // Kept above the main window by the window manager, yet modeless and
        // without an owner that would take it along when the main window goes.
        aboutBox->winId();
        if (aboutBox->windowHandle() && isVisible())
            aboutBox->windowHandle()->setTransientParent(windowHandle());
    }
    aboutBox->show();
    aboutBox->raise();
    aboutBox->activateWindow();
}

void frmZEM_Setup_Main::btnZEM_Cancel_Click()
{
    if (EndTool)
        EndTool();
    else
        platform::EndProcessNow(0);
}

int frmZEM_Setup_Main::CheckValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

void frmZEM_Setup_Main::SetCheckValue(QCheckBox* box, int value)
{
    if (value == 2)
        box->setTristate(true);
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void frmZEM_Setup_Main::ShowLogoPicture(int n)
{
    logoPicture_ = n;
    logoPending_ = true;
    if (isVisible())
        DecodeLogo();
}

void frmZEM_Setup_Main::DecodeLogo()
{
    logoPending_ = false;
    if (logoDecode_.valid())
        logoDecode_.get(); // overtaken by this picture
    // The label's previous picture is freed as it lets go of it.
    logoBox_ = LogoDecodeSize();
    imgZEM_Logo->setPixmap(QPixmap::fromImage(zemui::LogoForBox(logoPicture_, logoBox_)));
}

void frmZEM_Setup_Main::FitLogoToBox()
{
    // A picture decoded for another box (the window moved to a screen with
    // another pixel ratio) is decoded again for this one.
    if (!logoPending_ && logoPicture_ >= 0 && LogoDecodeSize() != logoBox_)
        DecodeLogo();
}

void frmZEM_Setup_Main::BeginLogoDecode()
{
    // The picture the window opens with is decoded beside the window's first
    // drawing; the logo's part of that drawing waits for it.
    if (!logoPending_)
        return;
    try {
        logoBox_ = LogoDecodeSize();
        logoDecode_ = std::async(std::launch::async, zemui::LogoForBox, logoPicture_, logoBox_);
        logoPending_ = false;
    } catch (const std::system_error&) {
        DecodeLogo(); // no thread to be had: here and now
    }
}

void frmZEM_Setup_Main::FinishLogo()
{
    // Drawn before the window was exposed (a grab): decoded now.
    BeginLogoDecode();
    if (logoDecode_.valid())
        imgZEM_Logo->setPixmap(QPixmap::fromImage(logoDecode_.get()));
}

QSize frmZEM_Setup_Main::LogoDecodeSize() const
{
    // The box in device pixels: a larger picture is scaled down to it once,
    // as it is decoded, and then shown as it is.
    const qreal ratio = imgZEM_Logo->devicePixelRatioF();
    return QSize(qRound(imgZEM_Logo->width() * ratio), qRound(imgZEM_Logo->height() * ratio));
}

void frmZEM_Setup_Main::FitToScreen()
{
    const QScreen* s = screen();
    const QSize content = fraZEM_Content->size();
    if (!s) {
        PlaceCommands(false);
        setFixedSize(content);
        return;
    }
    const QRect available = zemui::UsableArea(s->geometry(), s->availableGeometry(), QGuiApplication::platformName());
    // Before the window is shown its frame is estimated; once shown without
    // one (no window manager, or Steam's Game Mode, which decorates
    // nothing) the whole screen is the window's. A frame that comes later
    // fits the window again (eventFilter).
    const bool unframed = exposed_ && windowHandle() && windowHandle()->frameMargins().isNull();
    fittedFrame_ = unframed ? QMargins() : zemui::WindowFrameMargins(this);
    const QSize room = zemui::ClientRoomOnScreen(available, fittedFrame_);
    if (content.width() <= room.width() && content.height() <= room.height()) {
        // The whole surface: the window as designed, of a fixed size.
        PlaceCommands(false);
        scrZEM_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrZEM_Content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedSize(content);
    } else {
        // As much of the surface as fits, with scroll bars for the rest; the
        // commands in a bar below it, so they never scroll out of reach; the
        // player may resize the window up to the whole surface.
        PlaceCommands(true);
        const int barHeight = fraZEM_Commands->sizeHint().height();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrZEM_Content);
        QSize pageRoom(room.width(), std::max(1, room.height() - barHeight));
        QSize size = content;
        bool vertical = size.height() > pageRoom.height();
        bool horizontal = size.width() > pageRoom.width();
        if (vertical && !horizontal && size.width() + bar > pageRoom.width())
            horizontal = true;
        if (horizontal && !vertical && size.height() + bar > pageRoom.height())
            vertical = true;
        const QSize whole(content.width() + bar, content.height() + bar + barHeight);
        if (vertical)
            size.rwidth() += bar;
        if (horizontal)
            size.rheight() += bar;
        size = size.boundedTo(pageRoom);
        size.rheight() += barHeight;
        size.setWidth(std::max(size.width(), std::min(room.width(), fraZEM_Commands->sizeHint().width())));
        // Where the page's width fits, the window keeps it and only its
        // height may change; no horizontal bar then.
        scrZEM_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrZEM_Content->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setMinimumSize(horizontal ? std::min(size.width(), fraZEM_Commands->minimumSizeHint().width()) : size.width(),
                       std::min(size.height(), barHeight + 4 * bar));
        setMaximumSize(horizontal ? whole.width() : size.width(), whole.height());
        resize(size);
        // The bar and the page take their places now, not at the first show.
        layout()->activate();
        fraZEM_Commands->layout()->activate();
    }
    // Centred by the frame it has: none yet before the window manager framed
    // it (and none at all without one); the fit runs again once it is known.
    const QMargins known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    move(zemui::CentredFramePosition(available, size(), known));
}

void frmZEM_Setup_Main::FitCommandsToCaptions()
{
    if (!CommandsInBar())
        return;
    // In the bar a command may be narrower than designed, never narrower
    // than its caption needs.
    for (QPushButton* b : {btnZEM_About, btnZEM_StartQuel, btnZEM_OK, btnZEM_Cancel})
        b->setMinimumWidth(std::min(b->maximumWidth(), zemui::NeededSize(b).width() + Px(150)));
    if (fraZEM_Commands->layout())
        fraZEM_Commands->layout()->activate();
}

bool frmZEM_Setup_Main::CommandsInBar() const
{
    return btnZEM_OK->parentWidget() == fraZEM_Commands;
}

void frmZEM_Setup_Main::PlaceCommands(bool inBar)
{
    const std::array<QPushButton*, 4> commands = {btnZEM_About, btnZEM_StartQuel, btnZEM_OK, btnZEM_Cancel};
    if (inBar == CommandsInBar()) {
        fraZEM_Commands->setVisible(inBar);
        return;
    }
    QWidget* focused = focusWidget();
    if (inBar) {
        // About on the left as on the surface, the others on the right.
        auto* row = qobject_cast<QHBoxLayout*>(fraZEM_Commands->layout());
        if (!row) {
            row = new QHBoxLayout(fraZEM_Commands);
            const int margin = Px(90);
            row->setContentsMargins(Px(135), margin, Px(150), margin);
            row->setSpacing(Px(120));
        }
        while (row->count() > 0)
            delete row->takeAt(0);
        for (QPushButton* b : commands) {
            // Their design size where the bar has room, narrower (down to
            // what the caption needs) where it has not.
            const QSize designed = b->size();
            b->setParent(fraZEM_Commands);
            b->setFixedHeight(designed.height());
            b->setMaximumWidth(designed.width());
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            row->addWidget(b);
            if (b == btnZEM_About)
                row->addStretch(1);
        }
    } else {
        for (QPushButton* b : commands) {
            b->setParent(fraZEM_Content);
            b->setMinimumSize(0, 0);
            b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        LayoutControls();
        // The header labels as wide as their texts again.
        for (const HeaderRow& row : HeaderRows(*this))
            SetHeaderLabel(row.label, row.label->text());
    }
    for (QPushButton* b : commands)
        b->show();
    FitCommandsToCaptions();
    // The commands stay last in the tab order, in their order on the surface.
    QWidget::setTabOrder(chkZEM_Random, btnZEM_AddSteam);
    QWidget::setTabOrder(btnZEM_AddSteam, btnZEM_About);
    QWidget::setTabOrder(btnZEM_About, btnZEM_StartQuel);
    QWidget::setTabOrder(btnZEM_StartQuel, btnZEM_OK);
    QWidget::setTabOrder(btnZEM_OK, btnZEM_Cancel);
    fraZEM_Commands->setVisible(inBar);
    if (focused && std::find(commands.begin(), commands.end(), focused) != commands.end())
        focused->setFocus();
}

bool frmZEM_Setup_Main::eventFilter(QObject* watched, QEvent* event)
{
    if (WheelGoesToPage(watched, event))
        return true;
    if (event->type() == QEvent::FocusOut && qobject_cast<QRadioButton*>(watched))
        KeepTabStopsOnSelectedOptions();
    if (watched == imgZEM_Logo && event->type() == QEvent::Paint)
        FinishLogo();
    if (watched == imgZEM_Logo && event->type() == QEvent::Resize)
        FitLogoToBox();
    // The icon is for the window manager, not for the window's first
    // picture: it is set once that picture has been drawn.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !exposed_) {
        exposed_ = true;
        // On the screen now: the picture, its decoded pixels (0.3 to 0.8 MB)
        // and the decoder are needed from the first drawing on, not before.
        BeginLogoDecode();
        if (windowHandle()->frameMargins().isNull() && !fittedFrame_.isNull())
            FitToScreen();
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose && !iconQueued_) {
        iconQueued_ = true;
        QTimer::singleShot(0, this, [this] { setWindowIcon(WindowIcon()); });
        // So are the gamepads (SDL with its audio and display libraries,
        // about 1 MB): queued behind the drawing this exposure starts.
        if (gamepadWanted_)
            QTimer::singleShot(0, this, [this] { StartGamepad(gamepadReplay_); });
    }
    // Once the window manager has framed the window its real frame is known:
    // fit and centre again when it differs from the one assumed.
    if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
        windowHandle()->frameMargins() != fittedFrame_ && !windowHandle()->frameMargins().isNull()) {
        FitToScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void frmZEM_Setup_Main::closeEvent(QCloseEvent* event)
{
    // An open About box outlives the main window and keeps the tool running
    // until its OK: from now on it is a window of its own.
    if (aboutBox && aboutBox->windowHandle())
        aboutBox->windowHandle()->setTransientParent(nullptr);
    QWidget::closeEvent(event);
}

void frmZEM_Setup_Main::changeEvent(QEvent* event)
{
    // Back in the window (after starting the game, say): a config file the
    // game has written meanwhile ends the note about it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshCfgNote();
    QWidget::changeEvent(event);
}

void frmZEM_Setup_Main::showEvent(QShowEvent* event)
{
    // The texts against the font the window is drawn with now.
    FitWineInfo();
    if (!centred_) {
        centred_ = true;
        FitToScreen();
        if (windowHandle()) {
            windowHandle()->installEventFilter(this);
            connect(windowHandle(), &QWindow::screenChanged, this, [this] { FitLogoToBox(); });
        }
    }
    QWidget::showEvent(event);
}
