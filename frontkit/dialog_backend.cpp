#include "frontkit/module_state.h"
#include "ui/framework/dialog.h"
#include "ui/gtk/gtk_backend.h"

namespace frontkit {

void EnsureDialogBackend() {
  if (mirova::mfc::AfxGetDialogBackend() != nullptr) return;
  // Made once and never destroyed: the host's windows may still be open
  // when the process ends, and GTK goes with it.
  static auto* backend = new mirova::gtk::GtkBackend();
  backend->Initialize();
}

}  // namespace frontkit
