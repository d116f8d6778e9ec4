/*
 * Brings a GL context up and takes it down in a fixed order. Initialize has the subclass create
 * and activate the context before the driver is queried, since the queries need a current context.
 * The driver info then yields the capabilities, which the state cache shares, and the drawing
 * helper comes last. Uninitialize activates the context again and releases these in reverse.
 */
#include "common/gl/gl_context.h"

#include <utility>

#include <GL/glew.h>

#include "common/gl/drawing_helper_es2.h"
#include "common/gl/log_printf.h"
#include "common/gl/texture_utils.h"

namespace mirova::gl {

IGLContext::~IGLContext() {
  // The helper may still refer to the state cache; it goes first.
  drawingHelper_.reset();
  stateCache_.reset();
  capabilities_.reset();
}

bool IGLContext::Initialize(int option) {
  if (initialized_) return true;
  if (!Create(option)) {
    LogPrintf("IGLContext::Initialize(): Call to subclass Create() failed.\n");
    return false;
  }
  if (!Activate()) {
    LogPrintf("IGLContext::Initialize(): Call to subclass Activate() failed.\n");
    return false;
  }
  if (!InitializeContextState(option)) {
    LogPrintf("IGLContext::Initialize(): Call to InitializeContextState() failed.\n");
    return false;
  }
  // Set only once all steps have succeeded, so after a failure the next call starts again from
  // Create.
  initialized_ = true;
  return true;
}

void IGLContext::ClearBuffersAhead() {
  if (!initialized_ || !Activate()) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
}

bool IGLContext::InitializeContextState(int option) {
  if (!driverInfo_.Gather()) return false;
  // The size rule asks the driver for its limit from now on.
  InstallDriverMaxTextureSizeReader();

  capabilities_ = std::make_shared<PlatformCapabilitiesAndWorkarounds>();
  if (!capabilities_->Initialize(driverInfo_)) return false;
  stateCache_ = std::make_unique<GLStateCache>(capabilities_);

  std::unique_ptr<IDrawingHelper> helper;
  if (GetDrawingHelperType(option) == 0) helper = DrawingHelperES2::Create(*this);
  drawingHelper_ = std::move(helper);
  return drawingHelper_ != nullptr;
}

void IGLContext::InstallContextState(std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities,
                                     std::unique_ptr<IDrawingHelper> helper) {
  // The state cache is not touched, so on a fresh context GetStateCache stays null after this.
  capabilities_ = std::move(capabilities);
  drawingHelper_ = std::move(helper);
  initialized_ = true;
}

bool IGLContext::Uninitialize() {
  if (!initialized_) return true;
  if (!Activate()) {
    LogPrintf("IGLContext::Uninitialize(): Call to subclass Activate() failed.\n");
    return false;
  }
  // These go before Destroy because the state cache deletes its textures in its destructor, which
  // needs the context still there.
  drawingHelper_.reset();
  stateCache_.reset();
  capabilities_.reset();
  if (!Destroy()) {
    LogPrintf("IGLContext::Uninitialize(): Call to subclass Destroy() failed.\n");
    return false;
  }
  initialized_ = false;
  return true;
}

}  // namespace mirova::gl
