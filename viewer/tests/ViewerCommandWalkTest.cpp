// Every command of the running program, as its menus and toolbars offer
// them, run in turn with the sample loaded, by the pointer as a user runs
// them: after each the program lives, GLib logged no warning, the window
// kept its size, the command's check mark says what the command did, and
// the loop comes to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/menu.h"
#include "viewer/toolbars.h"
#include "viewer/tests/ProgramTestSupport.h"

namespace {

using namespace mirova::viewer::programtest;

// What a toggle's update handler shows after the toggle runs once: the
// opposite of before (the walk runs it twice, so it ends as it began), on
// (a choice among several, or a camera tool made active), or no mark at all
// though it must be run twice to leave things as they were (a tray hidden).
enum class ToggleMark { kFlips, kOn, kTwiceUnmarked };
struct Toggle {
  uint32_t id;
  ToggleMark after;
};
const Toggle kToggles[] = {
    {10531, ToggleMark::kFlips},  // View > Toolbars > Standard
    {10532, ToggleMark::kFlips},  // Camera toolbar
    {10576, ToggleMark::kFlips},  // Styles toolbar
    {10537, ToggleMark::kFlips},  // Views toolbar
    {10546, ToggleMark::kFlips},  // Shadows toolbar
    {10551, ToggleMark::kFlips},  // Large Buttons
    {10534, ToggleMark::kFlips},  // Scene Tabs
    {10513, ToggleMark::kFlips},  // X-ray
    {10619, ToggleMark::kFlips},  // Back Edges
    {10510, ToggleMark::kOn},     // Wireframe
    {10511, ToggleMark::kOn},     // Hidden Line
    {10512, ToggleMark::kOn},     // Shaded
    {10539, ToggleMark::kOn},     // Shaded With Textures
    {10593, ToggleMark::kOn},     // Monochrome
    {10603, ToggleMark::kFlips},  // Profile Edges
    {10604, ToggleMark::kFlips},  // Extended Edges
    {10605, ToggleMark::kFlips},  // Jitter Edges
    {59394, ToggleMark::kFlips},  // Transparent Materials
    {10545, ToggleMark::kFlips},  // Shadows
    {10522, ToggleMark::kFlips},  // Axes
    {21980, ToggleMark::kFlips},  // Guides
    {21155, ToggleMark::kFlips},  // Hidden Geometry
    {21153, ToggleMark::kFlips},  // Hidden Objects
    {21347, ToggleMark::kFlips},  // Section Planes
    {21348, ToggleMark::kFlips},  // Section Cuts
    {21349, ToggleMark::kFlips},  // Section Fill
    {10579, ToggleMark::kFlips},  // Model Info
    {10630, ToggleMark::kFlips},  // Parallel Projection
    {10519, ToggleMark::kFlips},  // Perspective
    {10508, ToggleMark::kOn},     // Orbit
    {10523, ToggleMark::kOn},     // Pan
    {10509, ToggleMark::kOn},     // Zoom
    {21494, ToggleMark::kOn},     // Field Of View
    {10526, ToggleMark::kOn},     // Zoom Window
    {10520, ToggleMark::kOn},     // Walk
    {10525, ToggleMark::kOn},     // Look Around
    {1213, ToggleMark::kFlips},   // the Shadows toolbar's Show/Hide Shadows
};
// Per tray: its index is the id less the range's first.
const Toggle kTrayToggles[] = {
    {CMainFrame::kToggleTrayFirst, ToggleMark::kTwiceUnmarked},
    {CMainFrame::kDisplaySettingsFirst, ToggleMark::kFlips},
    {CMainFrame::kShadowSettingsFirst, ToggleMark::kFlips},
};

// Commands no state of the program greys: each is found enabled.
const uint32_t kNeverGreyed[] = {57601, 57607, 57609, 57606, 57665, 10501, 10506, 10502, 10505, 10504,
                                 10503, 10507, 10508, 10523, 10509, 10526, 10525, 10527, 10521, 57664};

const Toggle* ToggleOf(uint32_t id) {
  for (const Toggle& toggle : kToggles)
    if (toggle.id == id) return &toggle;
  for (const Toggle& toggle : kTrayToggles)
    if (id >= toggle.id && id < toggle.id + CMainFrame::kMaxTrays) return &toggle;
  return nullptr;
}

constexpr uint32_t kExit = 57665;

// What libraries around the program log on a machine without a desktop
// session: the print dialog's printer list asks the system bus, which
// neither CI nor a test display has.
bool HeadlessNoise(const std::string& message) {
  return message.find("Couldn't connect to D-Bus system bus") != std::string::npos;
}

// One command as the program offers it: a menu item (the sub-menu
// positions to open, top first) or a toolbar button.
struct Offered {
  std::string where;
  uint32_t id = 0;
  std::vector<int> menuPath;
  uint32_t toolbar = 0;
};

std::string Plain(const mirova_ustring& text) {
  std::string out;
  for (char c : text.ToUtf8()) {
    if (c == '\t') break;
    if (c != '&') out += c;
  }
  return out;
}

// A popup's items as its owner makes them when it opens (the Window
// menu's trays among them), sub-menus walked through.
void ReadMenu(mfc::CMenu& menu, const std::vector<int>& path, const std::string& where, std::vector<Offered>& out) {
  MainFrame()->SendMessage(mfc::WM_INITMENUPOPUP, reinterpret_cast<mfc::WPARAM>(&menu), 0);
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const mfc::CMenu::Item* item = menu.GetItem(i);
    if ((item->state & mfc::MF_SEPARATOR) != 0) continue;
    std::vector<int> inner = path;
    if (item->subMenu != nullptr) {
      inner.push_back(i);
      ReadMenu(*item->subMenu, inner, where + Plain(item->text) + " > ", out);
    } else {
      out.push_back({where + Plain(item->text), item->id, path, 0});
    }
  }
}

