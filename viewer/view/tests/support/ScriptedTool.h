// A tool for tool-stack tests: it answers the stack's questions as the test
// scripts them and writes every call it receives, with its name, into a log
// that outlives it (its destruction too).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "viewer/view/tool.h"

namespace mirova::testing {

struct ToolLog {
  // Entries read "name.Event" or "name.Event(1,2)", and tools sharing a log appear in the order of
  // their calls.
  std::vector<std::string> events;
  // The events that start with the prefix, in order.
  std::vector<std::string> Of(const std::string& name) const {
    // The dot belongs to the prefix, so "A" finds "A.Draw(0)" but not "AB.Draw(0)"; rfind with
    // position 0 tests the start of the text alone.
    std::vector<std::string> found;
    for (const std::string& event : events)
      if (event.rfind(name + ".", 0) == 0) found.push_back(event);
    return found;
  }
  // Looks for the exact entry the destructor writes. When several tools share a name, the first
  // one destroyed makes this true.
  bool Destroyed(const std::string& name) const {
    for (const std::string& event : events)
      if (event == name + ".~") return true;
    return false;
  }
};

// Questions are answered from the public fields, which a test may change between calls. Activate,
// Deactivate, Suspend and Resume also call CTool, so its own bookkeeping still takes place.
class ScriptedTool : public CTool {
 public:
  // The log is held by reference and written to even by the destructor, so it has to be declared
  // before the tool or otherwise live longer.
  ScriptedTool(ToolLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~ScriptedTool() override { Log("~"); }

  void OnLButtonDown(int32_t flags, WindowPoint, IDesignView*) override { Log("LDown", flags); }
  void OnLButtonUp(int32_t flags, WindowPoint, IDesignView*) override { Log("LUp", flags); }
  void OnLButtonDblClk(int32_t flags, WindowPoint, IDesignView*) override { Log("LDbl", flags); }
  void OnRButtonDown(int32_t flags, WindowPoint, IDesignView*) override { Log("RDown", flags); }
  void OnRButtonUp(int32_t flags, WindowPoint, IDesignView*) override { Log("RUp", flags); }
  void OnMButtonDown(int32_t flags, WindowPoint, IDesignView*) override { Log("MDown", flags); }
  void OnMButtonUp(int32_t flags, WindowPoint, IDesignView*) override { Log("MUp", flags); }
  void OnMouseMove(int32_t flags, WindowPoint, IDesignView*) override { Log("Move", flags); }
  void OnMouseEnter(IDesignView*) override { Log("Enter"); }
  void OnMouseLeave(IDesignView*) override { Log("Leave"); }
  bool OnMouseWheel(int32_t, int32_t direction, WindowPoint, IDesignView*) override {
    // Only the direction is kept. As with the key handlers below, the answer is true whatever the
    // input.
    Log("Wheel", direction);
    return true;
  }
  bool OnKeyDown(int32_t key, int32_t, int32_t, IDesignView*) override {
    Log("KeyDown", key);
    return true;
  }
  bool OnKeyUp(int32_t key, int32_t, int32_t, IDesignView*) override {
    Log("KeyUp", key);
    return true;
  }
  // The text goes in as typed, without parentheses: tool "A" given 3m logs "A.Typed:3m".
  void OnTypedValue(const mirova::utils::mirova_ustring& text) override { Log("Typed:" + text.ToUtf8()); }
  void OnReturn() override { Log("Return"); }
  void OnCancel(int32_t reason) override { Log("Cancel", reason); }
  bool PopsOnCancel() override { return popsOnCancel; }
  void OnModelChange(int32_t kind, CEntity*) override { Log("ModelChange", kind); }
  void OnTransactionStart(int32_t phase, int32_t id) override { Log("TxStart", phase, id); }
  void OnTransactionEnd(int32_t phase) override { Log("TxEnd", phase); }
  void OnSelectionChange(CSelectionSet*, int32_t code, CEntity*) override { Log("Selection", code); }
  void Activate() override {
    // Logged before the base call, so anything that call makes the tool log comes after this
    // entry.
    Log("Activate");
    CTool::Activate();
  }
  void Deactivate() override {
    // The view is read before CTool::Deactivate runs, so 1 or 0 tells whether the tool had its own
    // view on entry.
    Log("Deactivate", GetOwnView() != nullptr ? 1 : 0);
    CTool::Deactivate();
    // Comes after the base call, so the script meets a tool that CTool has already deactivated.
    if (onDeactivate) onDeactivate();
  }
  bool AllowsSwitchTo(CTool*, int32_t, bool) override { return allowsSwitch; }
  void OnSuspended(int32_t id) override { Log("OnSuspended", id); }
  void Suspend() override {
    Log("Suspend");
    CTool::Suspend();
  }
  void Resume() override {
    Log("Resume");
    CTool::Resume();
  }
  bool RefusesDuringOperation() override { return refusesDuringOperation; }
  bool CanBeReplacedBy(CTool*) override { return canBeReplaced; }
  bool SkipsHiddenPass() override { return skipsHiddenPass; }
  bool DrawsOverlay() override { return drawsOverlay; }
  mirova::geometry::CBoundingBox3d GetBounds() override { return bounds; }
  // A negative value keeps the program's setting.
  int32_t GetRequiredLOD() override { return requiredLOD < 0 ? CTool::GetRequiredLOD() : requiredLOD; }
  void Draw(IDesignView* view) override;
  bool ShowContextMenu(int32_t flags, WindowPoint, IDesignView*) override {
    Log("ContextMenu", flags);
    return showsContextMenu;
  }

  bool allowsSwitch = true;
  bool refusesDuringOperation = true;
  bool canBeReplaced = false;
  bool popsOnCancel = false;
  bool skipsHiddenPass = false;
  bool showsContextMenu = false;
  bool drawsOverlay = false;
  int32_t requiredLOD = -1;
  mirova::geometry::CBoundingBox3d bounds;
  std::function<void()> onDeactivate;
  // Called while drawing, to look at the view's options in each pass.
  std::function<void(IDesignView*)> onDraw;

 private:
  // A call without numbers picks this overload, since a plain function wins over an equally good
  // template. The template's last line depends on that to end here instead of calling itself.
  void Log(const std::string& event) { log_.events.push_back(name_ + "." + event); }
  template <class... Ints>
  void Log(const std::string& event, Ints... values) {
    std::string text = event + "(";
    // Empty for the first value and a comma from then on, as the fold runs left to right:
    // Log("TxStart", 1, 2) of tool "A" gives "A.TxStart(1,2)".
    const char* separator = "";
    ((text += separator + std::to_string(values), separator = ","), ...);
    Log(text + ")");
  }

  ToolLog& log_;
  std::string name_;
};

inline void ScriptedTool::Draw(IDesignView* view) {
  // Logs the view's current tag, or -1 without a view, which lets a test tell draws under
  // different tags apart. The entry precedes whatever onDraw causes, and onDraw has to accept a
  // null view too.
  Log("Draw", view != nullptr ? view->GetViewTag() : -1);
  if (onDraw) onDraw(view);
}

}  // namespace mirova::testing
