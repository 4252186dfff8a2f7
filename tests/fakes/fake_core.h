#pragma once
#include "fakes/fake_platform.h"
#include "fakes/fake_port.h"
#include "protocol/core.h"

// The core wired to a fake port on virtual time, at the window's creation
// values; without a test framework, so that the fuzz targets build it too.
struct FakeCore {
    FakePlatform fp;
    FakePort port{fp.clock};
    Core core{port, PortPaths{"/fake/com1", "/fake/com2"}, fp.platform()};
    TLinkSettings& ls = core.settings;
    TExchange& ex = core.ex;
    TDeviceState& dev = core.dev;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;
};