std::vector<Offered> ReadCommands() {
  std::vector<Offered> offered;
  mfc::CMenu& bar = MainFrame()->GetMainMenu();
  for (int i = 0; i < bar.GetMenuItemCount(); ++i)
    if (mfc::CMenu* popup = bar.GetSubMenu(i)) ReadMenu(*popup, {i}, Plain(bar.GetMenuString(i)) + " > ", offered);
  for (const mirova::viewer::ToolbarSpec& row : mirova::viewer::kToolbars) {
    mirova::controls::CToolBarWrapper& toolbar = MainFrame()->GetToolbar(row.id);
    for (int i = 0; i < toolbar.GetCount(); ++i) {
      const mfc::CMFCToolBarButton* button = toolbar.GetButton(i);
      if (button == nullptr || button->IsSeparator() || button->m_nID == 0) continue;
      // Named by its tooltip, as the user reads it.
      GtkWidget* item = FindToolItem(MainToplevel(), button->m_nID);
      gchar* tip = item != nullptr ? gtk_widget_get_tooltip_text(item) : nullptr;
      offered.push_back({std::string("toolbar ") + row.name + " > " + (tip != nullptr ? tip : "?"), button->m_nID,
                         {}, row.id});
      g_free(tip);
    }
  }
  return offered;
}

std::vector<GtkWidget*> Children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  if (container == nullptr || !GTK_IS_CONTAINER(container)) return out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* at = children; at != nullptr; at = at->next) out.push_back(GTK_WIDGET(at->data));
  g_list_free(children);
  return out;
}

bool Ready(GtkWidget* widget) {
  return widget != nullptr && gtk_widget_get_mapped(widget) && gtk_widget_get_allocated_width(widget) > 1;
}

// The child at a position, or null.
GtkWidget* ChildAt(GtkWidget* container, int position) {
  const std::vector<GtkWidget*> items = Children(container);
  return position >= 0 && position < static_cast<int>(items.size()) ? items[static_cast<size_t>(position)] : nullptr;
}

