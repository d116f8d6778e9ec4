#include "common/utils/feature_switches.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<FeatureSwitchRegistry>& Registry() {
  static std::unique_ptr<FeatureSwitchRegistry> registry;
  return registry;
}

}  // namespace

FeatureSwitchRegistry* GetFeatureSwitchRegistry() { return Registry().get(); }

namespace FeatureSwitches {

bool IsEnabled(const char* name) {
  const FeatureSwitchRegistry* registry = GetFeatureSwitchRegistry();
  if (registry == nullptr || name == nullptr) {
    return false;
  }
  // Some readers ask for each value they read: the few names a launch turns
  // on are compared in place, not looked up through a string made and freed.
  const std::string_view wanted(name);
  return std::any_of(registry->enabled.begin(), registry->enabled.end(),
                     [&](const std::string& on) { return on == wanted; });
}

void Initialize(std::u16string_view /*commandLineValue*/) {
  // The viewer's own switches, then the model kernel's, then the newer
  // renderer's.
  const std::set<std::string> supported = {
      "UseAlternateImageFolder", "FeatureSearchVellomar", "EntitiesBuilder",
      "VFFRoundTripTest", "CCopierUsesVFF", "CCopierUsesNoop", "UseAccurateNearFarPlanes",
      "DisableCheckValidity", "SmartFaceDirections", "AllowLassoSelect",
      "UseSlugRenderer", "SlugUseOpenGL", "SlugForcePrimaryCommandLists", "SlugForceUniformSets",
  };
  const std::set<std::string> requested = {"CCopierUsesVFF", "SmartFaceDirections"};
  Enable(requested, supported);
}

bool Enable(const std::set<std::string>& requested, const std::set<std::string>& supported) {
  std::unique_ptr<FeatureSwitchRegistry>& registry = Registry();
  if (registry) {
    return Apply(*registry, requested, supported);
  }
  auto fresh = std::make_unique<FeatureSwitchRegistry>();
  Apply(*fresh, requested, supported);
  registry = std::move(fresh);
  return registry->valid;
}

bool Apply(FeatureSwitchRegistry& registry, const std::set<std::string>& requested,
           const std::set<std::string>& supported) {
  registry.supported.insert(supported.begin(), supported.end());
  std::set<std::string> working = registry.enabled;
  working.insert(requested.begin(), requested.end());
  registry.valid = true;
  registry.enabled.clear();
  // "!" sorts before "#", digits and letters, so every veto is met before
  // the names it vetoes.
  std::set<std::string> vetoes;
  for (const std::string& name : working) {
    if (!name.empty() && name[0] == '#') {
      continue;
    }
    if (!name.empty() && name[0] == '!') {
      vetoes.insert(name);
      continue;
    }
    if (vetoes.count("!" + name) != 0) {
      continue;
    }
    if (registry.supported.count(name) != 0) {
      registry.enabled.insert(name);
    } else {
      registry.valid = false;
    }
  }
  return registry.valid;
}

std::string Report(const FeatureSwitchRegistry& registry) {
  std::string text = "\nAll Supported Feature Switches:\n==========\n";
  for (const std::string& name : registry.supported) {
    text += name + "\n";
  }
  text += "\nFeatures Enabled for this Launch:\n==========\n";
  for (const std::string& name : registry.enabled) {
    text += name + "\n";
  }
  text += "\n";
  return text;
}

void Reset() { Registry().reset(); }

}  // namespace FeatureSwitches
