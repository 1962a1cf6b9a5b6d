#pragma once
// The error of the shell's file and credential stores (device.json and the
// session vault). Its text is what the command bridge reports.

#include <string>

namespace kestrim {

struct StoreError {
  enum class Kind { TooLarge, Keystore, Io };

  Kind kind = Kind::Io;
  std::string detail;  // empty for TooLarge

  static StoreError too_large() { return {Kind::TooLarge, {}}; }
  static StoreError keystore(std::string detail) { return {Kind::Keystore, std::move(detail)}; }
  static StoreError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
  // Io error from an errno value, with the operating system's text.
  static StoreError from_errno(int error);

  // "too_large", "keystore: <detail>" or "io: <detail>".
  std::string text() const;

  bool operator==(const StoreError&) const = default;
};

}  // namespace kestrim
