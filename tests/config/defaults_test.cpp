// The defaults file "qorvid.def" and how its values become the working settings.
#include "config/defaults.h"

#include <map>

#include "support/data_files.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

const char kBuiltInFile[] =
    "\"INITIALIII\"\r\n"
    "\"Baud rate\",\"300\"\r\n"
    "\"Parity\",\"N\"\r\n"
    "\"Data bits\",\"8\"\r\n"
    "\"Stop bits\",\"1\"\r\n"
    "\"Echo\",\"N\"\r\n"
    "\"Messages\",\"N\"\r\n"
    "\"Strip #1\",\"0\"\r\n"
    "\"Replace #1\",\"0\"\r\n"
    "\"Strip #2\",\"0\"\r\n"
    "\"Replace #2\",\"0\"\r\n"
    "\"Strip #3\",\"0\"\r\n"
    "\"Replace #3\",\"0\"\r\n"
    "\"Pacing p=\",\"\"\r\n"
    "\"Logged drive\",\"B:\"\r\n"
    "\"Margin width\",\"0\"\r\n"
    "\"Screendump file\",\"A:SCRNDUMP.QXD\"\r\n"
    "\"Redial delay\",\"20\"\r\n"
    "\"Connect prompt\",\"CONNECT\"\r\n"
    "\"Line 25 help\",\"Y\"\r\n"
    "\"Foreground\",\"7\"\r\n"
    "\"Background\",\"0\"\r\n"
    "\"High inten.\",\"15\"\r\n"
    "\"Print port\",\"LPT1:\"\r\n"
    "\"Print init.\",\"\"\r\n"
    "\"Print width\",\"80\"\r\n"
    "\"Comm. port\",\"COM1:\"\r\n"
    "\"Comm. init.\",\",CS,DS\"\r\n"
    "\"Modem init.\",\"\"\r\n"
    "\"C/R subst.\",\"]\"\r\n"
    "\"INITIALIII\"\r\n"
    "\x1A";

class DefaultsTest : public ProgramTest {
 protected:
  void BootWith(const std::string& file) {
    WriteDiskFile("qorvid.def", file);
    Boot();
  }
  bool ShowedReinitMessage() { return ScreenHas("*** Re-initializing Default File ***"); }
};

TEST_F(DefaultsTest, NoFileIsRebuiltByteExactWithoutAMessage) {
  Start();
  sim.runFor(Ticks(10));  // inside the wait for a key, before the title clears the screen
  EXPECT_FALSE(ShowedReinitMessage()) << Screen();
  EXPECT_EQ(sim.beeps(), 0);
  Press("Enter");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), kBuiltInFile);
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
}

TEST_F(DefaultsTest, ABadFirstMarkerRebuildsTheFileWithTheMessage) {
  WriteDiskFile("qorvid.def", DefaultsFile({{1, "1200"}}).replace(1, 10, "INITIALXXX"));
  Start();
  sim.runFor(Ticks(10));  // inside the wait for a key, before the title clears the screen
  EXPECT_TRUE(ShowedReinitMessage()) << Screen();
  EXPECT_EQ(sim.beeps(), 1);
  Press("Enter");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), kBuiltInFile);
  EXPECT_EQ(st().BaudRate, "300");
}

TEST_F(DefaultsTest, AWrongClosingMarkerCountsAsDamaged) {
  std::string file = DefaultsFile({{1, "1200"}});
  file.replace(file.rfind("INITIALIII"), 10, "INITIALIIX");
  WriteDiskFile("qorvid.def", file);
  Start();
  sim.runFor(Ticks(10));  // inside the wait for a key, before the title clears the screen
  EXPECT_TRUE(ShowedReinitMessage());
  Press("Enter");
  EXPECT_EQ(st().BaudRate, "300");
}

// Files that end early are as damaged as files with a wrong marker.
class DamagedDefaultsTest : public DefaultsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(DamagedDefaultsTest, IsRebuiltWithTheMessage) {
  WriteDiskFile("qorvid.def", GetParam());
  Start();
  sim.runFor(Ticks(10));
  EXPECT_TRUE(ShowedReinitMessage()) << Screen();
  Press("Enter");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), kBuiltInFile);
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
}

INSTANTIATE_TEST_SUITE_P(EndsEarly, DamagedDefaultsTest,
                         ::testing::Values(std::string(), std::string("\x1A"), std::string("\"INITIALIII\"\r\n"),
                                           DefaultsFile({}).substr(0, 200),
                                           DefaultsFile({}).substr(0, DefaultsFile({}).rfind("\"INITIALIII\""))));