// The open popup at the end of the path (the menu bar for an empty path), or null.
GtkWidget* OpenShell(const std::vector<int>& path, size_t depth) {
  GtkWidget* shell = MainToplevel() != nullptr ? gtktest::FindOfType(MainToplevel(), GTK_TYPE_MENU_BAR) : nullptr;
  for (size_t i = 0; i < depth && shell != nullptr; ++i) {
    GtkWidget* item = ChildAt(shell, path[i]);
    if (item == nullptr || !GTK_IS_MENU_ITEM(item)) return nullptr;
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    shell = sub != nullptr && gtk_widget_get_mapped(sub) ? sub : nullptr;
  }
  return shell;
}

GtkWidget* MenuItemOf(GtkWidget* shell, uint32_t id) {
  if (shell == nullptr) return nullptr;
  for (GtkWidget* item : Children(shell))
    if (GTK_IS_MENU_ITEM(item) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) == nullptr &&
        GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "mirova-menu-id")) == id)
      return item;
  return nullptr;
}

// The one modal window on the screen besides the main window, or null.
GtkWidget* OpenModal() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at != nullptr; at = at->next) {
    GtkWidget* window = GTK_WIDGET(at->data);
    if (window != MainToplevel() && gtk_widget_get_mapped(window) && gtk_window_get_modal(GTK_WINDOW(window)))
      found = window;
  }
  g_list_free(windows);
  return found;
}

// The dialog of ours whose client area lies in the window, or null.
mfc::CDialog* DialogIn(GtkWidget* root) {
  mirova::gtk::GtkBackend& backend = *mirova::gtk::GtkBackend::Instance();
  std::vector<GtkWidget*> stack{root};
  while (!stack.empty()) {
    GtkWidget* widget = stack.back();
    stack.pop_back();
    if (mfc::HWND handle = backend.FromClientWidget(widget))
      if (auto* dialog = dynamic_cast<mfc::CDialog*>(mfc::CWnd::FromHandle(handle))) return dialog;
    if (GTK_IS_CONTAINER(widget))
      for (GtkWidget* child : Children(widget)) stack.push_back(child);
  }
  return nullptr;
}

std::string Label(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr)
    return gtk_button_get_label(GTK_BUTTON(widget));
  GtkWidget* label = gtktest::FindOfType(widget, GTK_TYPE_LABEL);
  return label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "?";
}

// Its Cancel button, else its default (OK) button, as a user leaves a
// dialog without changing anything.
GtkWidget* LeavingButton(GtkWidget* modal, std::string& name) {
  if (mfc::CDialog* dialog = DialogIn(modal)) {
    for (int id : {mfc::IDCANCEL, mfc::IDOK}) {
      mfc::CWnd* control = dialog->GetDlgItem(static_cast<uint32_t>(id));
      mirova::gtk::GtkBackend& backend = *mirova::gtk::GtkBackend::Instance();
      // A button of our own drawing has a client area where a plain one has a control.
      GtkWidget* widget = control != nullptr ? backend.GetControlWidget(control->m_hWnd) : nullptr;
      if (widget == nullptr && control != nullptr) widget = backend.GetClientWidget(control->m_hWnd);
      name = id == mfc::IDCANCEL ? "Cancel" : "OK";
      if (Ready(widget) && gtk_widget_is_sensitive(widget)) return widget;
    }
    return nullptr;
  }
  if (!GTK_IS_DIALOG(modal)) return nullptr;
  for (int response : {static_cast<int>(GTK_RESPONSE_CANCEL), static_cast<int>(mfc::IDCANCEL)})
    if (GtkWidget* widget = gtk_dialog_get_widget_for_response(GTK_DIALOG(modal), response)) {
      name = Label(widget);
      return widget;
    }
  GtkWidget* widget = gtk_window_get_default_widget(GTK_WINDOW(modal));
  name = widget != nullptr ? Label(widget) : "";
  return widget;
}

gpointer* AsWeak(GtkWidget*& widget) { return reinterpret_cast<gpointer*>(&widget); }

