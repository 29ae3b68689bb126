#include "platform/file_list.h"

namespace zarnok {

namespace {

constexpr std::size_t kFieldWidth = 18;
constexpr std::size_t kFieldsPerRow = 4;

// A host name may hold any byte; the console would act on control codes, so they are masked.
std::string Printable(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return shown;
}

}  // namespace

void ShowFileList(TextScreen& screen, const std::vector<std::string>& names) {
  std::string out;
  std::size_t fields_used = 0;  // in the current row
  std::size_t pad = 0;          // blanks that would finish the previous name's fields
  for (const std::string& name : names) {
    const std::size_t fields = name.size() / kFieldWidth + 1;
    if (fields_used > 0 && fields_used + fields > kFieldsPerRow) {
      out.push_back('\r');
      fields_used = 0;
    } else if (fields_used > 0) {
      out.append(pad, ' ');
    }
    out += Printable(name);
    pad = fields * kFieldWidth - name.size();
    fields_used += fields;
  }
  screen.write(out);
}

}  // namespace zarnok
