/*
 * Keeps one process-wide table of window classes, keyed by UTF-8 name.
 */
#include "ui/controls/window_class.h"

#include <map>
#include <string>

namespace mirova::controls {
namespace {

std::map<std::string, WindowClassInfo>& Classes() {
  static std::map<std::string, WindowClassInfo> classes;
  return classes;
}

}  // namespace

bool RegisterWindowClass(const WindowClassInfo& info) {
  if (info.name.empty()) return false;
  // The table holds a copy, and emplace leaves an existing entry untouched.
  return Classes().emplace(info.name.ToUtf8(), info).second;
}

const WindowClassInfo* FindWindowClass(const utils::mirova_ustring& name) {
  auto found = Classes().find(name.ToUtf8());
  // The pointer stays valid because map nodes don't move and nothing here erases them.
  return found != Classes().end() ? &found->second : nullptr;
}

}  // namespace mirova::controls
