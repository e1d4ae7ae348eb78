#pragma once
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "config/game_settings.h"
#include "wine/wine.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QStyle;
class QTimer;
class frmZEM_About;
namespace zemui {
class GamepadReader;
class PadNavigator;
class WineDiscovery;
} // namespace zemui

// The main window. Controls are public members named as in the design, and
// each control's Qt object name is the same text; array elements are named
// "<array>_<index>" (optLanguage_1). Handlers only read and set controls and
// call the plain functions below the window that hold the rules.
class frmZEM_Setup_Main : public QWidget {
    Q_OBJECT
public:
    explicit frmZEM_Setup_Main(QWidget* parent = nullptr);
    ~frmZEM_Setup_Main() override;

    // Load sequence; run once before the window is first shown. Returns false
    // when the settings could not be loaded (the error box has been shown and
    // the tool must end without writing anything).
    bool Form_Load();

    // --- captions and interface language (frmZEM_Setup_Main.cpp)
    void ApplyCaptions();
    void SetHeaderLabel(QLabel* label, const QString& text);
    void optGUILanguage_Click(int Index);
    // Selects the option of the interface language the captions are in.
    void ShowGuiLanguageOption();

    // --- settings, defaults, value displays, logo (frm_settings.cpp)
    bool LoadSettings(); // false after a load failure box
    bool SaveSettings(); // false after a save failure box
    // Which game config files the load found; a missing one is not saved.
    modZEM_Setup_Main::CfgFilesFound GameCfgFound() const { return cfgFound_; }
    void sldZEM_Gamma_Scroll();
    void sldZEM_MasterVolume_Scroll();
    void sldZEM_AmbientVolume_Scroll();
    void sldZEM_InterfaceVolume_Scroll();
    void sldZEM_CinematicVolume_Scroll();
    void sldZEM_MusicVolume_Scroll();
    void btnZEM_GraphicDefaults_Click();
    void btnZEM_SoundDefaults_Click();
    void tmrZEM_Setup_Timer();
    void chkZEM_Random_Click();
    // Points the logo at picture n of the pool (0 to 10). Until the window is
    // first shown only the number is kept, so that only the picture it opens
    // with is decoded; the picture on show is the only one held decoded.
    void ShowLogoPicture(int n);
    int LogoPicture() const { return logoPicture_; } // -1 before the first

    // --- game start (frm_launch.cpp)
    bool LaunchGame(const QString& mapName); // true when the game was started
    void btnZEM_StartQuel_Click();
    void btnZEM_TestMap_Click();

    // --- game language and content options (frm_content.cpp)
    void optLanguage_Click(int Index);
    void btnZEM_Set_Click();
    void RestoreBaseLanguage();
    void LoadContentOptions();
    void btnZEM_OK_Click();
    // "Swearing Off" into its box. With the game's wineserver up the value
    // comes from Wine after the window shows: until then the box is greyed
    // and takes no clicks, and OK waits for the answer before it saves.
    void ReadSwearingOff(const wine::GameWine& g);
    // Puts the answer into the box (waiting for it); nothing when none is due.
    void FinishSwearingRead();

    // --- the game's Wine set-up (frm_wine_info.cpp)
    // Where the registry value goes and how the game starts, in the
    // interface language; a text too long for its line is shortened there
    // and shown whole as its tool tip.
    void ShowWineInfo(const wine::GameWine& g);
    // The set-up the window shows, found once per window (on a helper
    // thread; the load waits for it at most a short budget): nothing while
    // the launchers' records are still being read, or after their read was
    // given up. OK writes the registry value into it; Start starts with it.
    const std::optional<wine::GameWine>& ShownWine() const { return wine_; }
    // What did not answer when the read was given up; empty otherwise.
    const std::string& WineUnread() const { return wineUnread_; }
    // Takes the set-up once its discovery has finished, gives the read up
    // once it has run too long; called by a timer while it runs.
    void PollWineDiscovery();
    // Fits the shown texts to their lines again (font or size changed).
    void FitWineInfo();

    // --- the tool in Steam's library (frm_steam.cpp)
    // Shown only where Steam is installed; greyed, its tool tip saying so,
    // once our entry is in the logged-in account's list.
    void ShowSteamCommand();
    void btnZEM_AddSteam_Click();

    // --- window commands (frmZEM_Setup_Main.cpp)
    void btnZEM_About_Click();
    void btnZEM_Cancel_Click();

    // --- keyboard and screen reader (frm_keyboard.cpp)
    // The controls a mnemonic reaches, commands first, then in tab order.
    std::vector<QWidget*> MnemonicTargets() const;
    // Whether the four commands sit in the bar below the scrolled surface
    // (the surface does not fit the screen) rather than on it.
    bool CommandsInBar() const;
    // Option groups whose selected option is the group's only Tab stop.
    std::vector<std::vector<QRadioButton*>> OptionGroups() const;
    // Puts each group's Tab stop on its selected option (the first enabled
    // one while none is selected): Tab enters a group there, arrows move
    // within it, and Space never selects another option in passing.
    void KeepTabStopsOnSelectedOptions();

