/*
 * Holds the generation code that files are saved as and answers whether a code reaches a given
 * generation. The setting is one global without a lock, shared by the whole process.
 * SetSaveFileVersion stores a code unchecked, and one that is not recognised simply fails the
 * IsVersionAtLeast tests.
 */
#include "common/serialization/file_generation.h"

namespace {

int32_t g_saveFileVersion = kDefaultSaveFileVersion;

bool IsAtLeast(int32_t code, int32_t generation) {
  // Codes beyond the newest generation pass each test, while those below it must be real
  // generations: 6000 reaches 5000, but 6500 does not.
  return code >= kNewestFileGeneration || (IsFileGeneration(code) && code >= generation);
}

}  // namespace

bool IsFileGeneration(int32_t code) {
  // Only whole thousands count, and 9000 to 12000 are a gap, so 9000 is no generation.
  return code % 1000 == 0 && ((code >= 3000 && code <= 8000) || (code >= 13000 && code <= kNewestFileGeneration));
}

int32_t GetSaveFileVersion() { return g_saveFileVersion; }

void SetSaveFileVersion(int32_t code) { g_saveFileVersion = code; }

bool IsVersionAtLeast3(int32_t code) { return IsAtLeast(code, 3000); }
bool IsVersionAtLeast4(int32_t code) { return IsAtLeast(code, 4000); }
bool IsVersionAtLeast5(int32_t code) { return IsAtLeast(code, 5000); }
bool IsVersionAtLeast6(int32_t code) { return IsAtLeast(code, 6000); }
bool IsVersionAtLeast7(int32_t code) { return IsAtLeast(code, 7000); }
bool IsVersionAtLeast8(int32_t code) { return IsAtLeast(code, 8000); }
bool IsVersionAtLeast13(int32_t code) { return IsAtLeast(code, 13000); }
bool IsVersionAtLeast14(int32_t code) { return IsAtLeast(code, 14000); }
bool IsVersionAtLeast15(int32_t code) { return IsAtLeast(code, 15000); }
bool IsVersionAtLeast16(int32_t code) { return IsAtLeast(code, 16000); }
bool IsVersionAtLeast17(int32_t code) { return IsAtLeast(code, 17000); }
bool IsVersionAtLeast18(int32_t code) { return IsAtLeast(code, 18000); }
bool IsVersionAtLeast19(int32_t code) { return IsAtLeast(code, 19000); }
bool IsVersionAtLeast20(int32_t code) { return IsAtLeast(code, 20000); }
bool IsVersionAtLeast21(int32_t code) { return IsAtLeast(code, kNewestFileGeneration); }
