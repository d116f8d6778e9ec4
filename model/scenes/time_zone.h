// Time zones of the shadow settings: the estimate from a longitude and the
// list of zones the settings dialog offers.
#pragma once

// Whole hours east of UTC for a longitude in degrees: 15-degree bands
// centred on the meridians of whole hours, with the band at 180 degrees
// counted as +12 on both sides.
double EstimateTimeZone(double longitude);

// The dialog's zones, in hours east of UTC, from -12 to +15.
inline constexpr int kTimeZoneCount = 48;
inline constexpr double kTimeZoneHours[kTimeZoneCount] = {
    -12, -11, -10, -9.5, -9, -8.5, -8, -7, -6, -5, -4.5, -4, -3.5, -3, -2.5, -2,
    -1,  0,   1,   2,    3,  3.5,  4,  4.5, 5, 5.5, 5.75, 6, 6.5, 6.75, 7, 7.5,
    8,   8.75, 9,  9.5,  9.75, 10, 10.5, 11, 11.5, 12, 12.5, 12.75, 13, 13.75, 14, 15};
// The index of UTC itself, answered for zones that are not in the list.
inline constexpr int kUtcTimeZoneIndex = 17;

// The list index of a zone exactly equal to a listed value, else the index
// of UTC.
int TimeZoneIndexFromHours(double hours);
// The listed zone of an index; 0 hours for an index outside the list.
double TimeZoneHoursFromIndex(int index);
