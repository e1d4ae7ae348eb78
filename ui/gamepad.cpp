#include "ui/gamepad.h"

#include <QFile>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <utility>

namespace zemui {

namespace {

// The few parts of SDL2's stable ABI the reader uses, declared here so that
// the program does not link SDL (SDL_gamecontroller.h, SDL_joystick.h).
namespace sdl {
struct GameController;
struct Joystick;
constexpr uint32_t kInitGameController = 0x00002000u;
constexpr int kIgnore = 0;
constexpr int kJoystickTypeGameController = 1;
// SDL_GameControllerButton and SDL_GameControllerAxis.
enum Button { A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder, DpUp, DpDown, DpLeft, DpRight };
constexpr int kButtons = DpRight + 1;
enum Axis { LeftX, LeftY };
constexpr int kAxes = 6;

struct Api {
    int (*SetHint)(const char*, const char*);
    int (*Init)(uint32_t);
    void (*Quit)();
    const char* (*GetError)();
    int (*GameControllerEventState)(int);
    int (*JoystickEventState)(int);
    int (*NumJoysticks)();
    int (*IsGameController)(int);
    int32_t (*JoystickGetDeviceInstanceID)(int);
    GameController* (*GameControllerOpen)(int);
    void (*GameControllerClose)(GameController*);
    int (*GameControllerGetAttached)(GameController*);
    Joystick* (*GameControllerGetJoystick)(GameController*);
    int32_t (*JoystickInstanceID)(Joystick*);
    void (*GameControllerUpdate)();
    uint8_t (*GameControllerGetButton)(GameController*, int);
    int16_t (*GameControllerGetAxis)(GameController*, int);
    // The replay's virtual pad (SDL 2.0.14 and newer).
    int (*JoystickAttachVirtual)(int, int, int, int);
    int (*JoystickDetachVirtual)(int);
    Joystick* (*JoystickOpen)(int);
    void (*JoystickClose)(Joystick*);
    int (*JoystickSetVirtualButton)(Joystick*, int, uint8_t);
    int (*JoystickSetVirtualAxis)(Joystick*, int, int16_t);
};

// SDL's functions, or the reason they cannot be had.
bool Load(Api* api, std::string* why)
{
    // Loaded once and kept: SDL may have threads of its own until its end.
    static void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        *why = e ? e : "libSDL2-2.0.so.0 cannot be loaded";
        return false;
    }
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        if (!fn && ok) {
            ok = false;
            *why = std::string("libSDL2 has no ") + name;
        }
    };
    get(api->SetHint, "SDL_SetHint");
    get(api->Init, "SDL_Init");
    get(api->Quit, "SDL_Quit");
    get(api->GetError, "SDL_GetError");
    get(api->GameControllerEventState, "SDL_GameControllerEventState");
    get(api->JoystickEventState, "SDL_JoystickEventState");
    get(api->NumJoysticks, "SDL_NumJoysticks");
    get(api->IsGameController, "SDL_IsGameController");
    get(api->JoystickGetDeviceInstanceID, "SDL_JoystickGetDeviceInstanceID");
    get(api->GameControllerOpen, "SDL_GameControllerOpen");
    get(api->GameControllerClose, "SDL_GameControllerClose");
    get(api->GameControllerGetAttached, "SDL_GameControllerGetAttached");
    get(api->GameControllerGetJoystick, "SDL_GameControllerGetJoystick");
    get(api->JoystickInstanceID, "SDL_JoystickInstanceID");
    get(api->GameControllerUpdate, "SDL_GameControllerUpdate");
    get(api->GameControllerGetButton, "SDL_GameControllerGetButton");
    get(api->GameControllerGetAxis, "SDL_GameControllerGetAxis");
    if (!ok)
        return false;
    // Only the replay needs these; an older SDL still reads real pads.
    api->JoystickAttachVirtual = reinterpret_cast<decltype(api->JoystickAttachVirtual)>(dlsym(lib, "SDL_JoystickAttachVirtual"));
    api->JoystickDetachVirtual = reinterpret_cast<decltype(api->JoystickDetachVirtual)>(dlsym(lib, "SDL_JoystickDetachVirtual"));
    api->JoystickOpen = reinterpret_cast<decltype(api->JoystickOpen)>(dlsym(lib, "SDL_JoystickOpen"));
    api->JoystickClose = reinterpret_cast<decltype(api->JoystickClose)>(dlsym(lib, "SDL_JoystickClose"));
    api->JoystickSetVirtualButton =
        reinterpret_cast<decltype(api->JoystickSetVirtualButton)>(dlsym(lib, "SDL_JoystickSetVirtualButton"));
    api->JoystickSetVirtualAxis =
        reinterpret_cast<decltype(api->JoystickSetVirtualAxis)>(dlsym(lib, "SDL_JoystickSetVirtualAxis"));
    return true;
}
} // namespace sdl