// The print dialog or the page set-up, which the hooks answer.
bool IsPrintDialog(GtkWidget* window) {
  for (const char* name : {"GtkPrintUnixDialog", "GtkPageSetupUnixDialog"}) {
    const GType type = g_type_from_name(name);
    if (type != 0 && g_type_is_a(G_OBJECT_TYPE(window), type)) return true;
  }
  return false;
}


int CheckNow(uint32_t id) {
  mfc::CCmdUI state(id);
  state.DoUpdate(MainFrame(), false);
  return state.GetCheck();
}

// A click in the middle of a widget: the pointer brought there and left
// until the widget stays put, then the press and the release at once, as a
// person's quick click gives them. The X server stamps each with its own
// clock, and GTK takes a release on a menu title more than half a second
// after the press (a press held and let go where it began) as closing the
// menu the press opened; a loaded program's turns of the loop between a press
// and a release sent a turn apart are that long. Sent from one turn, what
// the click starts, a modal dialog's loop among it, still runs from the
// program's own loop and not inside a step.
class Click {
 public:
  // True once clicked; `target` is asked again at each turn.
  bool Turn(const std::function<GtkWidget*()>& target) {
    GtkWidget* widget = target();
    if (!pointed_) {
      if (!Ready(widget)) {
        still_ = 0;
        return false;
      }
      // A window being placed moves its widgets: the press waits for them to rest.
      const mfc::CPoint at = gtktest::OnScreen(widget, gtk_widget_get_allocated_width(widget) / 2,
                                               gtk_widget_get_allocated_height(widget) / 2);
      still_ = at == at_ ? still_ + 1 : 0;
      at_ = at;
      gtktest::MovePointer(at.x, at.y);
      pointed_ = still_ >= 3;
      return false;
    }
    pointed_ = false;
    still_ = 0;
    if (widget == nullptr) return true;  // gone before the press: nothing to click
    gtktest::Button(1, true);
    gtktest::Button(1, false);
    return true;
  }

 private:
  bool pointed_ = false;
  int still_ = 0;
  mfc::CPoint at_{-1, -1};
};

class ViewerCommandWalkTest : public ViewerFirstStartTest {
 protected:
  // What one run of a command found.
  struct Attempt {
    const Offered* command = nullptr;
    int checkBefore = -1;
    bool greyed = false;
    std::vector<std::string> answered;
    Click click;
    Click answer;
    GtkWidget* answering = nullptr;
    bool previewClosed = false;
    int quietTurns = 0;
    std::vector<std::string> movedAside;
  };

