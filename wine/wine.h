#pragma once

// The Wine room as the rest of the tool uses it: which prefix a game
// installation runs in, which launcher owns it, whether a wineserver runs
// for it, which registry view the game reads, and how a machine value
// reaches that registry (the hive file when no server runs, "wine reg" when
// one does). Files inside the room include what they use directly.
#include "wine/discovery.h"
#include "wine/launchers/table.h"
#include "wine/machine_value.h"
#include "wine/prefix.h"
#include "wine/records.h"
#include "wine/server.h"
#include "wine/wine_reg.h"
