/*
 * Turns an effect file into the passes and parameters of a ScreenEffect. Load reads the text,
 * LoadText picks the format by extension, and an effect document goes through ScreenEffectParser,
 * which fills the effect in place. A failed parse can therefore leave it half filled until
 * LoadText resets it. Listeners hear of the outcome through the notification center, and Reset
 * posts the same notice itself.
 */
#include "model/core/screen_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/utils/file_utils.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

EffectParameter::~EffectParameter() = default;

EffectParameterImage::EffectParameterImage(std::string parameterName, mirova_ustring imageFile,
                                           mirova::imageutils::ImageRep* loaded)
    : EffectParameter(std::move(parameterName), kImage), file(std::move(imageFile)), image(loaded) {}

// Defined here because the unique_ptr needs the complete ImageRep to delete it, and the header
// only declares that class.
EffectParameterImage::~EffectParameterImage() = default;

ScreenEffect::ScreenEffect() = default;
ScreenEffect::~ScreenEffect() = default;

namespace {

// A fraction 0..1 to a byte, rounded (the packed colour's own conversion
// truncates).
int ScreenEffectColorByte(float fraction) {
  // Written as a negated test so that NaN also gives 0; a plain "fraction <= 0" would let it
  // through to the rounding.
  if (!(fraction > 0.0f)) return 0;
  if (fraction >= 1.0f) return 255;
  // For example 0.5 gives 127.5 and so 128, where truncation would give 127.
  return static_cast<int>(std::lround(fraction * 255.0f));
}

// "C:/x" and "\x" count as absolute, while "C:x" has no separator after the colon and is treated
// as relative.
bool ScreenEffectIsAbsolute(const mirova_ustring& path) {
  if (path.empty()) return false;
  if (path[0] == u'/' || path[0] == u'\\') return true;
  // Drive-rooted names of effect files written elsewhere.
  return path.size() >= 3 && path[1] == u':' && (path[2] == u'/' || path[2] == u'\\');
}

// Walks one effect document. Each step either succeeds or sets the message
// and answers false; the first failure ends the load.
class ScreenEffectParser {
 public:
  ScreenEffectParser(ScreenEffect& effect, mirova::tinyxml_input& input, const mirova_ustring& filePath,
                     mirova_ustring& error)
      : effect_(effect), input_(input), filePath_(filePath), error_(error) {}

  // The order of elements is fixed: parameters first, then sources. The walk stops at the first
  // element that is not a source after them, so a parameter placed behind a source is not read,
  // and an unknown element before the first source makes the load fail.
  bool Parse() {
    if (input_.HasError() || !input_.BeginElement(u"effect")) return Fail(u"Missing effect node.");
    mirova_ustring version;
    // Without a version attribute the 0 and 1 set by Reset stand.
    if (input_.ReadAttribute(u"version", version)) {
      effect_.majorVersion = static_cast<int32_t>(std::atol(version.ToUtf8().c_str()));
      // The major number is what stands before the dot; trimming then leaves the minor one. "0.2"
      // gives 0 and, from "2", 2. "0.10" gives 10 and is refused.
      version.TrimLeft(u"0.");
      effect_.minorVersion = static_cast<int32_t>(std::atol(version.ToUtf8().c_str()));
      if (effect_.majorVersion != 0 || (effect_.minorVersion != 1 && effect_.minorVersion != 2))
        return Fail(u"Invalid version string: " + version);
    }
    if (!input_.EnterFirstChild()) return Fail(u"Missing valid source node.");
    bool more = true;
    while (more && NameIs(u"parameter")) {
      if (!ReadParameter()) return false;
      more = input_.NextElement();
    }
    bool anySource = false;
    while (more && NameIs(u"source")) {
      if (!ReadSource()) return false;
      anySource = true;
      more = input_.NextElement();
    }
    if (!anySource) return Fail(u"Missing valid source node.");
    return true;
  }

 private:
  // Always answers false, so callers can set the message and leave in one statement.
  bool Fail(const mirova_ustring& message) {
    error_ = message;
    return false;
  }

