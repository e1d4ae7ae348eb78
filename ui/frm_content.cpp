// Game language switch and content options of the main window. The rules
// live in content/; these handlers read and set the controls around them.
#include <QCheckBox>
#include <QMetaObject>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <future>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "config/missing_cfg.h"
#include "content/content_options.h"
#include "content/language_switch.h"
#include "content/registry.h"
#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/ui_hooks.h"
#include "ui/frmZEM_Setup_Main.h"

namespace {

// While a switch runs the window shows the busy pointer and takes no input
// (it still repaints); both end on every way out, a failure included.
class SwitchInProgress {
public:
    explicit SwitchInProgress(QWidget* window) : window_(window)
    {
        platform::SetBusyPointer(true);
        window_->setEnabled(false);
    }
    ~SwitchInProgress()
    {
        window_->setEnabled(true);
        platform::SetBusyPointer(false);
    }
    SwitchInProgress(const SwitchInProgress&) = delete;
    SwitchInProgress& operator=(const SwitchInProgress&) = delete;

private:
    QWidget* window_;
};

} // namespace

void frmZEM_Setup_Main::optLanguage_Click(int)
{
    chkZEM_Addision[0]->setEnabled(optLanguage[0]->isChecked());
    ShowScriptOptionReason();
}

void frmZEM_Setup_Main::btnZEM_Set_Click()
{
    using modLanguage::SetOutcome;
    SetOutcome outcome = SetOutcome::Done;
    std::optional<zem::Error> failure;
    const char* failureKey = "SetFailed.Message";
    {
        SwitchInProgress busy(this);
        platform::ProcessPendingEvents();
        try {
            if (optLanguage[0]->isChecked()) {
                RestoreBaseLanguage();
            } else {
                int option = -1;
                for (int i = 1; i < static_cast<int>(optLanguage.size()) && option < 0; ++i)
                    if (optLanguage[i]->isChecked())
                        option = i;
                outcome = modLanguage::ApplyLanguagePack(modZEM_Setup_Main::AppDir, modLanguage::PackCode(option));
            }
        } catch (const zem::Error& e) {
            failure = e;
            failureKey = modLanguage::FailureMessageKey(e); // before the copy loses what the switch left
        } catch (const std::exception& e) {
            failure = zem::Error(modLanguage::ListingPath(modZEM_Setup_Main::AppDir), e.what());
        }
    }
    if (failure)
        modZEM_Setup_Main::ShowErrorMessage(failureKey, *failure);
    else if (outcome == SetOutcome::PackMissing)
        modZEM_Setup_Main::ShowTextMessage("LanguageMissing.Message", platform::MbStop);
    else
        modZEM_Setup_Main::ShowTextMessage("Set.Message", platform::MbInfo);
}

void frmZEM_Setup_Main::RestoreBaseLanguage()
{
    modLanguage::RestoreBaseLanguage(modZEM_Setup_Main::AppDir);
}

void frmZEM_Setup_Main::LoadContentOptions()
{
    const std::string& app = modZEM_Setup_Main::AppDir;
    if (modContentOptions::ListSwapOn(app))
        SetCheckValue(chkZEM_Other[1], 1);
    if (modContentOptions::ScriptSwapOn(app))
        SetCheckValue(chkZEM_Addision[0], 1);
}

void frmZEM_Setup_Main::HoldSwearingBox()
{
    if (swearingPending_)
        return;
    QCheckBox* box = chkZEM_Addision[1];
    swearingPending_ = true;
    swearingBefore_ = CheckValue(box);
    swearingWasEnabled_ = box->isEnabled();
    SetCheckValue(box, 2);
    box->setEnabled(false);
}

void frmZEM_Setup_Main::ReleaseSwearingBox()
{
    if (!swearingPending_)
        return;
    swearingPending_ = false;
    QCheckBox* box = chkZEM_Addision[1];
    box->setTristate(false);
    SetCheckValue(box, swearingBefore_);
    box->setEnabled(swearingWasEnabled_);
}

