// The loopback and "none" lines, and which descriptions of a line are accepted.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/host/host_options.h"
#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;

TEST(SerialLoopback, WhatGoesOutComesBack) {
  PortOnLine rig(MakeHostSerialDevice("loopback"));
  EXPECT_EQ(rig.com1->describe(), "loopback");
  rig.port.open("COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(rig.port.pollFd(), -1);
  std::string sent;
  for (int i = 0; i < 20; ++i) sent += AllByteValues();  // more than the port's buffer holds
  rig.port.write(sent);
  std::string back;
  while (rig.port.bytesWaiting() > 0) back += rig.port.read(255);
  EXPECT_TRUE(back == sent) << back.size() << " of " << sent.size();
  EXPECT_TRUE(rig.port.device(1).transmitterEmpty());
}

TEST(SerialLoopback, CloseDropsWhatWasNotRead) {
  PortOnLine rig(MakeHostSerialDevice("loopback"));
  rig.port.open("COM1:300,E,7,1,CS,DS");
  rig.port.write("lost");
  rig.port.close();
  rig.port.open("COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(rig.port.bytesWaiting(), 0);
}

TEST(SerialNone, OpeningRaisesDeviceUnavailable) {
  PortOnLine rig(MakeHostSerialDevice("none"));
  EXPECT_EQ(ErrorFrom([&] { rig.port.open("COM1:300,E,7,1,CS,DS"); }), err::kDeviceUnavailable);
  EXPECT_FALSE(rig.port.isOpen());
}

TEST(SerialLineNames, GoodAndBadDescriptions) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"none", true},
      {"loopback", true},
      {"/dev/ttyS0", true},
      {"/dev/ttyUSB0", true},
      {"pty", true},
      {"pty:/tmp/zarnok-com1", true},
      {"pty:com1", true},
      {"exec:cat", true},
      {"exec:socat - TCP:bbs.example:23", true},
      {"tcp:localhost:23", true},
      {"tcp:127.0.0.1:65535", true},
      {"tcp:[::1]:2323", true},
      {"tcp:::1:2323", true},
      {"", false},
      {"ttyS0", false},
      {"COM1", false},
      {"serial", false},
      {"Loopback", false},
      {"/", false},
      {"/dev/", false},
      {"pty:", false},
      {"exec:", false},
      {"exec:   ", false},
      {"tcp:", false},
      {"tcp:localhost", false},
      {"tcp::23", false},
      {"tcp:host:", false},
      {"tcp:host:0", false},
      {"tcp:host:65536", false},
      {"tcp:host:telnet", false},
      {"tcp:host:-1", false},
      {"tcp:host:23x", false},
      {"tcp:[::1]", false},
      {"tcp:[::1:23", false},
      {"tcp:[]:23", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(ValidSerialSpec(c.name, &why), c.valid);
    EXPECT_EQ(why.empty(), c.valid) << why;
    if (!c.valid) {
      EXPECT_THROW(MakeHostSerialDevice(c.name), std::invalid_argument);
    }
  }
}

}  // namespace
}  // namespace zarnok