  bool NameIs(const char16_t* name) {
    mirova_ustring current;
    return input_.GetElementName(current, false) && current == mirova_ustring(name);
  }

  // The children of the current element, each entered in turn; `visit`
  // answers false to stop the walk with a failure.
  template <class Visit>
  bool ForEachChild(Visit&& visit) {
    // An element without children is a success, not an error.
    if (!input_.EnterFirstChild()) return true;
    bool ok = true;
    do {
      mirova_ustring name;
      input_.GetElementName(name, false);
      ok = visit(name);
    } while (ok && input_.NextElement());
    // Leaves the child level after a failed visit too, so that it always pairs with the
    // EnterFirstChild above.
    input_.EndElement(u"");
    return ok;
  }

  // The attributes create the parameter, then the children refine it. The parameter already
  // belongs to the effect while its children are read; the pointer stays good because the effect
  // stores each parameter as its own heap object.
  bool ReadParameter() {
    mirova_ustring name;
    if (!input_.ReadAttribute(u"name", name)) return Fail(u"Parameter missing name.");
    const std::string uniform = name.ToUtf8();
    mirova_ustring type;
    if (!input_.ReadAttribute(u"type", type)) return Fail(u"Parameter " + name + u" missing type.");
    EffectParameter* parameter = nullptr;
    if (type == "int") {
      int value = 0;
      if (!input_.ReadAttribute(u"value", value)) return Fail(u"Parameter " + name + u" does not have valid int value.");
      parameter = effect_.AddIntParameter(uniform, value);
    } else if (type == "float") {
      float value = 0.0f;
      if (!input_.ReadAttribute(u"value", value))
        return Fail(u"Parameter " + name + u" does not have valid float value.");
      parameter = effect_.AddFloatParameter(uniform, value);
    } else if (type == "color") {
      float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
      if (!input_.ReadAttribute(u"red", red)) return Fail(u"Parameter " + name + u" has invalid red value.");
      if (!input_.ReadAttribute(u"green", green)) return Fail(u"Parameter " + name + u" has invalid green value.");
      if (!input_.ReadAttribute(u"blue", blue)) return Fail(u"Parameter " + name + u" has invalid blue value.");
      // Alpha is optional, unlike the other three: its result is not tested, and the preset 1.0
      // becomes byte 255.
      input_.ReadAttribute(u"alpha", alpha);
      parameter = effect_.AddColorParameter(
          uniform, CColor(ScreenEffectColorByte(red), ScreenEffectColorByte(green), ScreenEffectColorByte(blue),
                          ScreenEffectColorByte(alpha)));
    } else if (type == "image") {
      mirova_ustring file;
      if (!input_.ReadAttribute(u"file", file) || file.empty())
        return Fail(u"Parameter " + name + u" has invalid file.");
      const mirova_ustring resolved = ResolveEffectPath(filePath_, file);
      // The decoder opens what it is given: only regular files reach it.
      auto image = std::make_unique<mirova::imageutils::ImageRep>();
      if (!mirova::utils::IsRegularFile(resolved) || !image->LoadFromFile(resolved))
        return Fail(u"Unable to load image " + resolved + u".");
      // Until this point the local pointer frees the image on an early return; release hands it to
      // the parameter.
      parameter = effect_.AddImageParameter(uniform, resolved, image.release());
    } else {
      return Fail(u"Parameter " + name + u" does not have valid type.");
    }
    // The names common to all types are tested first, and unreadable text there fails the load.
    // Children with unknown names are skipped, whereas ReadSource refuses them.
    return ForEachChild([&](const mirova_ustring& child) {
      if (child == "uiname") {
        if (!input_.ReadText(parameter->uiname)) return Fail(u"Parameter " + name + u" does not have a valid uiname.");
      } else if (child == "description") {
        if (!input_.ReadText(parameter->description))
          return Fail(u"Parameter " + name + u" does not have a valid description.");
      } else if (child == "hidden") {
        if (!input_.ReadText(parameter->hidden))
          return Fail(u"Parameter " + name + u" does not have a valid hidden flag.");
      } else if (parameter->type == EffectParameter::kInt) {
        auto* integer = static_cast<EffectParameterInt*>(parameter);
        // The results of reading the limits are not tested, so a bad limit does not end the load.
        // Nothing here compares the limits with the value.
        if (child == "min") {
          input_.ReadText(integer->min);
        } else if (child == "max") {
          input_.ReadText(integer->max);
        } else if (child == "enum") {
          // The entry is listed even when one of its attributes is missing.
          EffectParameterInt::EnumValue entry;
          input_.ReadAttribute(u"value", entry.value);
          input_.ReadAttribute(u"uiname", entry.uiname);
          integer->enumValues.push_back(std::move(entry));
        }
      } else if (parameter->type == EffectParameter::kFloat) {
        auto* real = static_cast<EffectParameterFloat*>(parameter);
        if (child == "min") input_.ReadText(real->min);
        if (child == "max") input_.ReadText(real->max);
      }
      return true;
    });
  }

