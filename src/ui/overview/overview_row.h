#pragma once
#include "session/overview_device.h"

// One device of the line overview as its last reads left it.
using OverviewRow = OverviewDevice;