const std::array<std::pair<const char*, int>, 12> kReplayButtons = {{
    {"a", sdl::A}, {"b", sdl::B}, {"x", sdl::X}, {"y", sdl::Y}, {"back", sdl::Back}, {"start", sdl::Start},
    {"dpup", sdl::DpUp}, {"dpdown", sdl::DpDown}, {"dpleft", sdl::DpLeft}, {"dpright", sdl::DpRight},
    {"leftshoulder", sdl::LeftShoulder}, {"rightshoulder", sdl::RightShoulder},
}};
const std::array<std::pair<const char*, int>, 2> kReplayAxes = {{{"leftx", sdl::LeftX}, {"lefty", sdl::LeftY}}};

// The pad's buttons as the window's, in PadButton order.
const std::array<int, 12> kButtonOf = {sdl::A,      sdl::B,      sdl::X,      sdl::Y,
                                       sdl::Back,   sdl::Start,  sdl::DpUp,   sdl::DpDown,
                                       sdl::DpLeft, sdl::DpRight, sdl::LeftShoulder, sdl::RightShoulder};
constexpr int kPadButtons = static_cast<int>(kButtonOf.size());

// The stick counts as a direction past about half way, and lets go of it
// below about a third: no flicker at the edge.
constexpr int kStickPress = 16000;
constexpr int kStickRelease = 11000;

struct OpenPad {
    sdl::GameController* pad;
    int32_t id;
    std::array<bool, 4> stick{}; // up, down, left, right
};

} // namespace

std::vector<ReplayStep> ParseReplay(const std::string& text, std::string* error)
{
    std::vector<ReplayStep> steps;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return std::vector<ReplayStep>{};
    };
    auto lookup = [](const auto& table, const std::string& name) {
        for (const auto& [n, v] : table)
            if (name == n)
                return v;
        return -1;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string verb, name, extra;
        if (!(words >> verb))
            continue;
        ReplayStep step{};
        if (verb == "press") {
            if (!(words >> name) || (step.control = lookup(kReplayButtons, name)) < 0)
                return fail("\"press\" needs a button: a b x y back start dpup dpdown dpleft dpright "
                            "leftshoulder rightshoulder");
            step.kind = ReplayStep::Press;
        } else if (verb == "axis") {
            long value = 0;
            if (!(words >> name) || (step.control = lookup(kReplayAxes, name)) < 0)
                return fail("\"axis\" needs leftx or lefty");
            if (!(words >> value) || value < -32768 || value > 32767)
                return fail("an axis value lies between -32768 and 32767");
            step.kind = ReplayStep::Axis;
            step.value = static_cast<int>(value);
        } else if (verb == "wait") {
            long ms = 0;
            if (!(words >> ms) || ms < 0 || ms > 600000)
                return fail("\"wait\" needs milliseconds (0 to 600000)");
            step.kind = ReplayStep::Wait;
            step.value = static_cast<int>(ms);
        } else {
            return fail("unknown word \"" + verb + "\" (press, axis, wait)");
        }
        if (words >> extra)
            return fail("more than one event on the line");
        steps.push_back(step);
    }
    if (error)
        error->clear();
    return steps;
}

GamepadReader::GamepadReader(QString replayFile, QObject* parent) : QObject(parent), replayFile_(std::move(replayFile)) {}

GamepadReader::~GamepadReader()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void GamepadReader::Start()
{
    if (thread_.joinable())
        return;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the tool goes on without pads.
        if (!replayFile_.isEmpty())
            emit replayFinished(false);
    }
}

