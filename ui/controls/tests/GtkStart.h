// The test program's one GTK start, shared by its few GTK cases.
#pragma once

#include <cstdlib>

#include "ui/gtk/gtk_backend.h"

namespace mirova::controls::testing {

// Null without an X display.
inline gtk::GtkBackend* GtkStart() {
  static gtk::GtkBackend* backend = []() -> gtk::GtkBackend* {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    auto* started = new gtk::GtkBackend();  // lives as long as the process
    if (started->Initialize()) return started;
    delete started;
    return nullptr;
  }();
  return backend;
}

}  // namespace mirova::controls::testing
