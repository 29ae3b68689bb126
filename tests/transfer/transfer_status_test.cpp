// What a protocol transfer shows: row 25 while it runs, the line after each file, the lines
// after the batch.
#include "transfer/transfer_status.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

constexpr Nanos kSecond = kNanosPerSecond;

TEST(TransferStatusTest, Row25ShowsTheFileItsBytesTheSpeedAndTheTimeLeft) {
  struct Case {
    std::optional<std::uint64_t> total;
    std::uint64_t bytes, start;
    Nanos elapsed;
    const char* shows;
  };
  for (const Case& c : {
           Case{102400, 40960, 0, 2 * kSecond, " ZMODEM  B:MY FILE.TXT  40960/102400  40%  20480 cps  0:03 left"},
           Case{102400, 0, 0, 0, " ZMODEM  B:MY FILE.TXT  0/102400  0%"},
           Case{102400, 102400, 0, 5 * kSecond, " ZMODEM  B:MY FILE.TXT  102400/102400  100%  20480 cps"},
           Case{std::nullopt, 4096, 0, kSecond, " ZMODEM  B:MY FILE.TXT  4096  4096 cps"},
           Case{0, 0, 0, kSecond, " ZMODEM  B:MY FILE.TXT  0/0  100%"},
           // a resumed file: the speed counts what came in this transfer
           Case{1000000, 600000, 500000, 10 * kSecond, " ZMODEM  B:MY FILE.TXT  600000/1000000  60%  10000 cps  0:40 left"},
       }) {
    EXPECT_EQ(TransferStatusText("ZMODEM", "B:MY FILE.TXT", c.bytes, c.total, c.start, c.elapsed), c.shows);
  }
  const std::string long_name = "B:" + std::string(100, 'n') + ".tar.gz";
  const std::string row = TransferStatusText("YMODEM-G", long_name, 1, 2, 0, kSecond);
  EXPECT_EQ(row.size(), 78u);
  EXPECT_NE(row.find("..."), std::string::npos);
  EXPECT_NE(row.find(".tar.gz  1/2  50%"), std::string::npos);
}

TEST(TransferStatusTest, DurationsAreMinutesAndSecondsOrHours) {
  EXPECT_EQ(DurationText(0), "0:00");
  EXPECT_EQ(DurationText(59 * kSecond), "0:59");
  EXPECT_EQ(DurationText(61 * kSecond + kSecond / 2), "1:02");
  EXPECT_EQ(DurationText(3723 * kSecond), "1:02:03");
}

TEST(TransferStatusTest, TheLinesAtTheEndOfAFileAndOfABatch) {
  const FileResult done{FileResult::Kind::Done, "B:F.TXT", 102400, 102400, 5 * kSecond, ""};
  EXPECT_EQ(FileEndLine(true, done), "===RECEIVED B:F.TXT  102400 bytes  0:05  20480 cps===");
  EXPECT_EQ(FileEndLine(false, done), "===SENT B:F.TXT  102400 bytes  0:05  20480 cps===");
  const FileResult skipped{FileResult::Kind::Skipped, "B:G.TXT", 0, 0, 0, "the receiver did not want it"};
  EXPECT_EQ(FileEndLine(false, skipped), "***SKIPPED B:G.TXT: the receiver did not want it");
  const FileResult failed{FileResult::Kind::Failed, "B:H.TXT", 3072, 3072, kSecond, "cancelled by the sender"};
  EXPECT_EQ(FileEndLine(true, failed), "***FAILED B:H.TXT after 3072 bytes: cancelled by the sender");

  TransferOutcome all{TransferOutcome::Kind::Completed, "", {done, done}};
  EXPECT_EQ(BatchEndLines("ZMODEM", true, all), std::vector<std::string>{"===ZMODEM: 2 FILES RECEIVED==="});
  TransferOutcome mixed{TransferOutcome::Kind::Completed, "", {done, skipped}};
  EXPECT_EQ(BatchEndLines("YMODEM", false, mixed), std::vector<std::string>{"===YMODEM: 1 FILE SENT, 1 SKIPPED==="});
  TransferOutcome cancelled{TransferOutcome::Kind::CancelledByRemote, "", {failed}};
  EXPECT_EQ(BatchEndLines("ZMODEM", true, cancelled),
            (std::vector<std::string>{"***Cancelled by Transmitter", "===ZMODEM: 0 FILES RECEIVED, 1 FAILED==="}));
  TransferOutcome gave_up{TransferOutcome::Kind::Failed, "no receiver answered", {}};
  EXPECT_EQ(BatchEndLines("ZMODEM", false, gave_up),
            (std::vector<std::string>{"***ZMODEM gave up: no receiver answered", "===ZMODEM: 0 FILES SENT==="}));
}

}  // namespace
}  // namespace zarnok
