/*
 * Tests what a host hands to frontkit (notification centre, main window, translator), the order in
 * which clean-up releases things, and the switching of resource libraries. All of this is state of
 * the process, not of an object, so several checks depend on nothing having been set earlier in
 * the same run.
 */
#include "frontkit/application.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "frontkit/module_state.h"
#include "ui/controls/resource_loader.h"

namespace {

using mirova::utils::mirova_ustring;

TEST(ApplicationTest, HostItemsAreEmptyUntilSet) {
  EXPECT_EQ(common::application::GetMainNotificationCenter(), nullptr);
  EXPECT_EQ(common::application::GetMainWindowHandle(), nullptr);
  CNotificationCenter center;
  common::application::SetMainNotificationCenter(center);
  EXPECT_EQ(common::application::GetMainNotificationCenter(), &center);
  // The handle is an arbitrary number that is only stored and compared. It is set back to null at
  // the end, because dialogs without a parent take the main window as their owner.
  auto* window = reinterpret_cast<mirova::mfc::HWND>(0x1234);
  common::application::SetMainWindowHandle(window);
  EXPECT_EQ(common::application::GetMainWindowHandle(), window);
  common::application::SetMainWindowHandle(nullptr);
}

TEST(ApplicationTest, LocalizeGoesThroughTheHostsTranslatorWhenThereIsOne) {
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Sign In");
  // The text is read as UTF-8. The literal is split before the "e" because that letter is a hex
  // digit and would otherwise be taken into the escape.
  EXPECT_EQ(common::application::Localize("Gr\xC3\xBC\xC3\x9F" "e").ToUtf8(), "Gr\xC3\xBC\xC3\x9F" "e");
  common::application::SetLocalizer([](const char* text) { return mirova_ustring(u"Anmelden: ") + mirova_ustring(text); });
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Anmelden: Sign In");
  common::application::SetLocalizer(nullptr);
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Sign In");
}

// Records its own end in the shared log.
struct Witness {
  std::vector<std::string>* log = nullptr;
  ~Witness() {
    if (log) log->push_back("localizer");
  }
};

TEST(ApplicationTest, CleanUpReleasesInOrder) {
  std::vector<std::string> log;
  auto witness = std::make_shared<Witness>();
  witness->log = &log;
  common::application::SetLocalizer([witness](const char* text) { return mirova_ustring(text); });
  // Now the translator holds the only reference, so the witness ends, and writes its line, at the
  // moment CleanUpWith lets the translator go.
  witness.reset();
  frontkit::CleanUpWith([&] { log.push_back("online check"); }, [&] { log.push_back("preferences"); });
  EXPECT_EQ(log, (std::vector<std::string>{"localizer", "online check", "preferences"}));
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Sign In");
}

// Looks the text up the way an export does: the switch must live until the lookup is over, and it
// restores the caller's module on each return. An empty result stands for no module as well as for
// a missing resource.
std::string TextResource() {
  frontkit::ModuleStateSwitch moduleState;
  std::vector<uint8_t> bytes;
  const auto* module = mirova::controls::GetResourceModuleFor(u"#1", u"TEXT");
  if (module == nullptr || !module->FindResource(u"#1", u"TEXT", bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

TEST(ApplicationTest, ResourceLibrariesReplaceEachOtherForLookups) {
  const auto* before = mirova::controls::AfxGetLanguageResourceModule();
  EXPECT_FALSE(LoadFrontkitResourceDll(u"/nonexistent/FrontkitRc"));
  EXPECT_FALSE(LoadFrontkitResourceDll(nullptr));
  EXPECT_EQ(frontkit::GetResourceModule(), nullptr);
  EXPECT_EQ(TextResource(), "");

  ASSERT_TRUE(LoadFrontkitResourceDll(MIROVA_FRONTKIT_FIRST_BUNDLE));
  // This pointer is used again after the second library has replaced the first, so replacing must
  // not unload: modules handed out earlier have to stay usable.
  const auto* first = frontkit::GetResourceModule();
  EXPECT_EQ(TextResource(), "first");
  EXPECT_FALSE(LoadFrontkitResourceDll(u"/nonexistent/FrontkitRc"));
  EXPECT_EQ(TextResource(), "first") << "a failed load changes nothing";
  ASSERT_TRUE(LoadFrontkitResourceDll(MIROVA_FRONTKIT_SECOND_BUNDLE));
  EXPECT_EQ(TextResource(), "second");
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(first->FindResource(u"#1", u"TEXT", bytes)) << "the first library stays loaded";
  EXPECT_EQ(mirova::controls::AfxGetLanguageResourceModule(), before) << "the caller's module comes back";
}

}  // namespace
