// Feeds damaged effect documents to the screen-effect reader: effect files
// come from outside. Names the documents give resolve under a folder that
// does not exist, so only absolute names can reach a file.
#include <string>
#include <vector>

#include "model/core/screen_effect.h"
#include "testsupport/FuzzDriver.h"

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      "<effect version=\"0.2\">"
      "<parameter name=\"count\" type=\"int\" value=\"3\"><uiname>Count</uiname><min>1</min><max>9</max>"
      "<enum value=\"2\" uiname=\"Two\"/></parameter>"
      "<parameter name=\"scale\" type=\"float\" value=\"0.25\"><min>0</min><hidden>1</hidden></parameter>"
      "<parameter name=\"tint\" type=\"color\" red=\"0.5\" green=\"1\" blue=\"0\" alpha=\"0.5\"/>"
      "<parameter name=\"noise\" type=\"image\" file=\"noise.png\"/>"
      "<source>vec4 ShadeFragment(vec2 f) { return FragColor(f); }"
      "<input type=\"color\" mipmap=\"true\"/><input type=\"depth\"/></source>"
      "<source file=\"second.glsl\"/>"
      "</effect>",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ScreenEffect effect;
  mirova::utils::mirova_ustring error;
  if (effect.LoadText(text, u"/nonexistent-effect-folder/fuzz.sfx", error)) {
    effect.GetFiles();
  } else if (error.empty() || !effect.sources.empty() || !effect.parameters.empty()) {
    __builtin_trap();
  }
  return 0;
}