  // The steps of one run: open the menus down to the item (or find the
  // button), click it, answer what it opens, rest, check.
  void AddRun(LoopScript& script, const Offered& command, int runNumber) {
    auto run = std::make_shared<Attempt>();
    run->command = &command;
    const std::string name = command.where + " (" + std::to_string(command.id) + ") run " + std::to_string(runNumber);
    script.Add("note " + name, [this, run, runNumber] {
      run->checkBefore = CheckNow(run->command->id);
      if (runNumber == 1) beforeFirstRun_[run->command->id] = run->checkBefore;
      std::fprintf(stderr, "walk: %s\n", run->command->where.c_str());
      warningsBefore_ = warnings_->Messages().size();
      return true;
    });
    if (command.toolbar == 0) {
      for (size_t depth = 0; depth < command.menuPath.size(); ++depth) {
        if (depth == 0) {
          script.Add("open " + name, [run] {
            return run->click.Turn([run] { return ChildAt(OpenShell(run->command->menuPath, 0), run->command->menuPath[0]); });
          });
        } else {
          // A sub-menu opens under the pointer resting on its item.
          script.Add("point into " + name, [run, depth] {
            GtkWidget* shell = OpenShell(run->command->menuPath, depth);
            if (shell == nullptr) return false;
            GtkWidget* item = ChildAt(shell, run->command->menuPath[depth]);
            if (!Ready(item)) return false;
            const mfc::CPoint at = gtktest::OnScreen(item, gtk_widget_get_allocated_width(item) / 2,
                                                     gtk_widget_get_allocated_height(item) / 2);
            gtktest::MovePointer(at.x, at.y);
            return true;
          });
        }
        script.Add("opened " + name, [run, depth] { return OpenShell(run->command->menuPath, depth + 1) != nullptr; });
      }
      script.Add("click " + name, [run] {
        GtkWidget* shell = OpenShell(run->command->menuPath, run->command->menuPath.size());
        GtkWidget* item = MenuItemOf(shell, run->command->id);
        if (!Ready(item)) return false;
        if (!gtk_widget_is_sensitive(item)) {
          run->greyed = true;
          gtk_menu_shell_cancel(GTK_MENU_SHELL(gtktest::FindOfType(Toplevel(), GTK_TYPE_MENU_BAR)));
          return true;
        }
        return run->click.Turn([run] {
          return MenuItemOf(OpenShell(run->command->menuPath, run->command->menuPath.size()), run->command->id);
        });
      });
    } else {
      script.Add("click " + name, [run] {
        auto button = [run]() -> GtkWidget* {
          GtkWidget* item = ToolItem(Toplevel(), run->command->id);
          GtkWidget* inner = item != nullptr ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
          return inner != nullptr ? inner : item;
        };
        GtkWidget* item = ToolItem(Toplevel(), run->command->id);
        if (!Ready(item)) return false;
        if (!gtk_widget_is_sensitive(item)) {
          run->greyed = true;
          return true;
        }
        return run->click.Turn(button);
      });
    }
    if (command.id == kExit) {
      // A greyed Exit leaves the program running: the walk closes it.
      script.Add("the end of " + name, [this, run] {
        if (run->greyed) {
          problems_.push_back(run->command->where + ": greyed");
          Frame()->PostMessage(mfc::WM_CLOSE, 0, 0);
        }
        return true;
      });
      return;
    }
    script.Add("rest after " + name, [run] { return Rest(*run); }, 4000);
    script.Add("check " + name, [this, run, runNumber] {
      Check(*run, runNumber);
      return true;
    });
  }