TEST_F(DefaultsTest, ValuesFromTheFileAreApplied) {
  BootWith(DefaultsFile({{1, "1200"}, {2, "E"}, {3, "7"}, {15, "72"}, {20, "14"}, {21, "1"}, {28, "ATZ"}}));
  EXPECT_EQ(st().ComOpenString, "COM1:1200,E,7,1,CS,DS");
  EXPECT_EQ(st().MarginWidth, 72);
  EXPECT_EQ(st().ForegroundColor, 14);
  EXPECT_EQ(st().BackgroundColor, 1);
  EXPECT_EQ(st().ModemInit, "ATZ");
  EXPECT_FALSE(ShowedReinitMessage());
  EXPECT_EQ(sim.com1().openedWith().speed, 1200);
}

TEST_F(DefaultsTest, StripPairsCountNonZeroCodesButStayPositional) {
  BootWith(DefaultsFile({{7, "10"}, {9, "0"}, {11, "13"}}));
  EXPECT_EQ(st().DefaultStripCount, 2);
  EXPECT_EQ(st().StripPairCount, 2);
  EXPECT_EQ(st().StripChar[1], 10);
  EXPECT_EQ(st().StripChar[2], 0);
  EXPECT_EQ(st().StripChar[3], 13);
}

TEST_F(DefaultsTest, ValuesAreRewrittenInTheTable) {
  struct Case {
    int item;
    std::string value;
    std::string stored;
  };
  const Case cases[] = {
      {7, "300", "0"},   {9, "-1", "0"}, {8, "0", "0"},   {5, "y", "Y"},       {6, "yes", "N"},
      {14, "c", "c:"},   {19, "n", "N"}, {18, "connect", "CONNECT"},
  };
  std::map<int, std::string> values;
  for (const Case& c : cases) values[c.item] = c.value;
  values[13] = "";
  BootWith(DefaultsFile(values));
  for (const Case& c : cases) EXPECT_EQ(st().DefaultValues[c.item], c.stored) << "item " << c.item;
  EXPECT_EQ(st().DefaultStripCount, 0);
  EXPECT_EQ(st().DefaultReplaceText[1], "");  // 0 means remove
  EXPECT_TRUE(st().EchoOn);
  EXPECT_FALSE(st().MessagesOn);
  EXPECT_EQ(st().LoggedDrive, "c:");
  EXPECT_FALSE(st().HelpLineOn);
  EXPECT_EQ(st().ConnectPrompt, "connect");  // the working prompt keeps its case until the next apply
  ApplyDefaults(program());
  EXPECT_EQ(st().ConnectPrompt, "CONNECT");
}

TEST_F(DefaultsTest, EmptyLoggedDriveBecomesAColon) {
  BootWith(DefaultsFile({{14, ""}}));
  EXPECT_EQ(st().LoggedDrive, ":");
}

TEST_F(DefaultsTest, OnlyAnExactCom1SelectsTheCom1Registers) {
  BootWith(DefaultsFile({{26, "com1:"}}));
  EXPECT_EQ(st().LineStatusPort, 0x2FD);
  EXPECT_EQ(st().LineControlPort, 0x2FB);
  st().DefaultValues[26] = "COM1:";
  ApplyDefaults(program());
  EXPECT_EQ(st().LineStatusPort, 0x3FD);
  EXPECT_EQ(st().LineControlPort, 0x3FB);
}

TEST_F(DefaultsTest, NumbersOutOfRangeAreKeptWithinBounds) {
  BootWith(DefaultsFile({{15, "99999"}, {17, "-70000"}, {20, "40"}, {21, "9"}, {22, "-3"}}));
  EXPECT_EQ(st().MarginWidth, 32767);
  EXPECT_EQ(st().RedialDelay, -32768);
  EXPECT_EQ(st().ForegroundColor, 7);   // back to the built-in colours
  EXPECT_EQ(st().BackgroundColor, 0);
  EXPECT_EQ(st().HighlightColor, 15);
}

TEST_F(DefaultsTest, ADoubleQuoteIsWrittenAsAnApostrophe) {
  Boot();
  st().DefaultValues[24] = "say \"hi\"";
  WriteDefaultsFile(program(), kCaptureChannel);
  EXPECT_NE(ReadDiskFile("qorvid.def").find("\"Print init.\",\"say 'hi'\"\r\n"), std::string::npos);
  EXPECT_EQ(st().PrintInit, "say 'hi'");
}

TEST_F(DefaultsTest, AHandEditedFileWithUnquotedItemsIsRead) {
  std::string file = DefaultsFile({});
  file.replace(file.find("\"Baud rate\",\"300\""), 17, "Baud rate , 1200   ");
  BootWith(file);
  EXPECT_EQ(st().DefaultNames[1], "Baud rate");
  EXPECT_EQ(st().BaudRate, "1200");
}

}  // namespace
}  // namespace zarnok::testing