void frmZEM_Setup_Main::ReadSwearingOff(const wine::GameWine& g)
{
    if (swearingPending_)
        return; // the answer on its way decides
    QCheckBox* box = chkZEM_Addision[1];
    // The first captions take the value read with the set-up.
    if (const std::optional<bool> found = std::exchange(swearingFound_, std::nullopt)) {
        if (*found)
            SetCheckValue(box, 1);
        return;
    }
    if (!modContentOptions::SwearingOffReadWaits(g)) {
        // Only the number 1 ticks the box; nothing here clears it.
        if (modContentOptions::SwearingOffTicks(g))
            SetCheckValue(box, 1);
        return;
    }
    // Wine's answer takes a fraction of a second or more: the window does not
    // wait for it, and shows no value until it has it.
    HoldSwearingBox();
    swearingQuery_ = [g] { return modContentOptions::SwearingOffTicks(g); };
    // Started from the event loop, once the window is on its way to the
    // screen: Wine's start would otherwise compete with the window's.
    QTimer::singleShot(0, this, [this] { StartSwearingRead(); });
}

void frmZEM_Setup_Main::StartSwearingRead()
{
    if (!swearingQuery_)
        return;
    std::function<bool()> query = std::move(swearingQuery_);
    swearingQuery_ = nullptr;
    swearingRead_ = std::async(std::launch::async, [this, query = std::move(query)] {
        const bool ticks = query();
        QMetaObject::invokeMethod(this, [this] { FinishSwearingRead(); }, Qt::QueuedConnection);
        return ticks;
    });
}

void frmZEM_Setup_Main::FinishSwearingRead()
{
    if (!swearingPending_ || !wine_)
        return; // no read of Wine's under way (the set-up itself may be)
    StartSwearingRead(); // not yet started when no event has run since the load
    using namespace std::chrono_literals;
    if (swearingRead_.valid() && swearingRead_.wait_for(0s) != std::future_status::ready) {
        SwitchInProgress busy(this);
        while (swearingRead_.valid() && swearingRead_.wait_for(25ms) != std::future_status::ready)
            platform::ProcessPendingEvents();
    }
    if (!swearingPending_ || !swearingRead_.valid())
        return; // answered meanwhile by the queued call
    const bool ticks = swearingRead_.get();
    ReleaseSwearingBox();
    if (ticks)
        SetCheckValue(chkZEM_Addision[1], 1);
}

void frmZEM_Setup_Main::btnZEM_OK_Click()
{
    // The box's value is written below: never one read before Wine answered.
    FinishSwearingRead();
    const std::string& app = modZEM_Setup_Main::AppDir;
    modContentOptions::ClearSwapAttributes(app);
    const bool listOk = modContentOptions::ApplyListSwap(app, CheckValue(chkZEM_Other[1]));

    const int script = CheckValue(chkZEM_Addision[0]);
    bool scriptOk = true;
    const int scriptAfter = modContentOptions::ApplyScriptSwap(app, modLanguage::InstalledLanguage(),
                                                               optLanguage[0]->isChecked(), script, &scriptOk);
    if (scriptAfter != script)
        SetCheckValue(chkZEM_Addision[0], scriptAfter);

    // Into the prefix the window shows (checked to be still that folder and
    // still safe), never one found again behind the player's back. While
    // the set-up is unknown the box takes no clicks and nothing is written.
    std::optional<zem::Error> registryFailure;
    if (wine_)
        registryFailure = modContentOptions::WriteSwearingOff(*wine_, CheckValue(chkZEM_Addision[1]));

    const bool saved = SaveSettings(); // a failure has shown its box
    // A value the game will not see is never reported as saved.
    if (registryFailure)
        modZEM_Setup_Main::ShowErrorMessage("RegistryFailed.Message", *registryFailure);
    // A failed swap has shown its error box: no success message then.
    if (!saved || registryFailure || !listOk || !scriptOk)
        return;
    if (cfgFound_.all())
        modZEM_Setup_Main::ShowTextMessage("Success.Message", platform::MbInfo);
    else
        platform::ShowMessageBox(modZEM_Setup_Main::MissingCfgMessageText("CfgNotSaved.Message", cfgFound_),
                                 modZEM_Setup_Main::Text("Form.Caption"), platform::MbInfo);
    // The window stays open.
}