  // Answers a modal window, leaves a print preview, and waits for the loop
  // to have nothing to do: no animation, a full-detail frame, no source ready.
  static bool Rest(Attempt& run) {
    if (run.answering != nullptr) {
      // The button may go with its dialog at any turn: a weak pointer.
      if (run.answer.Turn([&] { return run.answering; })) {
        if (run.answering != nullptr) g_object_remove_weak_pointer(G_OBJECT(run.answering), AsWeak(run.answering));
        run.answering = nullptr;
      }
      return false;
    }
    if (GtkWidget* modal = OpenModal()) {
      if (IsPrintDialog(modal)) return false;  // its hook answers it
      std::string button;
      run.answering = LeavingButton(modal, button);
      const char* title = gtk_window_get_title(GTK_WINDOW(modal));
      run.answered.push_back(std::string(title != nullptr ? title : "") + ": " +
                             (run.answering != nullptr ? button : "no way out"));
      if (run.answering != nullptr) g_object_add_weak_pointer(G_OBJECT(run.answering), AsWeak(run.answering));
      else gtk_window_close(GTK_WINDOW(modal));
      return false;
    }
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    if (frame != nullptr && dynamic_cast<mfc::CPreviewView*>(frame->GetActiveView()) != nullptr) {
      if (!run.previewClosed) frame->GetActiveView()->PostMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_CLOSE, 0);
      run.previewClosed = true;
      return false;
    }
    MoveAside(run);
    CDesignView* view = View();
    const bool quiet = view != nullptr && view->GetAnimation() == nullptr && view->IsFullDetail() &&
                       !g_main_context_pending(nullptr);
    run.quietTurns = quiet ? run.quietTurns + 1 : 0;
    return run.quietTurns >= 3;
  }

  // A window that a command leaves open goes to the screen's lower right
  // corner, off the menu bar and the toolbars, as a user drags it aside:
  // with no window manager to place it, a modeless dialog opens at the
  // screen's top left, over the menu bar.
  static void MoveAside(Attempt& run) {
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      GtkWidget* window = GTK_WIDGET(at->data);
      if (window == Toplevel() || !gtk_widget_get_mapped(window) ||
          gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_TOPLEVEL)
        continue;
      int x = 0, y = 0;
      gtk_window_get_position(GTK_WINDOW(window), &x, &y);
      const int left = screen.width - gtk_widget_get_allocated_width(window);
      const int top = screen.height - gtk_widget_get_allocated_height(window);
      if (x == left && y == top) continue;
      gtk_window_move(GTK_WINDOW(window), left, top);
      const char* title = gtk_window_get_title(GTK_WINDOW(window));
      run.movedAside.push_back(title != nullptr ? title : "");
    }
    g_list_free(windows);
  }

  void Check(const Attempt& run, int runNumber) {
    const Offered& command = *run.command;
    const std::string name = command.where + " (" + std::to_string(command.id) + ")";
    std::string line = "walk: " + name + (run.greyed ? ": greyed" : ": ran");
    for (const std::string& answer : run.answered) line += "; answered " + answer;
    for (const std::string& window : run.movedAside) line += "; moved aside " + window;
    if (Frame() == nullptr || View() == nullptr) problems_.push_back(name + ": no main window or view after it");
    if (Frame() == nullptr) return;
    const mfc::CSize size = ServerSize();
    if (size != windowSize_)
      problems_.push_back(name + ": window " + std::to_string(size.cx) + "x" + std::to_string(size.cy) + ", was " +
                          std::to_string(windowSize_.cx) + "x" + std::to_string(windowSize_.cy));
    const std::vector<std::string>& messages = warnings_->Messages();
    for (size_t i = warningsBefore_; i < messages.size(); ++i)
      if (!HeadlessNoise(messages[i])) problems_.push_back(name + ": logged " + messages[i]);
    for (uint32_t id : kNeverGreyed)
      if (id == command.id && run.greyed) problems_.push_back(name + ": greyed");
    const Toggle* toggle = ToggleOf(command.id);
    const int check = CheckNow(command.id);
    line += ", check " + std::to_string(run.checkBefore) + " -> " + std::to_string(check);
    if (toggle != nullptr && !run.greyed) {
      int expected = check;
      if (toggle->after == ToggleMark::kOn) expected = 1;
      if (toggle->after == ToggleMark::kFlips) expected = runNumber == 1 ? 1 - run.checkBefore : beforeFirstRun_[command.id];
      if (toggle->after == ToggleMark::kTwiceUnmarked) expected = 0;
      const bool clearBefore = run.checkBefore == 0 || run.checkBefore == 1;
      if (check != expected || (toggle->after == ToggleMark::kFlips && !clearBefore))
        problems_.push_back(name + ": check " + std::to_string(check) + " after run " + std::to_string(runNumber) +
                            " from " + std::to_string(run.checkBefore) + ", expected " + std::to_string(expected));
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  void HideShownBar() {
    if (shownBar_ == 0) return;
    Frame()->GetToolbar(shownBar_).ShowBar(false);
    Frame()->RecalcLayout();
    shownBar_ = 0;
  }

  std::unique_ptr<GLibWarnings> warnings_;
  uint32_t shownBar_ = 0;
  size_t warningsBefore_ = 0;
  mfc::CSize windowSize_;
  std::map<uint32_t, int> beforeFirstRun_;
  std::vector<std::string> problems_;
};

// A new user's first start on the sample, the licence accepted on the
// screen; then every item of every menu (sub-menus and the trays' menus
// included) and every toolbar button, Exit last. Answered otherwise than by
// the pointer, each for its reason: the print dialog (Print) and the page
// set-up (Print Setup) by their hooks with Cancel, as listing printers needs
// a print server; the print preview left by its Close command; a window a command leaves open moved
// aside (no window manager places it). No menu item or button opens an
// outside program; the About box's links are its dialog's to test.
TEST_F(ViewerCommandWalkTest, EveryMenuCommandAndToolbarButtonRunsWithTheSampleLoaded) {
  LoopScript script;
  int frames = 0;
  GtkWidget* licence = nullptr;
  std::vector<Offered> commands;
  warnings_ = std::make_unique<GLibWarnings>();
  mirova::gtk::GtkTestHooks::Clear();

  script.Add("licence window", [&] {
    licence = Shown("Vellomar License Agreement");
    return licence != nullptr;
  });
  script.Add("tick the box", [&] {
    GtkWidget* agree = FindButton(licence, "I agree to the Vellomar License Agreement");
    if (agree == nullptr) return false;
    ClickOn(agree);
    return true;
  });
  script.Add("press Continue", [&] {
    GtkWidget* proceed = FindButton(licence, "Continue");
    if (proceed == nullptr || !gtk_widget_is_sensitive(proceed)) return false;
    ClickOn(proceed);
    return true;
  });
  script.Add("the model shown", [&] {
    GoPastTheRequirementReport();
    return mfc::AfxGetMainWnd() != nullptr && Document() != nullptr && FreshFullFrame(frames);
  });
  script.Add("read the commands", [&] {
    ReadUnrangedProbes();
    windowSize_ = ServerSize();
    commands = ReadCommands();
    const Offered* exit = nullptr;
    uint32_t shownBar = 0;
    for (const Offered& command : commands) {
      if (command.id == kExit) {
        exit = &command;
        continue;
      }
      // A toolbar that is hidden is shown for its buttons, then hidden again.
      if (command.toolbar != shownBar) {
        const uint32_t bar = command.toolbar;
        script.Add("show toolbar " + std::to_string(bar), [this, bar] {
          HideShownBar();
          mirova::controls::CToolBarWrapper& toolbar = Frame()->GetToolbar(bar);
          if (!toolbar.IsWindowVisible()) {
            toolbar.ShowBar(true);
            Frame()->RecalcLayout();
            shownBar_ = bar;
          }
          return true;
        });
        shownBar = bar;
      }
      const Toggle* toggle = ToggleOf(command.id);
      const int runs = toggle != nullptr && toggle->after != ToggleMark::kOn ? 2 : 1;
      for (int run = 1; run <= runs; ++run) {
        // The print dialog of Print and the page set-up of Print Setup list
        // the machine's printers, which needs a print server: their hooks
        // answer Cancel. Printing itself has a test of its own, to a file.
        script.Add("hook the print dialog", [] {
          mirova::gtk::GtkTestHooks::Clear();
          mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer("");
          mirova::gtk::GtkTestHooks::QueuePageSetupAnswer({});
          return true;
        });
        AddRun(script, command, run);
      }
    }
    script.Add("hide the toolbar shown", [this] {
      HideShownBar();
      return true;
    });
    if (exit != nullptr) AddRun(script, *exit, 1);
    return true;
  });

  mirova::prefs::ForgetUnrangedNumericReads();
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  mirova::gtk::GtkTestHooks::Clear();
  std::vector<std::string> logged = warnings_->Messages();
  std::erase_if(logged, HeadlessNoise);
  warnings_.reset();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(mfc::AfxGetMainWnd(), nullptr) << "Exit ends the program";
  // The tables name only what the program offers: a command that left the
  // menus and toolbars shows here, not as a walk that quietly skips it.
  std::vector<uint32_t> notOffered;
  auto offered = [&](uint32_t id) {
    return std::any_of(commands.begin(), commands.end(), [&](const Offered& command) { return command.id == id; });
  };
  for (const Toggle& toggle : kToggles)
    if (!offered(toggle.id)) notOffered.push_back(toggle.id);
  for (uint32_t id : kNeverGreyed)
    if (!offered(id)) notOffered.push_back(id);
  EXPECT_EQ(notOffered, std::vector<uint32_t>{});
  EXPECT_EQ(problems_, std::vector<std::string>{});
  EXPECT_EQ(logged, std::vector<std::string>{}) << "GLib warnings over the whole run";
  EXPECT_EQ(mirova::prefs::UnrangedNumericReads(), kUnrangedProbes)
      << "numeric settings read from the start to Exit without a range";
}

}  // namespace
