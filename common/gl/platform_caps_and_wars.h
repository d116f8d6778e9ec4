// What the drawing code must know about one context's driver: its limits
// and the vendor workarounds it needs, corrected by user overrides.
#pragma once

#include "common/gl/gl_driver_info.h"

namespace mirova::gl {

class PlatformCapabilitiesAndWorkarounds {
 public:
  // Reads the line width range of the current context and applies the
  // vendor rules and the overrides; once. False for a driver description
  // that was never gathered.
  bool Initialize(const GLDriverInfo& driverInfo);

  bool IsInitialized() const { return initialized_; }
  bool SupportsDisplayLists() const { return supportsDisplayLists_; }
  float GetMaxSolidLineWidth() const { return maxSolidLineWidth_; }
  float GetMaxStippledLineWidth() const { return maxStippledLineWidth_; }
  bool UsesFboTextureBackingStore() const { return fboTextureBackingStore_; }
  // -1: no limit.
  int GetMaxSampleCountWithFastFeedback() const { return maxSampleCountWithFastFeedback_; }
  bool IsIntel() const { return isIntel_; }
  // A renderer that runs on the processor (llvmpipe, softpipe, Mesa's
  // software rasteriser) draws from the same memory the program's own
  // arrays are in: a GL buffer filled from them is a second copy of them.
  bool IsSoftwareRenderer() const { return isSoftwareRenderer_; }

  // Process-wide overrides, read by every later Initialize. A width applies
  // when above 0; the storage and sample count when 0 or above; the display
  // list value only switches display lists off (0).
  static void SetMaxSolidLineWidthOverride(float width);
  static void SetMaxStippledLineWidthOverride(float width);
  static void SetFboTextureBackingStoreOverride(int value);
  static void SetMaxSampleCountWithFastFeedbackOverride(int count);
  static void SetDisplayListSupportOverride(int value);
  // Puts all five back to "no override".
  static void ResetOverrides();

  // fboTextureBackingStore of the capabilities initialised last.
  static bool GetProcessFboTextureBackingStore();

 private:
  bool initialized_ = false;
  bool supportsDisplayLists_ = false;
  float maxSolidLineWidth_ = 0.0f;
  float maxStippledLineWidth_ = 0.0f;
  bool fboTextureBackingStore_ = false;
  int maxSampleCountWithFastFeedback_ = -1;
  bool isIntel_ = false;
  bool isSoftwareRenderer_ = false;
};

}  // namespace mirova::gl
