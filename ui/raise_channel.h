#pragma once
#include <QObject>
#include <QString>

#include <string>

#include "core/startup.h"

class QWidget;

// A second start of the tool for an installation whose tool is open asks the
// running one to bring its main window forward, through a local socket in a
// folder that only the player can create files in: the player's runtime
// folder ($XDG_RUNTIME_DIR) when it is the player's own and closed to others,
// otherwise a folder of the player's own in the temporary folder. A second
// start under Wayland hands over the desktop's activation token
// (XDG_ACTIVATION_TOKEN), which the window system needs to let the running
// tool's window come forward.
namespace zemui {

// The running tool's side, living as long as its window.
class RaiseServer : public QObject {
    Q_OBJECT
public:
    RaiseServer(QWidget* window, int listeningFd, std::string socketPath);
    ~RaiseServer() override;

signals:
    // The window was brought forward; token is the activation token the
    // second start handed over (empty without one). Emitted while the token
    // is still in XDG_ACTIVATION_TOKEN, right after the activation request.
    void broughtForward(const QString& token);

private:
    void Answer();
    void BringForward(const std::string& token);

    QWidget* window_;
    int fd_;
    std::string path_;
    unsigned long long ino_ = 0; // the socket file we bound, removed at the end if still ours
};

// Starts answering requests for the installation of AppDir by showing,
// raising and activating window. Returns the server, or nullptr with *why
// set when no channel can be made (the window then works on without).
RaiseServer* ServeRaiseRequests(QWidget* window, std::string* why = nullptr);

// The socket's path for the installation and the running user; empty with
// *why set when no folder of the user's own can be had for it. create: make
// the folder in the temporary folder when it is missing.
std::string RaiseChannelPath(const std::string& appDir, bool create = false, std::string* why = nullptr);

// The second start's side: true when the running tool answered within
// timeoutMs. activationToken: the desktop's token for this start, or empty.
bool AskRunningToolToRaise(const std::string& appDir, const std::string& activationToken = {},
                           int timeoutMs = 1000);

// The start-up services with the request added: a start that finds the
// installation in use asks the running tool, hands over the activation
// token it was given, and says on the terminal that the tool is already
// open when the window could not be brought forward (no answer, or Wayland
// without a token). A refused lock is shown in a box naming the file.
modZEM_Setup_Main::StartupServices WithRaiseRequest(modZEM_Setup_Main::StartupServices services);

} // namespace zemui
