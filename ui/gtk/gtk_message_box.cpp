#include <gtk/gtk.h>

#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk {

int GtkBackend::ShowMessageBox(mfc::CWnd*, const utils::mirova_ustring&, const utils::mirova_ustring&, uint32_t) {
  return 0;
}

}  // namespace mirova::gtk
