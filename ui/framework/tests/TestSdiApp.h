// A small one-document application for the framework's tests: each level of
// the command route handles some of the ids 1 … 4 and logs what ran.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc::testapp {

// Handled by: 1 view, document, frame, application; 2 document, frame,
// application; 3 frame, application; 4 application; 5 nobody. The extra
// target of the frame handles 1.
inline constexpr uint32_t kAllLevels = 1, kFromDocument = 2, kFromFrame = 3, kAppOnly = 4, kNobody = 5;

std::vector<std::string>& Log();

class TestDoc : public CDocument {
  MIROVA_DECLARE_DYNCREATE(TestDoc)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  bool OnOpenDocument(const utils::mirova_ustring& path) override;
  void DeleteContents() override;
  utils::mirova_ustring contents;
  void OnCommand1() { Log().push_back("doc:1"); }
  void OnCommand2() { Log().push_back("doc:2"); }
};

class TestView : public CView {
  MIROVA_DECLARE_DYNCREATE(TestView)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  void OnDraw(CDC*) override { ++draws; }
  void OnUpdate(CView* sender, intptr_t hint, CObject* hintObject) override;
  void OnInitialUpdate() override;
  void OnCommand1() { Log().push_back("view:1"); }
  void OnUpdate1(CCmdUI* ui);
  int draws = 0;
  int updates = 0;
  int initialUpdates = 0;
  intptr_t lastHint = -1;
  int check = 0;
  bool enable = true;
};

class ExtraTarget : public CCmdTarget {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  void OnCommand1() { Log().push_back("extra:1"); }
};

class TestFrame : public CFrameWnd {
  MIROVA_DECLARE_DYNCREATE(TestFrame)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  void OnCommand1() { Log().push_back("frame:1"); }
  void OnCommand2() { Log().push_back("frame:2"); }
  void OnCommand3() { Log().push_back("frame:3"); }
};

class TestApp : public CWinApp {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  TestApp();
  bool InitInstance() override;
  bool OnIdle(long count) override;
  void OnCommand1() { Log().push_back("app:1"); }
  void OnCommand2() { Log().push_back("app:2"); }
  void OnCommand3() { Log().push_back("app:3"); }
  void OnCommand4() { Log().push_back("app:4"); }

  std::vector<long> idleCounts;
  long idleStop = 2;  // OnIdle answers false from this count on
};

}  // namespace mirova::mfc::testapp