  // A file attribute takes precedence: once present, inline text is not looked at, even if the
  // file cannot be read. The pass is built locally and joins the effect only after all its
  // children were accepted.
  bool ReadSource() {
    ScreenEffectSource source;
    mirova_ustring file;
    if (input_.ReadAttribute(u"file", file)) {
      const mirova_ustring resolved = ResolveEffectPath(filePath_, file);
      // An empty name would resolve to the effect file's own directory, so it is refused before
      // any read.
      if (file.empty() || !mirova::utils::ReadRegularFile(resolved, ScreenEffect::kMaxFileBytes, source.text))
        return Fail(u"Cannot locate shader source file " + file);
      source.filePath = resolved;
    } else {
      mirova_ustring text;
      // An element without text has nothing to compile.
      if (!input_.ReadText(text) || text.empty()) return Fail(u"Source node does not have valid data.");
      source.text = text.ToUtf8();
    }
    bool firstInput = true;
    const bool ok = ForEachChild([&](const mirova_ustring& child) {
      if (child != "input") return Fail(u"Invalid source child element " + child);
      // A source without input children reads the colour buffer by default. The first input child
      // cancels that default, so only listed buffers count: a single input of type "depth" leaves
      // inputColor 0 and inputDepth 1.
      if (firstInput) source.inputColor = 0;
      firstInput = false;
      // Both pointers are set together from the type and stay null without one. An input lacking a
      // type thus switches no buffer on, and its mipmap value is checked but has no effect.
      uint8_t* input = nullptr;
      uint8_t* mipmap = nullptr;
      mirova_ustring type;
      if (input_.ReadAttribute(u"type", type)) {
        if (type == "color") {
          input = &source.inputColor;
          mipmap = &source.mipmapColor;
        } else if (type == "original_color") {
          input = &source.inputOriginalColor;
          mipmap = &source.mipmapOriginalColor;
        } else if (type == "depth") {
          input = &source.inputDepth;
          mipmap = &source.mipmapDepth;
        } else {
          return Fail(u"Invalid shader input type " + type);
        }
        *input = 1;
      }
      mirova_ustring mipmapText;
      if (input_.ReadAttribute(u"mipmap", mipmapText)) {
        if (mipmapText == "true") {
          if (mipmap != nullptr) *mipmap = 1;
        } else if (mipmapText != "false") {
          return Fail(u"Invalid mipmap type value " + mipmapText);
        }
      }
      return true;
    });
    if (!ok) return false;
    effect_.sources.push_back(std::move(source));
    return true;
  }

  // These are references, so the parser must not outlive its arguments; ParseDocument uses it as a
  // temporary within one statement.
  ScreenEffect& effect_;
  mirova::tinyxml_input& input_;
  const mirova_ustring& filePath_;
  mirova_ustring& error_;
};

}  // namespace

// "fx/a.sfx" with "b.frag" gives "fx/b.frag": everything up to and including the last separator is
// kept. When the effect path has no separator, the name is returned unchanged.
mirova_ustring ResolveEffectPath(const mirova_ustring& effectFilePath, const mirova_ustring& path) {
  if (ScreenEffectIsAbsolute(path)) return path;
  const size_t slash = effectFilePath.find_last_of(u"/\\");
  if (slash == mirova_ustring::npos) return path;
  return mirova_ustring(effectFilePath.substr(0, slash + 1)) + path;
}

