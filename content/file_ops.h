#pragma once
#include <cstdint>
#include <string>

#include "platform/fs.h"

namespace modFileOps {

// The text without blanks at either end (tabs are kept).
std::string TrimBlanks(const std::string& s);

// Copies source over destination (both blank-trimmed), replacing an existing
// file atomically. Like the platform copy it stands for, it refuses a
// read-only destination: reset its attributes first. 1 when copied, 0 when
// not; nothing is reported. The language switch copies thousands of files
// with NoFlush and makes them durable with one sync at its end.
int16_t CopyFileOverwrite(const std::string& source, const std::string& destination,
                          platform::Durability durability = platform::Durability::Flush);

} // namespace modFileOps

namespace modShell {

// Operation codes.
constexpr int32_t FO_COPY = 2;
constexpr int32_t FO_DELETE = 3;
constexpr int32_t FO_RENAME = 4;

// Flags of every operation: no questions, files only, missing destination
// folders created without asking. Undo (a recoverable delete), silence and
// suppressed error boxes are not set.
constexpr uint32_t FOF_NOCONFIRMATION = 0x0010;
constexpr uint32_t FOF_FILESONLY = 0x0080;
constexpr uint32_t FOF_NOCONFIRMMKDIR = 0x0200;
constexpr uint32_t ShellOperationFlags = FOF_NOCONFIRMATION | FOF_FILESONLY | FOF_NOCONFIRMMKDIR;
static_assert(ShellOperationFlags == 0x0290);

// Copies, renames or permanently deletes one file (FO_DELETE ignores the
// destination; a folder is deleted with its contents), without any
// question. FO_COPY replaces an existing file (a link there is replaced, not
// written through), copies into an existing folder, and creates missing
// destination folders. FO_RENAME never replaces a different existing entry;
// a rename that changes only the letter case of the name is done. On
// failure an error box (style 16) names the operation, the files and the
// reason, and the result is a nonzero status (an errno value). The busy
// pointer is shown while it runs and set to default afterwards.
int32_t ShellFileOperation(const std::string& source, const std::string& destination, int32_t operation);

} // namespace modShell
