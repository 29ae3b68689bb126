#include "platform/error.h"

#include <cerrno>

namespace zarnok {

namespace {
thread_local int g_place = 0;
}

int CurrentErrorPlace() { return g_place; }
void SetCurrentErrorPlace(int place) { g_place = place; }

PlatformError::PlatformError(int number, std::string detail)
    : number_(number), place_(g_place), detail_(std::move(detail)) {
  message_ = "error " + std::to_string(number_) + " at place " + std::to_string(place_);
  if (!detail_.empty()) message_ += " (" + detail_ + ")";
}

void RaiseError(int number, std::string detail) { throw PlatformError(number, std::move(detail)); }

std::string ErrorDescription(int number) {
  switch (number) {
    case err::kIllegalFunctionCall: return "Illegal function call";
    case err::kTextTooLong: return "String too long";
    case err::kDeviceTimeout: return "Device timeout";
    case err::kDeviceFault: return "Device fault";
    case err::kOutOfPaper: return "Out of paper";
    case err::kBadFileNumber: return "Bad file number";
    case err::kFileNotFound: return "File not found";
    case err::kBadFileMode: return "Bad file mode";
    case err::kFileAlreadyOpen: return "File already open";
    case err::kDeviceIoError: return "Device I/O error";
    case err::kDiskFull: return "Disk full";
    case err::kInputPastEnd: return "Input past end";
    case 63: return "Bad record number";
    case err::kBadFileName: return "Bad file name";
    case err::kTooManyFiles: return "Too many files";
    case err::kDeviceUnavailable: return "Device unavailable";
    case err::kCommBufferOverflow: return "Communication buffer overflow";
    case err::kWriteProtected: return "Disk write protected";
    case err::kDiskNotReady: return "Disk not ready";
    case err::kDiskMediaError: return "Disk media error";
    default: return "Unprintable error";
  }
}

int DiskErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return err::kFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::kDiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
    case ETXTBSY: return err::kWriteProtected;
    case EMFILE:
    case ENFILE: return err::kTooManyFiles;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EAGAIN:
    case EBUSY: return err::kDiskNotReady;
    case ENAMETOOLONG:
    case ENOTDIR:
    case EISDIR:
    case EINVAL:
    case EILSEQ:
    case ELOOP: return err::kBadFileName;
    case EIO:
    default: return err::kDiskMediaError;
  }
}

}  // namespace zarnok
