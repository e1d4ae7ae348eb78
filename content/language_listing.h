#pragma once
// The listing "filelist.quel": opened, created, read and rewritten.
#include <optional>
#include <string>
#include <string_view>

namespace modLanguage::detail {

// Opens the listing without ever blocking (a pipe in its place) and refuses
// anything but a regular file. -1 when there is none.
int OpenListing(const std::string& native, int flags);

// Creates the listing empty. A link in its place is replaced, never written
// through.
int CreateListing(const std::string& native);

void WriteAllTo(int fd, const std::string& file, std::string_view bytes);

// Reads the listing; nullopt when there is none.
std::optional<std::string> ReadListing(const std::string& native);

// Replaces the listing with the given text: a temporary file renamed over it.
void RewriteListing(const std::string& native, const std::string& text);

// What the restore needs to put a file back: its name on disk (the line
// spells it as the pack does) and its backup's name, both in its folder.
struct Backup {
    std::string name;
    std::string backup;
};

std::string BackupRecord(const std::string& line, const Backup& b);

} // namespace modLanguage::detail