    // --- gamepad (frm_gamepad.cpp)
    // Starts reading gamepads, and with a replay file a virtual pad that
    // plays it. Call once the window is shown.
    void StartGamepad(const QString& replayFile = {});
    // The same once the window has first been drawn (or after kGamepadLatest
    // when it is not drawn by then): SDL and the libraries it brings load
    // after the window is on the screen, never on the way to it.
    void StartGamepadOnceDrawn(const QString& replayFile = {});
    static constexpr int kGamepadLatest = 2000; // milliseconds
    zemui::GamepadReader* gamepad = nullptr;
    zemui::PadNavigator* padNavigator = nullptr;
    // The pad's glyphs beside OK (Start) and Cancel (B), while a pad is in use.
    void ShowPadGlyphs(bool shown);

    // --- game config files not yet written by the game (frm_settings.cpp)
    // Shows or hides the note about them; a file that has appeared since
    // the load counts as found from now on.
    void RefreshCfgNote();

    // Check box values as the game's toolkit counts them: 0 clear, 1 ticked, 2 greyed.
    static int CheckValue(const QCheckBox* box);
    static void SetCheckValue(QCheckBox* box, int value);

    // Seams for tests: the random draw (0 <= r < 1) and the end of the process.
    std::function<float()> Rnd;
    std::function<void()> EndTool;

    // --- controls
    QScrollArea* scrZEM_Content = nullptr; // fills the window; scrolls only on a screen too small
    QWidget* fraZEM_Content = nullptr;      // the surface all controls are placed on
    // Below the scrolled surface, shown only while it scrolls: the four
    // commands, so that they are always in reach.
    QWidget* fraZEM_Commands = nullptr;
    // A note while a game config file is missing; hidden otherwise.
    QLabel* lblZEM_CfgNote = nullptr;
    QLabel* imgZEM_LogoFrame = nullptr; // framed picture box of the logo column
    QLabel* imgZEM_Logo = nullptr;      // stretches the current logo to its size
    QGroupBox* fraZEM_Video_Options = nullptr;
    QGroupBox* fraZEM_Audio_Options = nullptr;
    QGroupBox* fraZEM_Misc_Options = nullptr;
    QGroupBox* fraZEM_ZEMSetup_Options = nullptr;
    QPushButton* btnZEM_StartQuel = nullptr;
    QPushButton* btnZEM_OK = nullptr;
    QPushButton* btnZEM_Cancel = nullptr;
    QPushButton* btnZEM_About = nullptr;
    QTimer* tmrZEM_Setup = nullptr;
    QLineEdit* txtImage = nullptr; // hidden; number of the current logo picture
    QGroupBox* fraGUIHiddenLanguage = nullptr;
    std::array<QRadioButton*, 4> optGUIHiddenLanguage{};

    QLabel* lblZEM_Video_Options = nullptr;
    QLabel* lblZEM_GLDriver = nullptr;
    QComboBox* cmbZEM_GLDriver = nullptr;
    QGroupBox* fraZEM_Fullscreen = nullptr;
    std::array<QRadioButton*, 2> optZEM_Fullscreen{};
    QGroupBox* fraZEM_Resolution = nullptr;
    QComboBox* cmbZEM_Resolution = nullptr;
    QGroupBox* fraZEM_Gamma = nullptr;
    QSlider* sldZEM_Gamma = nullptr;
    QLineEdit* txtZEM_Gamma = nullptr;
    QGroupBox* fraZEM_FancyMenu = nullptr;
    std::array<QRadioButton*, 2> optZEM_FancyMenu{};
    QPushButton* btnZEM_GraphicDefaults = nullptr;

    QLabel* lblZEM_Audio_Options = nullptr;
    QGroupBox* fraZEM_MasterVolume = nullptr;
    QSlider* sldZEM_MasterVolume = nullptr;
    QLineEdit* txtZEM_MasterVolume = nullptr;
    QGroupBox* fraZEM_AmbientVolume = nullptr;
    QSlider* sldZEM_AmbientVolume = nullptr;
    QLineEdit* txtZEM_AmbientVolume = nullptr;
    QGroupBox* fraZEM_InterfaceVolume = nullptr;
    QSlider* sldZEM_InterfaceVolume = nullptr;
    QLineEdit* txtZEM_InterfaceVolume = nullptr;
    QGroupBox* fraZEM_CinematicVolume = nullptr;
    QSlider* sldZEM_CinematicVolume = nullptr;
    QLineEdit* txtZEM_CinematicVolume = nullptr;
    QGroupBox* fraZEM_MusicVolume = nullptr;
    QSlider* sldZEM_MusicVolume = nullptr;
    QLineEdit* txtZEM_MusicVolume = nullptr;
    QLabel* lblZEM_3DSoundOptions = nullptr;
    QComboBox* cmbZEM_3DSoundOptions = nullptr;
    QPushButton* btnZEM_SoundDefaults = nullptr;

