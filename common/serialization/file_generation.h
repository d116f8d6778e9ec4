// The file-format generation in force while a model or a copy is written, and
// the tests every serialiser makes of it to decide which fields it writes.
//
// Generations, oldest first: 3000 to 8000 and 13000 to 21000 in steps of
// 1000 (9000 to 12000 never existed); any code of 21000 or more counts as the
// newest. Outside any write the code in force is 20000, not the newest: the
// model writer and the entity copier set the code for their run and put 20000
// back when they end.
#pragma once

#include <cstdint>

constexpr int32_t kDefaultSaveFileVersion = 20000;
constexpr int32_t kNewestFileGeneration = 21000;

// True for the fifteen listed generation codes, 3000 to 21000.
bool IsFileGeneration(int32_t code);

int32_t GetSaveFileVersion();
void SetSaveFileVersion(int32_t code);

// True for a listed generation code from N * 1000 on, and for every code of
// 21000 or more; false for unlisted codes (9000 to 12000, codes between
// generations).
bool IsVersionAtLeast3(int32_t code);
bool IsVersionAtLeast4(int32_t code);
bool IsVersionAtLeast5(int32_t code);
bool IsVersionAtLeast6(int32_t code);
bool IsVersionAtLeast7(int32_t code);
bool IsVersionAtLeast8(int32_t code);
bool IsVersionAtLeast13(int32_t code);
bool IsVersionAtLeast14(int32_t code);
bool IsVersionAtLeast15(int32_t code);
bool IsVersionAtLeast16(int32_t code);
bool IsVersionAtLeast17(int32_t code);
bool IsVersionAtLeast18(int32_t code);
bool IsVersionAtLeast19(int32_t code);
bool IsVersionAtLeast20(int32_t code);
bool IsVersionAtLeast21(int32_t code);
