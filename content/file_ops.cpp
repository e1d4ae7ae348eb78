#include "content/file_ops.h"

#include <cerrno>
#include <optional>

#include "core/ini_access.h"
#include "platform/error.h"
#include "platform/fs_extra.h"
#include "platform/path.h"
#include "platform/ui_hooks.h"

namespace {

int LastErrno(int fallback)
{
    return errno != 0 ? errno : fallback;
}

struct BusyPointer {
    BusyPointer() { platform::SetBusyPointer(true); }
    ~BusyPointer() { platform::SetBusyPointer(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

using Failure = std::optional<zem::Error>;

Failure Fail(const std::string& files, int code, const std::string& reason = {})
{
    return reason.empty() ? zem::SystemError(files, code) : zem::Error(files, reason, code);
}

std::string Both(const std::string& a, const std::string& b)
{
    return a + " -> " + b;
}

Failure ShellCopy(const std::string& source, const std::string& destination)
{
    const std::string src = platform::ResolvePath(source);
    std::string dst = platform::ResolvePath(destination);
    const platform::PathKind kind = platform::KindOfEntry(src);
    if (source.empty() || kind == platform::PathKind::Missing)
        return Fail(src, ENOENT);
    if (kind == platform::PathKind::Folder)
        return Fail(src, EISDIR);

    // Into an existing folder under the source's name; otherwise the
    // destination is the new file's name and its folders are made.
    if (platform::KindOfEntry(dst) == platform::PathKind::Folder) {
        dst += "/" + platform::SplitLast(src).name;
    } else {
        const std::string folder = platform::SplitLast(dst).folder;
        errno = 0;
        if (!folder.empty() && !platform::MakeDirectoryChain(folder))
            return Fail(folder, LastErrno(ENOTDIR));
    }
    std::string why;
    errno = 0;
    if (!platform::CopyFileReplace(src, dst, platform::Durability::Flush, &why))
        return Fail(Both(src, dst), LastErrno(EIO), why);
    return std::nullopt;
}

Failure ShellRename(const std::string& source, const std::string& destination)
{
    const std::string src = platform::ResolvePath(source);
    const std::string dst = platform::ResolvePath(destination);
    if (source.empty() || platform::KindOfEntry(src) == platform::PathKind::Missing)
        return Fail(src, ENOENT);
    const std::string folder = platform::SplitLast(dst).folder;
    errno = 0;
    if (!folder.empty() && !platform::MakeDirectoryChain(folder))
        return Fail(folder, LastErrno(ENOTDIR));
    // Another file under the new name is never replaced by a rename.
    if (!platform::RenameNoReplace(source, destination))
        return Fail(Both(src, dst), LastErrno(EIO));
    return std::nullopt;
}

Failure ShellDelete(const std::string& source)
{
    const std::string src = platform::ResolvePath(source);
    if (source.empty() || platform::KindOfEntry(src) == platform::PathKind::Missing)
        return Fail(src, ENOENT);
    if (!platform::RemoveTree(source))
        return Fail(src, LastErrno(EIO));
    return std::nullopt;
}

} // namespace

namespace modFileOps {

std::string TrimBlanks(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int16_t CopyFileOverwrite(const std::string& source, const std::string& destination,
                          platform::Durability durability)
{
    try {
        const std::string src = modFileOps::TrimBlanks(source);
        const std::string dst = modFileOps::TrimBlanks(destination);
        if (src.empty() || dst.empty())
            return 0;
        // The copy this stands for fails on a read-only or folder destination
        // and on a source that is not a file; callers reset attributes first.
        const long attr = platform::GetAttributes(dst);
        if (attr != -1 && (attr & (platform::AttrReadOnly | platform::AttrDirectory)))
            return 0;
        if (platform::KindOfEntry(src) == platform::PathKind::Folder)
            return 0;
        return platform::CopyFileReplace(src, dst, durability) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace modFileOps

namespace modShell {

int32_t ShellFileOperation(const std::string& source, const std::string& destination, int32_t operation)
{
    const char* messageKey = nullptr;
    Failure failure;
    {
        BusyPointer busy;
        try {
            switch (operation) {
            case FO_COPY:
                messageKey = "CopyFailed.Message";
                failure = ShellCopy(source, destination);
                break;
            case FO_RENAME:
                messageKey = "RenameFailed.Message";
                failure = ShellRename(source, destination);
                break;
            case FO_DELETE:
                messageKey = "DeleteFailed.Message";
                failure = ShellDelete(source);
                break;
            default:
                return EINVAL;
            }
        } catch (const zem::Error& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = zem::Error(source, e.what(), EIO);
        }
    }
    if (!failure)
        return 0;
    platform::ShowMessageBox(modZEM_Setup_Main::ErrorMessageText(messageKey, *failure),
                             modZEM_Setup_Main::Text("Form.Caption"), platform::MbStop);
    return failure->code() != 0 ? failure->code() : EIO;
}

} // namespace modShell
