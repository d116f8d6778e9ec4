#include "viewer/app/onscreen_rendering_view.h"

#include <exception>

#include "common/gl/gl_context.h"
#include "common/gl/glx/glx_base_context.h"
#include "common/gl/log_printf.h"
#include "common/utils/feature_switches.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/string_table.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "graphics/scene_graph/scene_graph.h"
#include "ui/framework/message_box.h"
#include "ui/framework/printing.h"
#include "ui/framework/window_backend.h"
#include "ui/gtk/gl_view_host.h"
#include "ui/gtk/gtk_backend.h"

using mirova::gl::LogPrintf;
using mirova::mfc::CDC;
using mirova::mfc::CPrintInfo;
using mirova::mfc::CRect;
using mirova::mfc::CREATESTRUCT;
using mirova::mfc::CView;
using mirova::utils::mirova_ustring;

namespace {
constexpr uint32_t kFilePrintCommand = 57607;
constexpr uint32_t kFilePrintDirectCommand = 57608;
constexpr uint32_t kFilePrintPreviewCommand = 57609;
constexpr int kOpenGLErrorWithoutText = 9;
}  // namespace

const char16_t* const WinOnScreenRenderingView::kOpenGLErrorTexts[kOpenGLErrorCount] = {
    u"No Error",
    u"Unable to get a DC",
    u"ChoosePixelFormat failed",
    u"SelectPixelFormat failed",
    u"wglCreateContext failed",
    u"wglMakeCurrent failed",
    u"wglDeleteContext failed",
    u"SwapBuffers failed",
    u"CreatePalette failed",
    u"",
};

MIROVA_IMPLEMENT_DYNCREATE(WinOnScreenRenderingView, CView)

MIROVA_BEGIN_MESSAGE_MAP(WinOnScreenRenderingView, CView)
MIROVA_ON_COMMAND(kFilePrintCommand, OnFilePrintCommand)
MIROVA_ON_COMMAND(kFilePrintDirectCommand, OnFilePrintCommand)
MIROVA_ON_COMMAND(kFilePrintPreviewCommand, OnFilePrintPreviewCommand)
MIROVA_END_MESSAGE_MAP()

WinOnScreenRenderingView::WinOnScreenRenderingView() = default;

WinOnScreenRenderingView::WinOnScreenRenderingView(std::unique_ptr<vellomar::graphics::IRenderer> renderer)
    : CDesignView(std::move(renderer), true) {}

WinOnScreenRenderingView::~WinOnScreenRenderingView() = default;

bool WinOnScreenRenderingView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= mirova::mfc::WS_CLIPSIBLINGS | mirova::mfc::WS_CLIPCHILDREN;
  return CView::PreCreateWindow(cs);
}

int WinOnScreenRenderingView::OnCreate(CREATESTRUCT* cs) { return CView::OnCreate(cs) == -1 ? -1 : 0; }

// The renderer fills the whole client area, so nothing is erased between a
// resize and the next frame.
bool WinOnScreenRenderingView::OnEraseBkgnd(CDC* /*dc*/) { return true; }

void WinOnScreenRenderingView::OnDestroy() {
  try {
    CView::OnDestroy();
    TerminateOpenGL();
  } catch (...) {
    LogPrintf("WinOnScreenRenderingView::TerminateOpenGL failed!\n");
  }
  // The context went with the renderer's resources; its window may go now.
  host_.reset();
}

void WinOnScreenRenderingView::OnDraw(CDC* /*dc*/) {}

void WinOnScreenRenderingView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  if (dc != nullptr && dc->IsPrinting() && info != nullptr && info->m_nCurPage <= info->GetMaxPage())
    info->m_bContinuePrinting = true;
  CView::OnPrepareDC(dc, info);
}

void WinOnScreenRenderingView::OnFilePrintCommand() { CView::OnFilePrint(); }
void WinOnScreenRenderingView::OnFilePrintPreviewCommand() { CView::OnFilePrintPreview(); }

void WinOnScreenRenderingView::OnInitialUpdate() {
  LogPrintf(">WinOnScreenRenderingView::OnInitialUpdate\n");
  CView::OnInitialUpdate();
  if (FeatureSwitches::IsEnabled("UseSlugRenderer")) {
    // The Slug renderer's OpenGL device draws into the window's context.
    if (FeatureSwitches::IsEnabled("SlugUseOpenGL")) CheckOpenGL();
    CreateDeviceResources();
    AttachRenderDevice(static_cast<mirova::render_device::IPresentableSurface*>(this));
  } else {
    CheckOpenGL();
  }
  GetRenderer()->ApplyDefaultDrawingState();
}

