/*
 * Checks how a longitude becomes a whole-hour zone and how zone hours and list positions map to
 * each other, fallbacks included.
 */
#include "model/scenes/time_zone.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TimeZoneTest, EstimateFromLongitude) {
  struct Case {
    double longitude, zone;
  };
  // The edges are uneven: 7.5 stays in zone 0 but -7.5 falls in -1. Beyond 172.5 either way the
  // zone is 12.
  const Case cases[] = {{0, 0},     {7.5, 0},    {7.6, 1},      {-7.5, -1},  {-7.4, 0},   {22.5, 2},
                        {22.6, 2},  {-22.5, -2}, {-22.6, -2},   {-180, 12},  {180, 12},   {-172.6, 12},
                        {172.6, 12}, {-172.4, -11}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(EstimateTimeZone(c.longitude), c.zone) << c.longitude;
}

TEST(TimeZoneTest, ZoneListIndex) {
  struct Case {
    double hours;
    int index;
  };
  // 5.6 and NaN both fall back to 17, the entry for zero hours.
  const Case cases[] = {{14, 46}, {5.75, 26}, {5.6, 17}, {-12, 0}, {15, 47}, {0, 17}, {-3.5, 12}, {std::nan(""), 17}};
  for (const Case& c : cases) EXPECT_EQ(TimeZoneIndexFromHours(c.hours), c.index) << c.hours;
  for (int i = 0; i < kTimeZoneCount; ++i) EXPECT_EQ(TimeZoneIndexFromHours(TimeZoneHoursFromIndex(i)), i);
  EXPECT_EQ(TimeZoneHoursFromIndex(-1), 0.0);
  EXPECT_EQ(TimeZoneHoursFromIndex(48), 0.0);
}
