#pragma once
#include <string>
#include <vector>

#include "wine/records.h"

// umu, the launcher Lutris and Heroic run Proton builds through outside
// Steam: "umu-run" started with WINEPREFIX and PROTONPATH (a build's folder,
// or "GE-Proton" for the newest GE-Proton umu fetches or has).
namespace wine {

// The first umu entry point ("umu-run", or "umu_run.py" of an unpacked
// copy) in firstFolders, in order; then "umu-run" on env.path; then in
// lastFolders. Empty when there is none.
std::string FindUmuRun(const std::vector<std::string>& firstFolders, const Environment& env,
                       const std::vector<std::string>& lastFolders = {});

// The build umu takes for PROTONPATH=GE-Proton when it cannot fetch a newer
// one: the newest "GE-Proton*" folder (numbers compared as numbers) in
// <dataHome>/umu/compatibilitytools, else in
// <dataHome>/Steam/compatibilitytools.d. Empty when there is none.
std::string UmuOfflineGeProton(const std::string& dataHome);

// The wine of a Proton build folder: files/bin/wine, else dist/bin/wine
// (older builds); empty when it has neither.
std::string ProtonBuildWine(const std::string& buildFolder);

// Name order with runs of digits compared as numbers ("GE-Proton9-9" before
// "GE-Proton9-20"), letters without regard to case.
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace wine
