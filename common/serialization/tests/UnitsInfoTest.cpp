/*
 * Checks the display settings of UnitsInfo: their defaults, the cap on precision and the notices
 * that the setters post. A stub subclass supplies the precision limit, and an observer registered
 * with the shared notification center records what arrives. A notice goes from a setter through
 * the center to the observer, which reads the object back through the payload pointer, so the
 * payload has to point to a live UnitsInfo.
 */
#include "common/serialization/units_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/notification_center.h"

namespace mirova::utils {
namespace {

// Makes the limit a plain field so that a test can move it between calls.
class FixedLimitUnits : public UnitsInfo {
 public:
  int GetPrecisionLimit() const override { return limit; }
  int limit = 4;
};

// Registers its own address in the constructor, so the destructor has to remove it, or the center
// would keep a pointer to a dead object.
class Listener : public IObserver {
 public:
  Listener() {
    for (const char* name : {UnitsInfo::kFormatChanged, UnitsInfo::kUnitsChanged, UnitsInfo::kPrecisionChanged})
      CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~Listener() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* name, void* data) override {
    heard.push_back(name);
    payloads.push_back(data);
    // The value is stored before the notice goes out.
    format = static_cast<UnitsInfo*>(data)->GetFormat();
  }
  std::vector<std::string> heard;
  std::vector<void*> payloads;
  int format = -100;
};

TEST(UnitsInfoTest, DefaultsAndPrecisionBoundedByTheLimit) {
  FixedLimitUnits units;
  EXPECT_EQ(units.GetFormat(), 0);
  EXPECT_EQ(units.GetUnit(), 6);
  // The unset value -1 is not clamped, even when the limit is 0.
  for (int limit : {0, 4, 100}) {
    units.limit = limit;
    EXPECT_EQ(units.GetPrecision(), -1) << limit;
  }
  units.limit = 4;
  // 8 is above the limit of 4 and reads back as 4; 2 is below it and stays 2.
  units.SetPrecision(8, false);
  EXPECT_EQ(units.GetPrecision(), 4);
  units.SetPrecision(2, false);
  EXPECT_EQ(units.GetPrecision(), 2);
  EXPECT_FALSE(units.GetSuppressUnitDisplay() || units.GetSuppressDashesDisplay() || units.GetForceInchDisplay() ||
               units.GetShowFraction() || units.GetSuppressApproximateDisplay());
}

TEST(UnitsInfoTest, SettersPostWithTheObjectUnlessToldNotTo) {
  Listener listener;
  FixedLimitUnits units;
  units.SetFormat(3, false);
  units.SetUnit(2, false);
  units.SetPrecision(1, false);
  units.SetSuppressUnitDisplay(true);
  units.SetSuppressDashesDisplay(true);
  units.SetForceInchDisplay(true);
  units.SetShowFraction(true);
  units.SetSuppressApproximateDisplay(true);
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_EQ(units.GetFormat(), 3);
  EXPECT_EQ(units.GetUnit(), 2);
  EXPECT_TRUE(units.GetSuppressUnitDisplay() && units.GetSuppressDashesDisplay() && units.GetForceInchDisplay() &&
              units.GetShowFraction() && units.GetSuppressApproximateDisplay());

  units.SetFormat(5);
  EXPECT_EQ(listener.format, 5);
  units.SetFormat(5);  // also when nothing changes
  units.SetUnit(2);
  units.SetPrecision(1);
  units.SetFormat(6, true);
  EXPECT_EQ(listener.heard,
            (std::vector<std::string>{UnitsInfo::kFormatChanged, UnitsInfo::kFormatChanged, UnitsInfo::kUnitsChanged,
                                      UnitsInfo::kPrecisionChanged, UnitsInfo::kFormatChanged}));
  // Index 2 is the units notice, because the two format posts come before it.
  EXPECT_EQ(listener.heard[2], "mirova::utils::UnitsInfo::kUnitsChanged");
  for (void* payload : listener.payloads) EXPECT_EQ(payload, &units);

  FixedLimitUnits copy;
  copy = units;
  EXPECT_EQ(copy.GetFormat(), 6);
  EXPECT_EQ(copy.GetPrecision(), 1);
  EXPECT_TRUE(copy.GetShowFraction());
}

}  // namespace
}  // namespace mirova::utils
