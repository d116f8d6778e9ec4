// The start-up test of the graphics card: an OpenGL context of its own, the
// driver's strings, version, extensions and limits, the renderers' programs
// and a test framebuffer, every outcome handed to a result callback; and the
// text report of what it learnt.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gl_information/system_result.h"

namespace mirova::systemcheck {

class GlInformation {
 public:
  // One implementation limit (or binding) the check reads: the enumerant's
  // name and value.
  struct Limit {
    const char* name;
    uint32_t enumerant;
  };
  static constexpr size_t kLimitCount = 27;
  // In the order they are read and reported.
  static const std::array<Limit, kLimitCount>& LimitTable();

  // The check of this platform, owning both callables.
  static std::unique_ptr<GlInformation> Create(ProgressCallback progressCallback, ResultCallback resultCallback);

  GlInformation(ProgressCallback progressCallback, ResultCallback resultCallback);
  virtual ~GlInformation();
  GlInformation(const GlInformation&) = delete;
  GlInformation& operator=(const GlInformation&) = delete;

  // Runs every test once; true when all passed. Leaves the test context current.
  virtual bool RunTests();
  // The driver strings, extensions, limits and buffer depths as text, with
  // the values in column 46. Makes no OpenGL call.
  virtual std::string Report() const;
  // Makes the window, pixel format and current context and loads the
  // OpenGL entry points; reports its own results.
  virtual bool InitializeGL() = 0;

  // Parses the version text into major and minor, applies the debug
  // overrides and tests for 3.1; one result through the callback.
  bool CheckGLVersion(ResultCallback callback, const std::string& version, int32_t& major, int32_t& minor);
  // Compiles and binds the renderers' six programs, one result each.
  bool TestShaders();

  bool IsHardwareAccelerated() const { return hardwareAccelerated; }
  const std::string& GetRenderer() const { return glRenderer; }

  // glGetIntegerv into a temporary that starts at 0, so a query the driver
  // refuses yields 0.
  static void QueryInteger(uint32_t enumerant, int32_t& value);
  // The text with every placeholder replaced by the quoted renderer name;
  // the fallback while the renderer is unknown.
  mirova_ustring FillRendererName(const mirova_ustring& text, const mirova_ustring& placeholder,
                                  const mirova_ustring& fallback) const;
  // The renderer name in double quotes and a blank, or empty while it is unknown.
  mirova_ustring QuotedRendererPrefix() const;
  mirova_ustring InsertQuotedRendererPrefix(const mirova_ustring& text, const mirova_ustring& placeholder) const;

 protected:
  // A copy of the result callback handed to CallHelper.
  void Deliver(const SystemResult& result) const;

  ProgressCallback progressCallback;
  ResultCallback resultCallback;

 public:
  // -1 where a value was not learnt.
  int32_t colorBits = -1;
  int32_t depthBits = -1;
  int32_t stencilBits = -1;
  // After the debug overrides.
  int32_t glMajorVersion = 0;
  int32_t glMinorVersion = 0;
  bool hardwareAccelerated = false;
  // Cleared when a better graphics card than the one in use exists.
  bool optimalGpu = true;
  std::string glVendor;
  std::string glRenderer;
  std::string glVersion;
  // In the driver's order.
  std::vector<std::string> extensions;
  // One per row of LimitTable.
  std::array<int32_t, kLimitCount> limits;
  // The details of every failure but the version's.
  mirova_ustring failureDetails;
};

}  // namespace mirova::systemcheck