    QLabel* lblZEM_Misc_Options = nullptr;
    QGroupBox* fraZEM_Language = nullptr;
    std::array<QRadioButton*, 4> optLanguage{};
    QPushButton* btnZEM_Set = nullptr;
    QGroupBox* fraZEM_Additions = nullptr;
    std::array<QCheckBox*, 4> chkZEM_Addision{};
    QGroupBox* fraZEM_Other = nullptr;
    std::array<QCheckBox*, 2> chkZEM_Other{};
    QLabel* lblZEM_TestMap = nullptr;
    QComboBox* cmbZEM_Map = nullptr;
    QPushButton* btnZEM_TestMap = nullptr;

    QLabel* lblZEM_ZEMSetupOptions = nullptr;

    QLabel* lblZEM_WineRegistry = nullptr; // "Registry: Steam · Proton 9.0 · prefix …"
    QLabel* lblZEM_WineStart = nullptr;    // "Start: through Steam"
    QGroupBox* fraZEM_GUILanguage = nullptr;
    std::array<QRadioButton*, 4> optGUILanguage{};
    QCheckBox* chkZEM_Random = nullptr;
    QPushButton* btnZEM_AddSteam = nullptr; // "Add to Steam", only where Steam is installed

    QPointer<frmZEM_About> aboutBox; // at most one About window

    // Pixels per design pixel (15 twips): at least 1, raised for a larger
    // font and until every caption of every language fits its control.
    double LayoutScale() const { return scale_; }
    // The size a logo picture is decoded for: its box in device pixels.
    QSize LogoDecodeSize() const;
    // Puts the picture the window opened with into the logo once its
    // decoding has finished (waiting for it; started here when the window
    // is drawn before it was exposed); nothing when no picture is pending.
    void FinishLogo();
    // Starts decoding the opening picture on a thread of its own, once (at
    // the window's first exposure).
    void BeginLogoDecode();
    // Decodes the shown picture again when its box in device pixels is no
    // longer the one it was decoded for.
    void FitLogoToBox();
    // The shared style the window and its controls are drawn in.
    QStyle* WindowStyle() const { return style_; }

    // Sizes the window to show the whole surface when it fits, frame and
    // title bar included, in the available area of its screen, else as much
    // as fits with scroll bars; then centres it there.
    void FitToScreen();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectSignals();
    void SetUpKeyboardAndReader();
    void PlaceCommands(bool inBar);
    void FitCommandsToCaptions();
    // Captions with mnemonics unique in the window; frames of option groups
    // and header labels show theirs without one.
    void ShowCaptions(std::vector<std::pair<QWidget*, QString>> captions);
    void SetAccessibleNames();
    // The tooltip of the first content option: the reason while it is greyed.
    void ShowScriptOptionReason();
    bool WheelGoesToPage(QObject* watched, QEvent* event);

    int Px(int twips) const;
    void Place(QWidget* w, int left, int top, int width, int height) const;
    void LayoutControls();
    bool CaptionsFitAllLanguages();
    std::string LayoutFitInputs() const;
    void FillFixedLists();
    void DecodeLogo();

    modZEM_Setup_Main::CfgFilesFound cfgFound_;
    double scale_ = 1.0;
    QStyle* style_ = nullptr;
    std::mt19937 rng_;
    bool centred_ = false;
    bool iconQueued_ = false;
    bool gamepadWanted_ = false; // StartGamepadOnceDrawn waits for the first drawing
    QString gamepadReplay_;
    int logoPicture_ = -1;
    bool logoPending_ = false; // chosen, not yet decoded
    std::future<QImage> logoDecode_; // the first picture, while it is decoded
    QSize logoBox_;                  // the box the held picture was decoded for
    QMargins fittedFrame_; // the frame the last fit assumed
    bool exposed_ = false; // shown on the screen: a frame still unknown is none
    bool loading_ = false; // LoadSettings runs: stored logo options are not reported
    QString noLanguageTip_; // why the first content option is greyed
    QString wineRegistry_, wineStart_, winePrefix_; // the whole texts of the Wine set-up lines
    void BeginWineDiscovery();
    void ShowWineState(); // the set-up, or that it is being read, or what did not answer
    void HoldSwearingBox(); // greyed, no clicks, until its value is known
    void ReleaseSwearingBox();
    std::optional<wine::GameWine> wine_;
    std::shared_ptr<zemui::WineDiscovery> wineDiscovery_; // while the set-up is being found
    std::string wineUnread_;
    std::optional<bool> swearingFound_; // the value discovery read with the set-up (taken once)
    QTimer* wineTimer_ = nullptr;
    void StartSwearingRead();
    bool swearingPending_ = false;         // the box waits for Wine's answer
    int swearingBefore_ = 0;               // its value before
    bool swearingWasEnabled_ = true;
    std::function<bool()> swearingQuery_;  // the read, until it is started
    std::future<bool> swearingRead_;       // the read, once started (waited for at the end)
};
