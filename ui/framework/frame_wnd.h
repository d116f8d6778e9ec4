// A frame window: holds the views of a document, knows the active one, routes commands.
#pragma once

#include <vector>

#include "ui/framework/wnd.h"

namespace mirova::mfc {

struct DropFiles;

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CMenu;
class CView;

// Modifier bits of an accelerator.
inline constexpr uint8_t FVIRTKEY = 0x01;
inline constexpr uint8_t FSHIFT = 0x04;
inline constexpr uint8_t FCONTROL = 0x08;
inline constexpr uint8_t FALT = 0x10;

// A key with its modifiers that stands for a command.
struct ACCEL {
  uint8_t fVirt = FVIRTKEY;
  uint16_t key = 0;  // a virtual-key code
  uint16_t cmd = 0;
};

// What a frame needs to make its view.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  MIROVA_DECLARE_DYNCREATE(CFrameWnd)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  CFrameWnd() = default;

  // Creates the frame with the resource id as its id and, through
  // OnCreateClient, the context's view.
  virtual bool LoadFrame(uint32_t resourceId, uint32_t style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  // A view of the context's class as child AFX_IDW_PANE_FIRST, attached to
  // the context's document; null when it cannot be made.
  CView* CreateView(CCreateContext* context, uint32_t id = 0);

  CView* GetActiveView() const { return m_pViewActive; }
  virtual void SetActiveView(CView* view, bool notify = true);
  virtual CDocument* GetActiveDocument();
  // The first time: the first view becomes active; then OnInitialUpdate of
  // the document's views in this frame, and the frame is shown.
  virtual void InitialUpdateFrame(CDocument* document, bool makeVisible);
  virtual void OnUpdateFrameTitle(bool addToTitle);

  // The extra target (when set), the active view (and its document), the
  // frame's own map, then the application.
  bool OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  // A target that sees commands before the views do (a toolbar with a
  // message map of its own); null for none. Not owned.
  void SetFirstCommandTarget(CCmdTarget* target) { firstTarget_ = target; }
  // The frame's accelerator table: a key-down that reaches the frame's
  // PreTranslateMessage (the focus window and those between declined it)
  // with exactly the entry's Shift, Ctrl and Alt held becomes its command.
  void SetAccelerators(std::vector<ACCEL> table) { accelerators_ = std::move(table); }
  bool PreTranslateMessage(MSG* msg) override;

  // A popup of the frame's menus opens: the show hook, then each item's state
  // from the update handlers (WM_INITMENUPOPUP).
  virtual void OnInitMenuPopup(CMenu* popup, uint32_t index);
  // May change the popup's items before they are shown; false keeps it closed.
  virtual bool OnShowPopupMenu(CMenu* popup);

  // Command prompts in the message pane: a highlighted menu item
  // (WM_MENUSELECT) or a toolbar button under the pointer
  // (WM_SETMESSAGESTRING) shows its command's prompt over what the pane
  // showed; the menu's closing or WM_POPMESSAGESTRING puts that back, unless
  // something else wrote to the pane meanwhile (a tool's own prompt stays).
  // The prompt of a command: the part of LoadCommandString before the line break.
  virtual void GetMessageString(uint32_t id, utils::mirova_ustring& message) const;
  // The message pane's text; the frame has no pane of its own, so nothing.
  virtual void SetMessageText(const utils::mirova_ustring& text);
  virtual utils::mirova_ustring GetMessageText() const;

  // Files dropped on the frame (WM_DROPFILES, once DragAcceptFiles is on):
  // each is opened through the application, in order.
  virtual void OnDropFiles(const DropFiles* drop);

  // Where the frame's side panes may slide out over its client area (client
  // coordinates): clear of the bars the frame lays out itself. Empty: the
  // whole client area. A change is passed on to the pane host.
  void SetPaneArea(const CRect& area);
  CRect GetPaneArea() const { return paneArea_; }

  // Frames are made on the heap and delete themselves.
  void PostNcDestroy() override;

  CView* m_pViewActive = nullptr;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  virtual bool OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
  void OnDestroy() override;
  // Closes the active document (which destroys this frame), else the frame.
  void OnClose() override;
  void OnSetFocus(CWnd* oldWindow) override;
  void OnSize(uint32_t type, int cx, int cy) override;

 private:
  LRESULT OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnDropFilesMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnMenuSelectMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
  void ShowPrompt(const utils::mirova_ustring& text);
  void EndPrompt();

  CCreateContext* createContext_ = nullptr;
  CCmdTarget* firstTarget_ = nullptr;
  bool initialUpdateDone_ = false;
  std::vector<ACCEL> accelerators_;
  CRect paneArea_;
  // While a prompt shows: what it covers, and the prompt itself.
  bool prompting_ = false;
  utils::mirova_ustring coveredMessage_;
  utils::mirova_ustring shownPrompt_;
};

}  // namespace mirova::mfc
