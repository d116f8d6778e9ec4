// The model's screen effect: full-screen shader passes run over the finished
// frame, and the named parameters their shaders read. Loaded from an effect
// file; the classic renderer turns it into programs. No GL here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageRep;
}

struct ScreenEffect;

// One pass: its shader text and the buffers it reads.
struct ScreenEffectSource {
  std::string text;  // UTF-8
  uint8_t inputColor = 1;
  uint8_t inputOriginalColor = 0;
  uint8_t inputDepth = 0;
  uint8_t mipmapColor = 0;
  uint8_t mipmapOriginalColor = 0;
  uint8_t mipmapDepth = 0;
  // The file the text came from; empty for inline text or a whole-file shader.
  mirova::utils::mirova_ustring filePath;
};

class EffectParameter {
 public:
  enum Type : int32_t { kInt = 1, kFloat = 2, kColor = 3, kImage = 4 };

  EffectParameter(std::string parameterName, int32_t parameterType)
      : name(std::move(parameterName)), type(parameterType) {}
  virtual ~EffectParameter();
  EffectParameter(const EffectParameter&) = delete;
  EffectParameter& operator=(const EffectParameter&) = delete;

  std::string name;  // the uniform's name, UTF-8
  int32_t type;
  mirova::utils::mirova_ustring uiname;
  mirova::utils::mirova_ustring description;
  bool hidden = false;
};

class EffectParameterInt : public EffectParameter {
 public:
  struct EnumValue {
    int32_t value = 0;
    mirova::utils::mirova_ustring uiname;
  };
  EffectParameterInt(std::string parameterName, int32_t initial)
      : EffectParameter(std::move(parameterName), kInt), value(initial) {}
  int32_t value;
  int32_t min = INT32_MIN;
  int32_t max = INT32_MAX;
  std::vector<EnumValue> enumValues;
};

class EffectParameterFloat : public EffectParameter {
 public:
  EffectParameterFloat(std::string parameterName, float initial)
      : EffectParameter(std::move(parameterName), kFloat), value(initial) {}
  float value;
  float min = -3.402823466e+38f;
  float max = 3.402823466e+38f;
};

class EffectParameterColor : public EffectParameter {
 public:
  EffectParameterColor(std::string parameterName, mirova::utils::CColor initial)
      : EffectParameter(std::move(parameterName), kColor), value(initial) {}
  mirova::utils::CColor value;
};

class EffectParameterImage : public EffectParameter {
 public:
  // Takes the image.
  EffectParameterImage(std::string parameterName, mirova::utils::mirova_ustring imageFile,
                       mirova::imageutils::ImageRep* loaded);
  ~EffectParameterImage() override;
  mirova::utils::mirova_ustring file;  // resolved path
  std::unique_ptr<mirova::imageutils::ImageRep> image;
};

// The payload of "Screen Effect Edited": the effect and the parameter whose
// value was just changed.
struct ScreenEffectEdit {
  ScreenEffect* effect = nullptr;
  EffectParameter* parameter = nullptr;
};

// Posted with the effect as payload whenever its description is replaced or
// reset.
inline constexpr const char* kScreenEffectLoadedNotice = "Screen Effect Loaded";
inline constexpr const char* kScreenEffectEditedNotice = "Screen Effect Edited";

struct ScreenEffect {
  ScreenEffect();
  ~ScreenEffect();
  ScreenEffect(const ScreenEffect&) = delete;
  ScreenEffect& operator=(const ScreenEffect&) = delete;

  // Effect files and the shader files they name are read only when they are
  // regular files of at most this size, so a device or pipe named by a file
  // neither blocks nor fills memory.
  static constexpr uint64_t kMaxFileBytes = uint64_t{1} << 20;

  // Replaces the description from a file: ".sfx" files are effect documents,
  // any other file is one complete fragment shader. On failure the effect is
  // reset and `error` holds the first problem met.
  bool Load(const mirova::utils::mirova_ustring& filePath, mirova::utils::mirova_ustring& error);
  // The same over a text already read; `filePath` resolves relative names
  // and chooses the format by its extension.
  bool LoadText(const std::string& text, const mirova::utils::mirova_ustring& filePath,
                mirova::utils::mirova_ustring& error);
  void Reset();
  // The source files, then the image files: what a caller may watch.
  std::vector<mirova::utils::mirova_ustring> GetFiles() const;

  EffectParameterInt* AddIntParameter(const std::string& name, int32_t value);
  EffectParameterFloat* AddFloatParameter(const std::string& name, float value);
  EffectParameterColor* AddColorParameter(const std::string& name, mirova::utils::CColor value);
  // Takes the image.
  EffectParameterImage* AddImageParameter(const std::string& name, const mirova::utils::mirova_ustring& file,
                                          mirova::imageutils::ImageRep* image);

  std::vector<ScreenEffectSource> sources;
  std::vector<std::unique_ptr<EffectParameter>> parameters;
  // Any major version but 0 makes every pass fail to build.
  int32_t majorVersion = 0;
  // 1: each source is a whole fragment shader; 2: it is assembled.
  int32_t minorVersion = 1;
  mirova::utils::mirova_ustring path;

 private:
  bool ParseDocument(const std::string& text, const mirova::utils::mirova_ustring& filePath,
                     mirova::utils::mirova_ustring& error);
};

// `path` itself when absolute, else `path` beside the effect file.
mirova::utils::mirova_ustring ResolveEffectPath(const mirova::utils::mirova_ustring& effectFilePath,
                                                const mirova::utils::mirova_ustring& path);