bool ScreenEffect::Load(const mirova_ustring& filePath, mirova_ustring& error) {
  std::string text;
  if (!mirova::utils::ReadRegularFile(filePath, kMaxFileBytes, text)) {
    error.clear();
    Reset();
    error = u"File not found.";
    Reset();
    CNotificationCenter::GetInstance().Post(kScreenEffectLoadedNotice, this);
    return false;
  }
  return LoadText(text, filePath, error);
}

// filePath must not be this effect's own path member, because Reset clears that before the
// extension is looked up.
bool ScreenEffect::LoadText(const std::string& text, const mirova_ustring& filePath, mirova_ustring& error) {
  error.clear();
  Reset();
  bool ok = true;
  const size_t dot = filePath.find_last_of(u'.');
  // Takes what follows the last dot of the whole path, so "dir.sfx/pass" yields "sfx/pass" and
  // counts as a plain shader.
  const bool document = dot != mirova_ustring::npos && mirova_ustring(filePath.substr(dot + 1)) == "sfx";
  if (document) {
    ok = ParseDocument(text, filePath, error);
  } else {
    // The pass keeps its defaults, reading only the colour buffer, and the version stays at the 0
    // and 1 from Reset.
    ScreenEffectSource source;
    source.text = text;
    sources.push_back(std::move(source));
  }
  if (ok) {
    // Set before the final notice, so listeners find the new path together with the new
    // description.
    path = filePath;
  } else {
    Reset();
  }
  CNotificationCenter::GetInstance().Post(kScreenEffectLoadedNotice, this);
  return ok;
}

bool ScreenEffect::ParseDocument(const std::string& text, const mirova_ustring& filePath, mirova_ustring& error) {
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  return ScreenEffectParser(*this, *input, filePath, error).Parse();
}

// Minor version 1 is the resting state, not 0, as it means whole shaders. Because of the notice at
// the end, even a successful load posts twice, and a listener first meets the effect with no
// sources.
void ScreenEffect::Reset() {
  parameters.clear();
  sources.clear();
  majorVersion = 0;
  minorVersion = 1;
  path.clear();
  CNotificationCenter::GetInstance().Post(kScreenEffectLoadedNotice, this);
}

// Inline passes have no file and are left out. So is the effect file itself, which is found in
// path. A file used by two passes appears twice.
std::vector<mirova_ustring> ScreenEffect::GetFiles() const {
  std::vector<mirova_ustring> files;
  for (const ScreenEffectSource& source : sources)
    if (!source.filePath.empty()) files.push_back(source.filePath);
  for (const std::unique_ptr<EffectParameter>& parameter : parameters)
    if (parameter->type == EffectParameter::kImage)
      files.push_back(static_cast<const EffectParameterImage&>(*parameter).file);
  return files;
}

// The effect owns the new parameter; the returned pointer is for filling it in and ends with the
// next Reset. Names are not checked for duplicates, and no notice is posted.
EffectParameterInt* ScreenEffect::AddIntParameter(const std::string& name, int32_t value) {
  auto* parameter = new EffectParameterInt(name, value);
  parameters.emplace_back(parameter);
  return parameter;
}

EffectParameterFloat* ScreenEffect::AddFloatParameter(const std::string& name, float value) {
  auto* parameter = new EffectParameterFloat(name, value);
  parameters.emplace_back(parameter);
  return parameter;
}

EffectParameterColor* ScreenEffect::AddColorParameter(const std::string& name, CColor value) {
  auto* parameter = new EffectParameterColor(name, value);
  parameters.emplace_back(parameter);
  return parameter;
}

// The image must not be freed by the caller afterwards: it goes away with the parameter, at the
// latest when Reset clears the list or the effect is destroyed.
EffectParameterImage* ScreenEffect::AddImageParameter(const std::string& name, const mirova_ustring& file,
                                                      mirova::imageutils::ImageRep* image) {
  auto* parameter = new EffectParameterImage(name, file, image);
  parameters.emplace_back(parameter);
  return parameter;
}
