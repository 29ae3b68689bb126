// Error numbers raised by the platform services, and the exception that carries them.
#pragma once

#include <exception>
#include <string>

namespace zarnok {

// The numbers the program's error rules know. Anything else is handled as non-recoverable.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kTextTooLong = 15;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kCommBufferOverflow = 69;
inline constexpr int kWriteProtected = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
}  // namespace err

// The program marks where it is with a small number (its "place"); a platform error
// remembers the place that was current when it was raised, so the error rules can match
// on it. The platform itself never interprets the number.
int CurrentErrorPlace();
void SetCurrentErrorPlace(int place);

class PlatformError : public std::exception {
 public:
  explicit PlatformError(int number, std::string detail = {});
  int number() const { return number_; }
  int place() const { return place_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int number_;
  int place_;
  std::string detail_;
  std::string message_;
};

// Raises error `number` at the current place.
[[noreturn]] void RaiseError(int number, std::string detail = {});

// The usual wording of an error number ("Bad file number"), for the platform's own report.
std::string ErrorDescription(int number);

// Maps a host errno from a disk operation to the program's error number.
int DiskErrorFromErrno(int host_errno);

// Thrown to end the program (the exit command or an error exit). Never caught by program code.
struct ProgramExit {
  int code = 0;
  int signal = 0;  // the signal that asked for the end, which the host raises again once it is tidy
};

}  // namespace zarnok