void GamepadReader::Run()
{
    auto finished = [this](bool played) {
        QMetaObject::invokeMethod(this, [this, played] { emit replayFinished(played); }, Qt::QueuedConnection);
    };
    const bool replaying = !replayFile_.isEmpty();
    auto complain = [&](const std::string& why) {
        // Only the replay is asked for; without it a missing SDL is no news.
        if (replaying) {
            std::fprintf(stderr, "zem-setup: the gamepad replay %s cannot be played: %s\n",
                         qPrintable(replayFile_), why.c_str());
            finished(false);
        }
    };
    std::vector<ReplayStep> steps;
    if (replaying) {
        QFile file(replayFile_);
        std::string error;
        if (!file.open(QIODevice::ReadOnly))
            return complain(file.errorString().toStdString());
        steps = ParseReplay(file.readAll().toStdString(), &error);
        if (!error.empty())
            return complain(error);
    }
    sdl::Api api{};
    std::string why;
    if (!sdl::Load(&api, &why))
        return complain(why);
    // SDL must leave Ctrl+C and SIGTERM to the tool, and read the pads
    // without a window of its own.
    api.SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    api.SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    if (api.Init(sdl::kInitGameController) != 0)
        return complain(std::string("SDL_Init: ") + api.GetError());
    // The state is read directly; nothing collects events nobody reads.
    api.GameControllerEventState(sdl::kIgnore);
    api.JoystickEventState(sdl::kIgnore);

    std::vector<OpenPad> pads;
    std::array<bool, kPadButtons> shown{};
    auto poll = [&] {
        api.GameControllerUpdate();
        // Pads plugged in since the last look, and pads gone.
        for (int i = 0, n = api.NumJoysticks(); i < n; ++i) {
            if (!api.IsGameController(i))
                continue;
            const int32_t id = api.JoystickGetDeviceInstanceID(i);
            bool known = false;
            for (const OpenPad& p : pads)
                known = known || p.id == id;
            if (!known)
                if (sdl::GameController* pad = api.GameControllerOpen(i))
                    pads.push_back({pad, id, {}});
        }
        for (auto it = pads.begin(); it != pads.end();) {
            if (api.GameControllerGetAttached(it->pad)) {
                ++it;
                continue;
            }
            api.GameControllerClose(it->pad);
            it = pads.erase(it);
        }
        // Every pad counts; a direction is held while the D-pad or the
        // stick of any pad holds it.
        std::array<bool, kPadButtons> now{};
        for (OpenPad& p : pads) {
            for (int b = 0; b < kPadButtons; ++b)
                now[b] = now[b] || api.GameControllerGetButton(p.pad, kButtonOf[b]) != 0;
            const int x = api.GameControllerGetAxis(p.pad, sdl::LeftX);
            const int y = api.GameControllerGetAxis(p.pad, sdl::LeftY);
            const std::array<int, 4> along = {-y, y, -x, x}; // up, down, left, right
            for (int d = 0; d < 4; ++d) {
                p.stick[d] = p.stick[d] ? along[d] > kStickRelease : along[d] > kStickPress;
                const int b = static_cast<int>(PadButton::Up) + d;
                now[b] = now[b] || p.stick[d];
            }
        }
        for (int b = 0; b < kPadButtons; ++b) {
            if (now[b] == shown[b])
                continue;
            shown[b] = now[b];
            const auto button = static_cast<PadButton>(b);
            const bool down = now[b];
            QMetaObject::invokeMethod(this, [this, button, down] { emit buttonChanged(button, down); },
                                      Qt::QueuedConnection);
        }
    };
    // Polls every 10 ms for the given time (at least once).
    auto pollFor = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (!stop_ && std::chrono::steady_clock::now() < end);
    };

    int virtualIndex = -1;
    sdl::Joystick* virtualPad = nullptr;
    if (replaying) {
        if (!api.JoystickAttachVirtual || !api.JoystickOpen || !api.JoystickSetVirtualButton ||
            !api.JoystickSetVirtualAxis) {
            complain("this SDL has no virtual gamepads (SDL 2.0.14 or newer has them)");
        } else if ((virtualIndex = api.JoystickAttachVirtual(sdl::kJoystickTypeGameController, sdl::kAxes,
                                                             sdl::kButtons, 0)) < 0 ||
                   !(virtualPad = api.JoystickOpen(virtualIndex))) {
            complain(std::string("no virtual gamepad: ") + api.GetError());
        } else {
            // Found and opened by the same look as any pad plugged in.
            pollFor(50);
            for (const ReplayStep& step : steps) {
                if (stop_)
                    break;
                switch (step.kind) {
                case ReplayStep::Press:
                    api.JoystickSetVirtualButton(virtualPad, step.control, 1);
                    pollFor(40);
                    api.JoystickSetVirtualButton(virtualPad, step.control, 0);
                    pollFor(40);
                    break;
                case ReplayStep::Axis:
                    api.JoystickSetVirtualAxis(virtualPad, step.control, static_cast<int16_t>(step.value));
                    pollFor(20);
                    break;
                case ReplayStep::Wait:
                    pollFor(step.value);
                    break;
                }
            }
            if (!stop_)
                finished(true);
        }
    }
    while (!stop_)
        pollFor(16);
    for (const OpenPad& p : pads)
        api.GameControllerClose(p.pad);
    if (virtualPad) {
        api.JoystickClose(virtualPad);
        if (api.JoystickDetachVirtual)
            api.JoystickDetachVirtual(virtualIndex);
    }
    api.Quit();
}

} // namespace zemui
