// Sending files: binary, text and paced, byte for byte on the line; progress, the remote's
// XOFF, keys between records, termination and the end.
#include "transfer/transfer_test.h"

namespace zarnok::testing {
namespace {

const std::string kModemCommand = "\x0E" "T 0\r";

class TransmitTest : public TransferTest {
 protected:
  void Send(const std::string& bytes, std::string_view option = "", std::string_view name = "F.TXT") {
    WriteDiskFile(std::string(name), bytes);
    std::string answer(name);
    if (!option.empty()) answer += "=" + std::string(option);
    Answer("Alt-T", answer);
  }
  // When the program wrote each piece of text to the line.
  Nanos WrittenAt(std::string_view piece) {
    for (const SimLineEvent& e : sim.com1().events()) {
      if (e.kind == SimLineEvent::Kind::Write && e.data.find(piece) != std::string::npos) return e.at;
    }
    return -1;
  }
  std::string Progress() { return RowRaw(25).substr(73, 6); }
};

TEST_F(TransmitTest, BinarySendsExactlyTheFile) {
  for (const std::size_t size : {0, 1, 127, 128, 129, 256, 300, 1000, 40000}) {
    SCOPED_TRACE(size);
    sim.com1().clearWritten();
    const std::string data = AllByteValues(size);
    Send(data, "b", "F.BIN");
    EXPECT_EQ(Written(), kModemCommand + data);
    EXPECT_FALSE(st().TransmitActive);
    EXPECT_EQ(st().TransmitMode, "");
    EXPECT_TRUE(ShowsLine("===END OF FILE B:F.BIN===")) << Screen();
  }
  EXPECT_TRUE(ScreenHas("(sending file as binary...)"));
}

// A text file ends at its last byte or at a Ctrl-Z in the last record, whichever comes first:
// the record's zeros beyond the end of the file are never sent.
TEST_F(TransmitTest, TextSendsWholeRecordsAndStopsAtTheEndOfTheFileOrACtrlZInTheLast) {
  struct Case {
    std::string file;
    std::string sent;
  };
  const std::string x300(300, 'x');
  const Case cases[] = {
      {"", ""},                                              // an empty file sends nothing
      {"1", "1"},
      {x300, x300},                                          // record 3 up to the end of the file
      {x300.substr(0, 290) + "\x1A" "junk", x300.substr(0, 290)},  // up to the Ctrl-Z
      {std::string(256, 'y'), std::string(256, 'y')},
      {"a\x1A" + std::string(200, 'z'), "a\x1A" + std::string(126, 'z') + std::string(74, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.size());
    sim.com1().clearWritten();
    Send(c.file);
    EXPECT_EQ(Written(), kModemCommand + c.sent);
    EXPECT_TRUE(ShowsLine("===END OF FILE B:F.TXT===")) << Screen();
  }
}

TEST_F(TransmitTest, TextIsShownWithoutItsLineFeeds) {
  Send("first\r\nsecond\r\n");
  EXPECT_EQ(Row(6), "first");
  EXPECT_EQ(Row(7), "second");
}

TEST_F(TransmitTest, TheStatusLineNamesTheFileAndWhatIsLeft) {
  sim.com1().send("\x13");  // the remote holds the transmission after its first record
  Send(std::string(3600, 't'));
  EXPECT_EQ(Row(25).rfind("\x10 Transmitting B:F.TXT (ALT-T to terminate)   min. remain: ", 0), 0u) << Screen();
  EXPECT_EQ(Progress(), "  1.9 ");
  EXPECT_TRUE(ScreenHas("<<XOFF>>"));
  EXPECT_EQ(Written(), kModemCommand + std::string(128, 't'));
  Receive("\x11");
  EXPECT_EQ(Written(), kModemCommand + std::string(3600, 't'));
}

TEST_F(TransmitTest, PacedProgressIsTheFractionLeft) {
  sim.com1().send("\x13");
  Send(std::string(3600, 'p'), "p");
  EXPECT_EQ(Row(25).rfind("\x10 Transmitting B:F.TXT=P (ALT-T to terminate)  percent remain: ", 0), 0u) << Screen();
  EXPECT_EQ(Progress(), ".96   ");
}

TEST_F(TransmitTest, TheRemotesXoffHoldsUntilXonOrAltO) {
  sim.com1().send("\x13");
  Send(AllByteValues(1000), "b");
  ASSERT_TRUE(st().TransmitActive);
  Type("q");      // ordinary keys are dropped while held
  Press("Alt-T");  // so are command keys other than Alt-O
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(128));
  Press("Alt-O");
  EXPECT_FALSE(st().TransmitActive);
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(1000));
}

TEST_F(TransmitTest, OfAnXoffAndAnXonReadTogetherTheLaterOneCounts) {
  sim.com1().send("\x11\x13");
  Send(AllByteValues(1000), "b");
  EXPECT_TRUE(st().TransmitActive);
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(128));
  Receive("\x13\x11");
  EXPECT_FALSE(st().TransmitActive);
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(1000));
}

