// A scratch folder of the fuzz target's own, made once per run.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace zarnok::fuzz {

inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zarnok-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
  }();
  return folder;
}

}  // namespace zarnok::fuzz
