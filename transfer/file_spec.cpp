#include "transfer/file_spec.h"

#include "core/base/console_text.h"

namespace zarnok {

std::string WithLoggedDrive(std::string_view spec, std::string_view drive) {
  if (spec.find(':') != std::string_view::npos) return std::string(spec);
  std::string out(drive);
  out.append(spec);
  return out;
}

SpecParts SplitSpecOption(std::string_view spec) {
  const std::size_t eq = spec.find('=');
  if (eq == std::string_view::npos) return {std::string(spec), {}, false};
  return {std::string(spec.substr(0, eq)), std::string(spec.substr(eq + 1)), true};
}

OptionEffect InterpretOption(std::string_view option, TransferOp op) {
  OptionEffect e;
  if (option == "B") {
    e.setsTransmitMode = true;
    e.transmitMode = "B";
  } else if (IsProtocolMode(option)) {
    if (op == TransferOp::Receive) e.receiveMode = std::string(option);
    if (op == TransferOp::Transmit) {
      e.setsTransmitMode = true;
      e.transmitMode = std::string(option);
    }
  } else if (!option.empty() && option[0] == 'P') {
    e.setsTransmitMode = true;
    e.transmitMode = "P";
    e.paceText = std::string(option.substr(1));
    e.paceValue = static_cast<float>(NumericValue(e.paceText));
  }
  return e;
}

bool IsProtocolMode(std::string_view mode) {
  return mode.size() == 1 && std::string_view("XZYGCK").find(mode[0]) != std::string_view::npos;
}

bool IsBatchMode(std::string_view mode) { return mode == "Z" || mode == "Y" || mode == "G"; }

std::string FileListPattern(std::string_view spec, std::string_view drive) {
  if (spec == "?") return std::string(drive) + "*.*";
  std::string_view rest = spec.substr(spec.empty() ? 0 : 1);
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  std::string pattern = WithLoggedDrive(rest, drive);
  const std::size_t colon = pattern.find(':');
  if (colon != std::string::npos && colon + 1 == pattern.size()) pattern += "*.*";
  return pattern;
}

}  // namespace zarnok