TEST_F(TransmitTest, MessagesFrameTheFileForTheRemote) {
  st().MessagesOn = true;
  Send("hi");
  EXPECT_EQ(Written(), kModemCommand + "\r0 '===START OF FILE===\a\r" + "hi" +
                           "65529 '===END OF FILE===\a\r");
}

TEST_F(TransmitTest, AltTBetweenRecordsTerminates) {
  st().MessagesOn = true;
  WriteDiskFile("F.TXT", std::string(1000, 'k'));
  sim.press("Alt-T");
  sim.type("f.txt\r");
  sim.press("Alt-T");  // taken after the first record
  Run();
  EXPECT_FALSE(st().TransmitActive);
  EXPECT_TRUE(ShowsLine("===TRANSMISSION OF FILE B:F.TXT TERMINATED===")) << Screen();
  EXPECT_EQ(Written(), kModemCommand + "\r0 '===START OF FILE===\a\r" + std::string(128, 'k') +
                           "\r===TRANSMISSION OF FILE  TERMINATED===    \a\r");
  EXPECT_FALSE(sim.platform().channels.isOpen(kAuxChannel));
}

TEST_F(TransmitTest, AFunctionKeyBetweenRecordsGoesDownTheLineAndTheSendingGoesOn) {
  st().FnKeyTexts[1] = "<F1>";
  WriteDiskFile("F.BIN", AllByteValues(600));
  sim.press("Alt-T");
  sim.type("f.bin=b\r");
  sim.press("F1");
  sim.type("z");  // an ordinary key is dropped
  Run();
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(128) + "<F1>" + AllByteValues(600).substr(128));
}

TEST_F(TransmitTest, OnALineThatKeepsUpRecordsGoInGrowingBatchesOnASlowOneOneByOne) {
  // The remote asks to stop after the third write of the file; how much it got by then shows
  // how the records were grouped.
  const std::string data = AllByteValues(128 * 40);
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow line" : "fast line");
    sim.com1().setTransmitterBusy(slow);
    int writes = 0;
    sim.com1().setResponder([&](SimLine& line, std::string_view written) {
      if (written.size() >= 128 && ++writes == 3) line.send("\x13");
    });
    sim.com1().clearWritten();
    Send(data, "b", "F.BIN");
    const std::size_t records = slow ? 3 : 1 + 2 + 4;
    EXPECT_EQ(Written(), kModemCommand + data.substr(0, 128 * records));
    sim.com1().setResponder(nullptr);
    sim.com1().setTransmitterBusy(false);
    Receive("\x11");
    EXPECT_EQ(Written(), kModemCommand + data);
  }
}

TEST_F(TransmitTest, AViewDuringASendHandsTheFileBack) {
  WriteDiskFile("OTHER.TXT", "other\r\n");
  WriteDiskFile("F.BIN", AllByteValues(700));
  sim.press("Alt-T");
  sim.type("f.bin=b\r");
  sim.press("Alt-V");
  sim.type("other.txt\r");
  Run();
  EXPECT_TRUE(ScreenHas("other")) << Screen();
  EXPECT_TRUE(st().TransmitActive);
  Press("Space");  // the end of the view; the sending goes on
  EXPECT_TRUE(ScreenHas("===END OF FILE B:OTHER.TXT ===")) << Screen();
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(700));
  EXPECT_TRUE(ShowsLine("===END OF FILE B:F.BIN===")) << Screen();
}

TEST_F(TransmitTest, PrintoutSwitchedOnDuringASendWaitsForTheEndOfIt) {
  WriteDiskFile("F.BIN", AllByteValues(700));
  sim.press("Alt-T");
  sim.type("f.bin=b\r");
  sim.press("Ctrl-PgUp");
  Run();
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(700));
  EXPECT_TRUE(st().PrintoutOn);
  EXPECT_TRUE(sim.printer(1).open);
  EXPECT_EQ(sim.platform().channels.name(kAuxChannel), "LPT1:");
}

TEST_F(TransmitTest, ASendStartedWithPrintoutOnGivesThePrinterBackAtTheEnd) {
  Press("Ctrl-PgUp");
  st().EchoOn = true;
  st().FnKeyTexts[2] = "echoed\r";
  WriteDiskFile("F.BIN", AllByteValues(700));
  sim.press("Alt-T");
  sim.type("f.bin=b\r");
  sim.press("F2");  // echoed and printed once the printer is back
  Run();
  EXPECT_EQ(Written(), kModemCommand + AllByteValues(128) + "echoed\r" + AllByteValues(700).substr(128));
  EXPECT_TRUE(sim.printer(1).open);
  Receive("\r\n");
  EXPECT_NE(sim.printer(1).printed.find("echoed\r"), std::string::npos) << sim.printer(1).printed;
}

