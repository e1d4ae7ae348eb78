#pragma once
#include <string>
#include <unordered_map>

namespace zem {
class Error;
}

namespace modZEM_Setup_Main {

// One INI value; the empty text for anything absent. Never fails.
std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key);
// false when the write failed; the caller may ignore it.
bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);

// An interface text of the current language: ReadIniValue(IniPath, GuiLanguage, key).
std::string Text(const std::string& key);

// Shows an interface-text message box: the text of key, title "Form.Caption".
int ShowTextMessage(const std::string& key, int style);

// The reason of an error in the interface language where a text exists for
// its code ("NotFound.Message", "DiskFull.Message"...), else its own text.
std::string ReasonText(const zem::Error& e);

// Full text of a failure box: the text of messageKey, then "File.Message" and
// the file, then "Reason.Message" and the reason, each on a line of its own.
std::string ErrorMessageText(const std::string& messageKey, const zem::Error& e);

// Shows that text with the title "Form.Caption" and style 16.
void ShowErrorMessage(const std::string& messageKey, const zem::Error& e);

} // namespace modZEM_Setup_Main

namespace modZEM_Setup_Main {

// The texts of one section read from the file once, for code that looks up
// many keys at one moment (all captions of a window).
class TextTable {
public:
    TextTable(const std::string& file, const std::string& section);
    std::string operator()(const std::string& key) const;

private:
    std::unordered_map<std::string, std::string> byFoldedKey_; // first of each key wins
};

// TextTable(IniPath, GuiLanguage).
TextTable CurrentTexts();

} // namespace modZEM_Setup_Main
