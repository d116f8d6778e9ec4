/*
 * Runs the base class's start-up and always reports success.
 */
#include "frontkit/frontkit_app.h"

namespace frontkit {

bool CFrontkitApp::InitInstance() {
  CWinApp::InitInstance();
  return true;
}

}  // namespace frontkit
