#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Gamepads through SDL2's game-controller API. SDL is loaded at run time
// (libSDL2-2.0.so.0) on a thread of its own once the window is shown, so
// the window never waits for it and runs on where it cannot be loaded.
// What the pads do arrives on the window's thread as PadButton changes.
namespace zemui {

// The pad's controls the window answers to; the left stick counts as the
// D-pad's directions.
enum class PadButton { A, B, X, Y, Back, Start, Up, Down, Left, Right, LeftShoulder, RightShoulder };

// One line of a replay file.
struct ReplayStep {
    enum Kind { Press, Axis, Wait } kind;
    int control = 0; // SDL's button or axis number
    int value = 0;   // axis position, or milliseconds to wait
};

// Parses a replay file's text: "press NAME", "axis NAME VALUE", "wait MS",
// blank lines and "#" comments. Fills *error with the line and the reason
// and returns no steps when a line is not understood.
std::vector<ReplayStep> ParseReplay(const std::string& text, std::string* error);

class GamepadReader : public QObject {
    Q_OBJECT
public:
    // replayFile: empty, or a file whose steps a virtual pad plays.
    explicit GamepadReader(QString replayFile = {}, QObject* parent = nullptr);
    ~GamepadReader() override; // stops the thread and lets go of SDL

    void Start();

signals:
    void buttonChanged(zemui::PadButton button, bool down);
    // The replay has been played to its end (or could not be played).
    void replayFinished(bool played);

private:
    void Run();

    QString replayFile_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace zemui
