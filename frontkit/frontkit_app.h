// frontkit's application object, beside the host's in the process's one window layer.
#pragma once

#include "ui/framework/win_app.h"

namespace frontkit {

// Made when the library loads and initialised at once, as a library's
// application is; it has no name, no documents and no main window. The
// control-container and rich-edit set-ups of a Windows build have nothing
// to set up here.
class CFrontkitApp : public mirova::mfc::CWinApp {
 public:
  CFrontkitApp() : CWinApp(mirova::utils::mirova_ustring(), LibraryApp{}) {}
  bool InitInstance() override;
};

}  // namespace frontkit
