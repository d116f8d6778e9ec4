/*
 * Checks the page and slideshow option providers through two routes: the keyed GetValue and
 * SetValue on an instance, and the static accessors. The accessors read and write the current
 * instance once one is activated, and the process defaults while there is none. New providers
 * start from those defaults, and managers build their providers from prototypes that
 * StoreAsDefaults also updates. Defaults and prototypes outlive a test, so the fixture restores
 * both, and each test must destroy its active providers before it ends.
 */
#include "model/scenes/scene_options.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/geometry/point3d.h"
#include "model/scenes/tests/option_change_recorder.h"

using mirova::utils::CTypedValue;
using optionstest::OptionChangeRecorder;

namespace {

// The tests change the process defaults and prototypes; each puts them back.
class SceneOptionsTest : public ::testing::Test {
 protected:
  // The null checks come first because the static setters write to a current instance when there
  // is one; the resets below would then miss the process defaults.
  void TearDown() override {
    ASSERT_EQ(CPageOptions::GetCurrent(), nullptr);
    ASSERT_EQ(CSlideshowOptions::GetCurrent(), nullptr);
    CPageOptions::SetShowTransition(true);
    CPageOptions::SetTransitionTime(1.5);
    CSlideshowOptions::SetLoopSlideshow(true);
    CSlideshowOptions::SetSlideTime(1.0);
    COptionsManager::ResetPrototypes();
  }
};

TEST_F(SceneOptionsTest, KeysKindsAndDefaults) {
  CPageOptions page;
  CSlideshowOptions slideshow;
  // One row for each provider, so both run through the same checks: a flag at index 0, then a time
  // in seconds-style double form at index 1.
  const struct {
    COptionsProvider* provider;
    const char16_t* name;
    const char16_t* flagKey;
    const char16_t* timeKey;
    double time;
  } cases[] = {{&page, u"PageOptions", u"ShowTransition", u"TransitionTime", 1.5},
               {&slideshow, u"SlideshowOptions", u"LoopSlideshow", u"SlideTime", 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(mirova::utils::mirova_ustring(c.name).ToUtf8());
    EXPECT_EQ(c.provider->GetName(), c.name);
    EXPECT_TRUE(c.provider->IsSceneProvider());
    EXPECT_EQ(c.provider->GetKeyCount(), 2);
    EXPECT_EQ(c.provider->GetKeyName(0), c.flagKey);
    EXPECT_EQ(c.provider->GetKeyName(1), c.timeKey);
    // An index outside 0 to 1, on either side, gives an empty name instead of failing.
    EXPECT_EQ(c.provider->GetKeyName(2), u"");
    EXPECT_EQ(c.provider->GetKeyName(-1), u"");
    EXPECT_EQ(c.provider->GetValue(c.flagKey).GetKind(), CTypedValue::kBool);
    EXPECT_TRUE(c.provider->GetValue(c.flagKey).AsBool());
    EXPECT_EQ(c.provider->GetValue(c.timeKey).GetKind(), CTypedValue::kDouble);
    EXPECT_DOUBLE_EQ(c.provider->GetValue(c.timeKey).AsDouble(), c.time);
    // Keys compare in full and by case.
    EXPECT_TRUE(c.provider->GetValue(mirova::utils::mirova_ustring(c.timeKey).substr(1)).IsEmpty());
    // This differs from the slideshow's SlideTime only in its first letter, so that row proves the
    // case rule; for the page provider the key is simply unknown.
    EXPECT_FALSE(c.provider->SetValue(u"slideTime", CTypedValue(3.0)));
  }
}

TEST_F(SceneOptionsTest, SetValueConvertsPostsAndDoesNotClamp) {
  CPageOptions page;
  OptionChangeRecorder recorder;
  // The keyed route turns the integer into a double and keeps the negative value, unlike
  // SetTransitionTime, after which -2 reads back as 0.
  EXPECT_TRUE(page.SetValue(u"TransitionTime", CTypedValue(int32_t{-4})));
  EXPECT_DOUBLE_EQ(page.GetValue(u"TransitionTime").AsDouble(), -4.0);
  EXPECT_TRUE(page.SetValue(u"ShowTransition", CTypedValue(int32_t{0})));
  EXPECT_FALSE(page.GetValue(u"ShowTransition").AsBool());
  using Notice = OptionChangeRecorder::Notice;
  // One notice for each accepted value, in call order, carrying the provider itself and the key.
  EXPECT_EQ(recorder.notices, (std::vector<Notice>{{&page, u"TransitionTime"}, {&page, u"ShowTransition"}}));

  // A text converts to a flag in this code base (any text is true), so the
  // value that cannot convert is a point.
  recorder.notices.clear();
  const CTypedValue point(mirova::geometry::CPoint3d(1, 2, 3));
  EXPECT_FALSE(page.SetValue(u"ShowTransition", point));
  EXPECT_FALSE(page.SetValue(u"TransitionTime", CTypedValue(u"slow")));
  EXPECT_FALSE(page.SetValue(u"Nothing", CTypedValue(true)));
  // A refused value posts nothing, and the two checks below show that the values set earlier,
  // false and -4, are still there.
  EXPECT_TRUE(recorder.notices.empty());
  EXPECT_FALSE(page.GetValue(u"ShowTransition").AsBool());
  EXPECT_DOUBLE_EQ(page.GetValue(u"TransitionTime").AsDouble(), -4.0);
}

TEST_F(SceneOptionsTest, AccessorsUseTheProcessDefaultsUntilAnInstanceIsActivated) {
  ASSERT_EQ(CPageOptions::GetCurrent(), nullptr);
  CPageOptions::SetTransitionTime(-2);
  EXPECT_EQ(CPageOptions::GetTransitionTime(), 0.0);
  // The slide time has no lower bound at zero, so -2 is kept here where the transition time became
  // 0.
  CSlideshowOptions::SetSlideTime(-2);
  EXPECT_EQ(CSlideshowOptions::GetSlideTime(), -2.0);
  CPageOptions::SetShowTransition(false);
  CSlideshowOptions::SetLoopSlideshow(false);
  // New providers start from the process defaults.
  CPageOptions fresh;
  EXPECT_FALSE(fresh.GetValue(u"ShowTransition").AsBool());
  EXPECT_EQ(fresh.GetValue(u"TransitionTime").AsDouble(), 0.0);

  // Held by pointer so that the test can destroy the current instances midway and watch the
  // accessors fall back.
  auto page = std::make_unique<CPageOptions>();
  auto slideshow = std::make_unique<CSlideshowOptions>();
  // Set before activation, so the 4.0 read below can only come from the instance; the process
  // default is 0 by now.
  page->SetValue(u"TransitionTime", CTypedValue(4.0));
  page->Activate();
  slideshow->Activate();
  EXPECT_EQ(CPageOptions::GetCurrent(), page.get());
  EXPECT_EQ(CPageOptions::GetTransitionTime(), 4.0);
  CPageOptions::SetTransitionTime(2.5);
  CSlideshowOptions::SetSlideTime(7);
  CSlideshowOptions::SetLoopSlideshow(true);
  EXPECT_EQ(page->GetValue(u"TransitionTime").AsDouble(), 2.5);
  EXPECT_EQ(slideshow->GetValue(u"SlideTime").AsDouble(), 7.0);
  EXPECT_TRUE(slideshow->GetValue(u"LoopSlideshow").AsBool());

  // The defaults were not touched, and a clone is not the current instance.
  std::unique_ptr<COptionsProvider> clone(page->Clone());
  // The reset gives 0.0, the process default set at the top, and not the 2.5 written while the
  // page was current: that write reached only the instance.
  clone->ResetToDefaults();
  EXPECT_EQ(clone->GetValue(u"TransitionTime").AsDouble(), 0.0);
  EXPECT_EQ(CPageOptions::GetCurrent(), page.get());

  clone.reset();
  // Destroying the current instance clears the current pointer, so the getters below answer from
  // the process defaults again.
  page.reset();
  slideshow.reset();
  EXPECT_EQ(CPageOptions::GetCurrent(), nullptr);
  EXPECT_EQ(CSlideshowOptions::GetCurrent(), nullptr);
  EXPECT_EQ(CPageOptions::GetTransitionTime(), 0.0);
  EXPECT_EQ(CSlideshowOptions::GetSlideTime(), -2.0);
  EXPECT_FALSE(CSlideshowOptions::GetLoopSlideshow());
}

TEST_F(SceneOptionsTest, StoreAsDefaultsReachesTheDefaultsAndThePrototype) {
  CPageOptions::StoreAsDefaults();  // no current instance: nothing
  EXPECT_EQ(CPageOptions::GetTransitionTime(), 1.5);

  std::unique_ptr<COptionsManager> manager(COptionsManager::Create());
  // The cast relies on the manager returning the provider type that belongs to the name.
  auto* page = static_cast<CPageOptions*>(manager->GetProvider(u"PageOptions"));
  auto* slideshow = static_cast<CSlideshowOptions*>(manager->GetProvider(u"SlideshowOptions"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(slideshow, nullptr);
  manager->ActivateProviders();
  CPageOptions::SetTransitionTime(3);
  CSlideshowOptions::SetSlideTime(5);
  CPageOptions::StoreAsDefaults();
  CSlideshowOptions::StoreAsDefaults();
  // The manager goes first so that the getters below read the stored defaults and not the live
  // providers, which hold the same 3 and 5.
  manager.reset();
  EXPECT_EQ(CPageOptions::GetTransitionTime(), 3.0);
  EXPECT_EQ(CSlideshowOptions::GetSlideTime(), 5.0);
  // This manager is never activated; its values show that the prototypes were updated too, and
  // TearDown still finds no current instance.
  std::unique_ptr<COptionsManager> later(COptionsManager::Create());
  EXPECT_EQ(later->GetProvider(u"PageOptions")->GetValue(u"TransitionTime").AsDouble(), 3.0);
  EXPECT_EQ(later->GetProvider(u"SlideshowOptions")->GetValue(u"SlideTime").AsDouble(), 5.0);
}

}  // namespace
