#include "core/ini_access.h"

#include <cerrno>

#include "core/globals.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/ui_hooks.h"
#include "wine/wine.h"

namespace modZEM_Setup_Main {

std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key)
{
    return platform::GetProfileString(file, section, key);
}

bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value)
{
    return platform::WriteProfileString(file, section, key, value);
}

TextTable::TextTable(const std::string& file, const std::string& section)
{
    // A missing file gives empty texts, as a single look-up does.
    for (auto& [key, value] : platform::GetProfileSection(file, section))
        byFoldedKey_.emplace(platform::FoldCase(key), std::move(value));
}

std::string TextTable::operator()(const std::string& key) const
{
    auto it = byFoldedKey_.find(platform::FoldCase(key));
    return it == byFoldedKey_.end() ? std::string() : it->second;
}

TextTable CurrentTexts()
{
    return TextTable(IniPath, GuiLanguage);
}

std::string Text(const std::string& key)
{
    return ReadIniValue(IniPath, GuiLanguage, key);
}

int ShowTextMessage(const std::string& key, int style)
{
    const std::string text = Text(key);
    const std::string title = Text("Form.Caption");
    return platform::ShowMessageBox(text, title, style);
}

std::string ReasonText(const zem::Error& e)
{
    const char* key = nullptr;
    switch (e.code()) {
    case ENOENT:
    case ENOTDIR:
        key = "NotFound.Message";
        break;
    case EACCES:
    case EPERM:
        key = "AccessDenied.Message";
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        key = "DiskFull.Message";
        break;
    case EROFS:
        key = "ReadOnly.Message";
        break;
    case EEXIST:
    case ENOTEMPTY:
        key = "Exists.Message";
        break;
    case EISDIR:
        key = "IsFolder.Message";
        break;
    case zem::ErrBadLine:
        key = "BadLine.Message";
        break;
    case platform::ErrNoWine:
        key = "NoWine.Message";
        break;
    case wine::ErrServerBuild:
        key = "WineBusy.Message";
        break;
    default:
        break;
    }
    std::string text = key ? Text(key) : std::string();
    if (text.empty())
        return e.reason();
    // The translated text names what the error is about where it says "%1".
    for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + e.subject().size()))
        text.replace(at, 2, e.subject());
    return text;
}

std::string ErrorMessageText(const std::string& messageKey, const zem::Error& e)
{
    std::string text = Text(messageKey);
    if (!e.file().empty()) {
        std::string label = Text("File.Message");
        text += "\n\n" + (label.empty() ? std::string("File:") : label) + " " + e.file();
    }
    std::string label = Text("Reason.Message");
    text += "\n" + (label.empty() ? std::string("Reason:") : label) + " " + ReasonText(e);
    return text;
}

void ShowErrorMessage(const std::string& messageKey, const zem::Error& e)
{
    platform::ShowMessageBox(ErrorMessageText(messageKey, e), Text("Form.Caption"), platform::MbStop);
}

} // namespace modZEM_Setup_Main
