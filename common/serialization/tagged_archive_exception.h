// The error of the tagged binary archive: a message, with the open tags in the archive's log.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::tagged_archive {

// Carries the message alone; the archive that threw keeps the longer text
// (message and open tags) in its log.
class TaggedArchiveException : public std::exception {
 public:
  explicit TaggedArchiveException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& GetMessage() const { return message_; }

 private:
  std::string message_;
};

namespace detail {

// "\n------Tag Stack------" and the description of every open tag, outermost
// first. `describe` is called with (tag, size-field position).
template <class Stack, class Describe>
utils::mirova_ustring DumpTagStack(const Stack& stack, Describe&& describe) {
  utils::mirova_ustring dump(u"\n------Tag Stack------");
  for (const auto& open : stack) dump += describe(open.tag, open.sizeFieldPosition);
  return dump;
}

// Appends "\n" and "<message>: <dump>" to the log, then throws the message.
[[noreturn]] void RaiseError(utils::mirova_ustring& log, const char* message,
                             const utils::mirova_ustring& dump);

}  // namespace detail

}  // namespace mirova::tagged_archive
