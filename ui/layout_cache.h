#pragma once
#include <optional>
#include <string>

// The window's layout scale, kept between starts in the user's cache folder.
// Measuring every caption of every language is the largest piece of work
// before the window can be shown; its result only changes with its inputs
// (texts, font, resolution, style, this program), which the key names.
namespace zemui {

// A key for the given description of the inputs; this program's own
// identity (version, and the executable's size and time) is added to it.
std::string LayoutScaleKey(const std::string& inputs);

// The scale stored for the key, if any; anything unreadable counts as none.
std::optional<double> CachedLayoutScale(const std::string& key);

// Keeps the scale for the key, beside the most recent others. A cache that
// cannot be written is left alone: it only saves time.
void StoreLayoutScale(const std::string& key, double scale);

// $XDG_CACHE_HOME/zem-setup/layout-scale, with ~/.cache when that variable
// is unset or not an absolute path.
std::string LayoutCacheFile();

} // namespace zemui
