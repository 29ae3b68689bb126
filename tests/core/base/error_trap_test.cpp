// The error trap: a screen that serves a few continuation points runs again at the one an
// error's rule names, and is told which; a point it does not serve goes on up.
#include "core/base/error_trap.h"

#include <vector>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class ErrorTrapTest : public ProgramTest {
 protected:
  void SetUp() override {
    BootToCleanScreen();
    st().ReceiveMode = "X";  // the rules for line errors and a full disk name the receive's points
  }
};

const ContinuationPoints kReceivePoints = {Continuation::XmodemReceiveWait, Continuation::XmodemReceiveCancel};

TEST_F(ErrorTrapTest, TheBodyRunsAgainAtThePointTheRuleNamesAndIsToldWhich) {
  // Each run raises the next error, the last returns.
  const std::vector<int> errors = {err::kDeviceIoError, err::kDiskFull, err::kDeviceIoError};
  std::vector<Continuation> runs;
  RunAsContinuationPoint(program(), kReceivePoints, [&](const Resumption& resumed) {
    runs.push_back(resumed.point);
    if (runs.size() <= errors.size()) RaiseError(errors[runs.size() - 1]);
  });
  const std::vector<Continuation> expected = {Continuation::None, Continuation::XmodemReceiveWait,
                                              Continuation::XmodemReceiveCancel, Continuation::XmodemReceiveWait};
  EXPECT_EQ(runs, expected);
  EXPECT_TRUE(ScreenHas("*** DISK IS FULL"));
}

TEST_F(ErrorTrapTest, AResumeForOneOfThePointsIsCaughtThere) {
  std::vector<Continuation> runs;
  RunAsContinuationPoint(program(), kReceivePoints, [&](const Resumption& resumed) {
    runs.push_back(resumed.point);
    if (runs.size() == 1) throw Resume{Continuation::XmodemReceiveCancel};
  });
  EXPECT_EQ(runs, (std::vector<Continuation>{Continuation::None, Continuation::XmodemReceiveCancel}));
}

TEST_F(ErrorTrapTest, APointTheScreenDoesNotServeGoesOnUp) {
  struct Case {
    std::string what;
    int error;
    Continuation expected;
  };
  const std::vector<Case> cases = {
      {"a device timeout goes on at the terminal loop", err::kDeviceTimeout, Continuation::TerminalLoop},
      {"a step the rule skips has no caller left here", err::kInputPastEnd, Continuation::TerminalLoop},
  };
  for (const Case& c : cases) {
    int runs = 0;
    try {
      RunAsContinuationPoint(program(), kReceivePoints, [&](const Resumption&) {
        ++runs;
        PlaceScope place(Place::ViewReadLine);  // rule 20 skips a line the viewer could not read
        RaiseError(c.error);
      });
      ADD_FAILURE() << c.what << ": returned";
    } catch (const Resume& r) {
      EXPECT_EQ(r.target, c.expected) << c.what;
    }
    EXPECT_EQ(runs, 1) << c.what;
  }
}

}  // namespace
}  // namespace zarnok::testing