void WinOnScreenRenderingView::CheckOpenGL() {
  if (GetRenderer()->HasGLContext()) return;
  // The model's first scene is built on another core while the context is
  // made: the longest step of the main thread alone before the first paint,
  // and one that reads nothing of the model and changes none of it. The
  // build is taken (or dropped) before anything else can reach the model.
  vellomar::graphics::NodeRegistry* ahead = nullptr;
  if (GetModel() != nullptr && !FeatureSwitches::IsEnabled("UseSlugRenderer")) {
    GetRenderer()->EnsureScene();
    if (vellomar::graphics::Scene* scene = GetRenderer()->GetScene()) {
      ahead = &scene->GetSceneGraph().GetRegistry();
      ahead->StartFirstBuildAhead();
    }
  }
  const bool initialized = InitializeOpenGL();
  if (ahead != nullptr) ahead->FinishBuildAhead();
  if (initialized) return;
  LogPrintf("WinOnScreenRenderingView::InitializeOpenGL failed with error %d\n", openGLError_);
  mirova_ustring message = mirova::utils::GetString(
      "Vellomar was unable to initialize OpenGL!\nPlease make sure you have installed the correct\ndrivers for your "
      "graphics card.");
  if (openGLError_ >= 1 && openGLError_ <= kOpenGLErrorWithoutText) {
    message += u"\r\n\r\n";
    message += u"Error: ";
    message += kOpenGLErrorTexts[openGLError_];
  } else {
    openGLError_ = kOpenGLErrorWithoutText;
  }
  mirova::mfc::AfxMessageBox(message, mirova::mfc::MB_OK);
}

bool WinOnScreenRenderingView::InitializeOpenGL() {
  LogPrintf("Entering WinOnScreenRenderingView::InitializeOpenGL\n");
  try {
    // The client-area device context: an X window inside the view's GL host,
    // kept for the window's life since the context renders into it.
    if (host_ == nullptr && m_hWnd != nullptr &&
        dynamic_cast<mirova::gtk::GtkBackend*>(mirova::mfc::AfxGetWindowBackend()) != nullptr)
      host_ = std::make_unique<mirova::gtk::GLViewHost>(m_hWnd);
    if (host_ == nullptr) {
      LogPrintf("WinOnScreenRenderingView::InitializeOpenGL: Unable to get device context from view.\n");
      return false;
    }
    mirova::platform::glx::GlxDeviceContext* deviceContext = host_->GetDeviceContext();
    if (deviceContext == nullptr) {
      LogPrintf("WinOnScreenRenderingView::InitializeOpenGL: Unable to get HDC from CDC.\n");
      return false;
    }
    // GLX's default request (version 1.0, no flags or profile) gives a
    // compatibility context, which the classic renderer's fixed-function state needs.
    const mirova::gl::WGLUtils::ContextConfig request;
    std::unique_ptr<mirova::gl::IGLContext> context =
        mirova::gl::WGLViewHelper(deviceContext, vellomar::graphics::GetPreferredPixelFormat(), request);
    mirova::gl::IGLContext* made = context.get();
    SetDrawingContext(context.release());
    if (GetRenderer()->HasGLContext()) {
      host_->ShowChild();
      // The driver's threads make the buffers' pages while the window is
      // shown and laid out, before the first frame needs them.
      made->ClearBuffersAhead();
      LogPrintf("WinOnScreenRenderingView::InitializeOpenGL: GL initialization succeeded\n");
      return true;
    }
    LogPrintf(
        "WinOnScreenRenderingView::InitializeOpenGL: Unable to create context given the current WGL state and "
        "selected pixel format.\n");
    return false;
  } catch (...) {
    LogPrintf("WinOnScreenRenderingView::InitializeOpenGL: Failed with exception ...\n");
    return false;
  }
}

void WinOnScreenRenderingView::TerminateOpenGL() {
  LogPrintf("Entering WinOnScreenRenderingView::TerminateOpenGL\n");
  GetRenderer()->ReleaseGraphicsResources();
}

void WinOnScreenRenderingView::ResetViewport() {
  CRect client;
  GetClientRect(&client);
  if (client.Width() > 0 && client.Height() > 0)
    if (mirova::gl::IDrawingHelper* helper = GetRenderer()->GetDrawingHelper())
      helper->SetViewport(0, 0, client.Width(), client.Height());
  viewportReset_ = false;
}

void WinOnScreenRenderingView::PresentFrame() { GetRenderer()->SwapBuffers(); }

uint32_t WinOnScreenRenderingView::GetWidth() const {
  CRect client;
  GetClientRect(&client);
  return static_cast<uint32_t>(client.Width());
}

uint32_t WinOnScreenRenderingView::GetHeight() const {
  CRect client;
  GetClientRect(&client);
  return static_cast<uint32_t>(client.Height());
}

mirova::render_device::TextureFormat WinOnScreenRenderingView::GetFormat() const {
  return mirova::render_device::TextureFormat::RGBA8;
}

mirova::dx12::WindowHandle WinOnScreenRenderingView::GetWindowHandle() const {
  mirova::dx12::WindowHandle handle;
  if (host_ != nullptr) handle.window = host_->GetAreaXWindow();
  return handle;
}

void WinOnScreenRenderingView::Present() { GetRenderer()->SwapBuffers(); }

mirova::gl::PixelFormatConfig WinOnScreenRenderingView::GetPixelFormatInfo() const {
  return GetRenderer()->GetPixelFormatInfo();
}
