#pragma once
// The data folder as the switch and the restore see it: folders looked up by
// their path below it in any letter case, each folder listed once.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/language_common.h"
#include "platform/error.h"
#include "platform/path.h"

namespace modLanguage::detail {

struct Entry {
    std::string name;
    unsigned char type; // DT_* of the listing
};

enum class Where {
    Inside,  // in the data folder (existing or to be made)
    Outside, // a link leads out of the data folder
    Blocked, // something that is no folder stands in the way
    Bad,     // a name no switch writes ("..", empty)
};

struct Folder {
    Folder* parent = nullptr;
    std::string native; // path on disk, or as it will be created
    bool exists = false;
    Where where = Where::Inside;
    std::string culprit; // for Outside: the link
    bool listed = false;
    bool tempCleared = false;
    // Folded name -> every entry of that name, in byte order.
    std::unordered_map<std::string, std::vector<Entry>> entries;
    // Folded name -> the spelling of a file or folder this run creates.
    std::unordered_map<std::string, std::string> created;
    // Folded names this run writes here: targets and backups.
    std::unordered_set<std::string> taken;
};

// Folders of the data folder by their path below it ('\\'-separated, any
// letter case), each resolved once; a folder's entries are listed once, on
// the first look-up of a name in it.
class DataTree {
public:
    explicit DataTree(DataRoot root) : root_(std::move(root))
    {
        auto top = std::make_unique<Folder>();
        top->native = root_.native;
        top->exists = true;
        top_ = top.get();
        byNative_.emplace(top->native, top_);
        storage_.push_back(std::move(top));
    }

    Folder& At(std::string_view rel)
    {
        if (rel.empty())
            return *top_;
        if (auto it = byRel_.find(std::string(rel)); it != byRel_.end())
            return *it->second;
        const size_t cut = rel.rfind('\\');
        Folder& parent = cut == std::string_view::npos ? *top_ : At(rel.substr(0, cut));
        Folder* child = Child(parent, cut == std::string_view::npos ? rel : rel.substr(cut + 1));
        byRel_.emplace(std::string(rel), child);
        return *child;
    }

    // The entry a name finds in an existing folder: an exact match, else the
    // first case variant in byte order.
    const Entry* Find(Folder& folder, std::string_view name)
    {
        if (!folder.exists)
            return nullptr;
        List(folder);
        auto it = folder.entries.find(platform::FoldCase(name));
        if (it == folder.entries.end() || it->second.empty())
            return nullptr;
        for (const Entry& e : it->second)
            if (e.name == name)
                return &e;
        return &it->second.front();
    }

    // Creates the folder and the missing ones above it.
    bool Make(Folder& folder, int& err)
    {
        if (folder.exists)
            return true;
        if (folder.where != Where::Inside || !folder.parent || !Make(*folder.parent, err))
            return false;
        if (::mkdir(folder.native.c_str(), 0777) != 0 && errno != EEXIST) {
            err = errno;
            return false;
        }
        folder.exists = true;
        folder.listed = true; // new and empty: nothing to look up
        return true;
    }

private:
    bool InsideReal(const std::string& real) const
    {
        const std::string& r = root_.real;
        if (r.empty() || real.empty())
            return false;
        return real == r || (real.size() > r.size() && real.starts_with(r) && (r.back() == '/' || real[r.size()] == '/'));
    }

    Folder* Child(Folder& parent, std::string_view name)
    {
        auto child = std::make_unique<Folder>();
        child->parent = &parent;
        child->where = parent.where;
        child->culprit = parent.culprit;
        if (child->where == Where::Inside && !UsableName(name))
            child->where = Where::Bad;
        if (child->where == Where::Inside) {
            if (const Entry* e = Find(parent, name)) {
                child->native = parent.native + "/" + e->name;
                unsigned char type = e->type;
                struct stat st{};
                if (type == DT_UNKNOWN && ::lstat(child->native.c_str(), &st) == 0)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                if (type == DT_DIR) {
                    child->exists = true;
                } else if (type == DT_LNK && ::stat(child->native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    if (InsideReal(RealPath(child->native))) {
                        child->exists = true;
                    } else {
                        child->where = Where::Outside;
                        child->culprit = child->native;
                    }
                } else {
                    child->where = Where::Blocked;
                }
            } else {
                const std::string& spelling =
                    parent.created.emplace(platform::FoldCase(name), std::string(name)).first->second;
                child->native = parent.native + "/" + spelling;
            }
            if (child->where == Where::Inside) {
                // Two spellings of one folder are one folder.
                auto [it, fresh] = byNative_.emplace(child->native, child.get());
                if (!fresh)
                    return it->second;
            }
        } else {
            child->native = parent.native + "/" + std::string(name);
        }
        storage_.push_back(std::move(child));
        return storage_.back().get();
    }

    void List(Folder& folder)
    {
        if (folder.listed)
            return;
        DIR* d = ::opendir(folder.native.c_str());
        if (!d)
            throw zem::SystemError(folder.native, errno);
        errno = 0;
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == "..")
                continue;
            auto& variants = folder.entries[platform::FoldCase(n)];
            Entry entry{std::string(n), e->d_type};
            auto pos = variants.begin();
            while (pos != variants.end() && pos->name < entry.name)
                ++pos;
            variants.insert(pos, std::move(entry));
        }
        const int err = errno;
        ::closedir(d);
        if (err != 0)
            throw zem::SystemError(folder.native, err);
        folder.listed = true;
    }

    DataRoot root_;
    Folder* top_ = nullptr;
    std::vector<std::unique_ptr<Folder>> storage_;
    std::unordered_map<std::string, Folder*> byRel_;
    std::unordered_map<std::string, Folder*> byNative_;
};

} // namespace modLanguage::detail