TEST_F(TransmitTest, AReceivePromptDuringASendLeavesItsModeAlone) {
  const std::string text = std::string(200, 'm') + "\x1A" "after the end";
  WriteDiskFile("F.TXT", text);
  sim.press("Alt-T");
  sim.type("f.txt\r");
  sim.press("Alt-R");
  sim.type("cap.txt=b\r");
  Run();
  EXPECT_TRUE(st().CaptureActive);
  EXPECT_EQ(st().TransmitMode, "");
  EXPECT_FALSE(st().TransmitActive);
  const std::string w = Written();
  // Text mode: the Ctrl-Z ends it (the capture's XOFF and XON come between the records).
  EXPECT_EQ(w.substr(0, kModemCommand.size() + 128), kModemCommand + std::string(128, 'm'));
  EXPECT_EQ(w.substr(w.size() - 72), std::string(72, 'm'));
}

class PacedTransmitTest : public TransmitTest {};

TEST_F(PacedTransmitTest, LinesGetASpaceBeforeTheirReturnAndLoseTheirLineFeed) {
  const std::string file = "ABC\r\n" + std::string(200, 'x');
  Send(file, "p");
  EXPECT_EQ(Written(), kModemCommand + "ABC \r" + std::string(200, 'x'));
  EXPECT_EQ(Row(6), "ABC");
}

TEST_F(PacedTransmitTest, TheNextLineWaitsForTheRemotesPrompt) {
  Send("one\r\ntwo\r\nthree", "p>");
  EXPECT_EQ(Written(), kModemCommand + "one\r");
  Receive("ok");
  EXPECT_EQ(Written(), kModemCommand + "one\r");
  Receive("ok>");
  EXPECT_EQ(Written(), kModemCommand + "one\rtwo\r");
  Receive(std::string(129, '>'));  // a batch this long is not a prompt
  EXPECT_EQ(Written(), kModemCommand + "one\rtwo\r");
  EXPECT_TRUE(ScreenHas("ok>")) << Screen();  // what the remote sent is shown
  Press("Space");  // goes on without the prompt
  EXPECT_EQ(Written(), kModemCommand + "one\rtwo\rthree");
  EXPECT_FALSE(st().TransmitActive);
}

TEST_F(PacedTransmitTest, APacedLineOfAnEarlierRecordWaitsToo) {
  const std::string file = "line one\r\n" + std::string(150, 'w');
  Send(file, "p$");
  EXPECT_EQ(Written(), kModemCommand + "line one \r");
  Receive("$ ");
  EXPECT_EQ(Written(), kModemCommand + "line one \r" + std::string(150, 'w'));
}

TEST_F(PacedTransmitTest, ANumberPausesThatManySecondsAfterEachLine) {
  Send("a\r\nb\r\nc", "p5");
  const Nanos a = WrittenAt("a\r");
  const Nanos b = WrittenAt("b\r");
  const Nanos c = WrittenAt("c");
  ASSERT_GE(a, 0);
  EXPECT_GE(b - a, Ticks(90));
  EXPECT_LT(b - a, Ticks(92));
  EXPECT_GE(c - b, Ticks(90));
}

TEST_F(PacedTransmitTest, EachWaitStartsWhenTheTransmitterHasEmptied) {
  sim.com1().setTransmitterBusy(true);
  Send("a\r\nb\r\n", "p");
  sim.runFor(Seconds(3));
  EXPECT_EQ(Written(), kModemCommand + "a\r");
  sim.com1().setTransmitterBusy(false);
  sim.runFor(Seconds(1));
  EXPECT_EQ(Written(), kModemCommand + "a\rb\r");
}

TEST_F(PacedTransmitTest, AltTInAWaitTerminatesAndTheRestOfTheRecordIsNotSent) {
  const std::string file = "one\r\ntwo\r\n" + std::string(300, 'r');
  Send(file, "p>");
  EXPECT_EQ(Written(), kModemCommand + "one \r");
  Press("Alt-T");
  EXPECT_FALSE(st().TransmitActive);
  EXPECT_TRUE(ShowsLine("===TRANSMISSION OF FILE B:F.TXT TERMINATED===")) << Screen();
  EXPECT_EQ(Written(), kModemCommand + "one \r");
}

TEST_F(PacedTransmitTest, AnotherExtendedKeyInAWaitIsCarriedOutAndTheSendingGoesOnWithTheNextRecord) {
  st().FnKeyTexts[1] = "<F1>";
  const std::string file = "one\r\ntwo\r\n" + std::string(118, 'r') + "next record" + std::string(100, 's');
  Send(file, "p>");
  Press("F1");
  EXPECT_EQ(Written(), kModemCommand + "one \r<F1>next record" + std::string(100, 's'));
}

TEST_F(PacedTransmitTest, InTheLastRecordAnExtendedKeyEndsTheWaitAndIsDropped) {
  st().FnKeyTexts[1] = "<F1>";
  Send("one\r\ntwo\r\n", "p>");
  Press("F1");
  EXPECT_EQ(Written(), kModemCommand + "one\rtwo\r");
  Press("Space");
  EXPECT_EQ(Written(), kModemCommand + "one\rtwo\r");
}

}  // namespace
}  // namespace zarnok::testing
