// The process-wide pseudo-random numbers (0 to 32767) and their scalings.
#pragma once

namespace mirova::utils {

// The generator's raw range: values run from 0 to kRandomMax inclusive.
inline constexpr int kRandomMax = 32767;

// The generator's next raw value, 0 to kRandomMax.
int RandomNext();
bool RandomBool();
// a + r / 32767 * (b - a), truncated: b is reached only for r = 32767.
int RandomInt(int a, int b);
double RandomDouble(double a, double b);
// Seeds with the current time in seconds, reduced to 32 bits.
void SeedRandom();
void SeedRandom(unsigned int seed);

}  // namespace mirova::utils
