#pragma once
#include <string>
#include <string_view>

// The game's configuration files: lines such as
//   set gl_driver "opengl32"      (quoted form)
//   set debug 1                   (plain form)
// A line ends at CR, CR LF or a lone LF (as a Linux editor saves it). Files are
// handled as bytes in the game's 8-bit code page, never converted.
namespace modZEM_Setup_Main {

// Text-level halves, working on a whole file's bytes.

// Value of the first line that begins with key (case-sensitive prefix test on
// the raw line, so "set u_gl_modes ..." belongs to "set u_gl_mode"); the empty
// text when no line does. Quoted form: the text after the line's first double
// quote, less its last character. Plain form: the text after the first space
// at or after the fifth character. A matching line without its separator
// gives the whole line (quoted form: less its last character). A value
// containing a comma gets "." as its second character ("0,5" -> "0.5").
std::string CfgLookup(std::string_view bytes, std::string_view key, bool plain);

// The file bytes with every line that begins with key rebuilt to carry value
// (everything after the old value is dropped), every line followed by CR LF.
// A missing key adds nothing. Throws zem::Error("origin:line", ...,
// zem::ErrBadLine) when a matching line has no separator.
std::string CfgRewrite(std::string_view bytes, std::string_view key, std::string_view value, bool plain,
                       std::string_view origin = {});

// File wrappers. path is a game path (resolved without regard to case).

// Throws zem::Error when the file is missing or unreadable.
std::string ReadCfgSetting(const std::string& path, const std::string& key, bool plain);

// Reads, rewrites in memory and replaces the file atomically (temporary file,
// flush, rename). Throws zem::Error (missing or unreadable file, a matching
// line without separator, a read-only file, a file that cannot be replaced);
// the file is then unchanged.
void WriteCfgSetting(const std::string& path, const std::string& key, const std::string& value, bool plain);

// Throws zem::Error (EACCES) when the file is read-only: replacing it by
// rename would bypass the protection its owner set.
void CheckCfgReplaceable(const std::string& path);

// Replaces the file with bytes atomically and durably (temporary file, flush,
// rename); the caller has checked it with CheckCfgReplaceable.
void ReplaceCfgFile(const std::string& path, const std::string& bytes);

// One decimal digit, at least one integer digit, "." as separator, whatever
// the locale: 1.3 -> "1.3", 4 -> "4.0". Rounds the number as it reads in
// shortest decimal form half away from zero (0.25 -> "0.3").
std::string FormatDecimal(double value);

} // namespace modZEM_Setup_Main
