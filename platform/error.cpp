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
