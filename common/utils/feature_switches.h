// Named on/off switches that choose between an established and a newer way of
// doing something; fixed for a launch at start-up and only read afterwards.
#pragma once

#include <set>
#include <string>
#include <string_view>

// The switches of this launch. One process-wide instance, built by
// FeatureSwitches::Enable (normally through FeatureSwitches::Initialize at
// start-up); code that runs before that sees every switch off.
class FeatureSwitchRegistry {
 public:
  std::set<std::string> supported;  // every name this build knows
  std::set<std::string> enabled;    // the names that are on for this launch
  bool valid = true;                // every requested name was supported
};

// The process-wide registry, or null before start-up built it.
FeatureSwitchRegistry* GetFeatureSwitchRegistry();

namespace FeatureSwitches {

// True only when a registry exists and `name` (compared byte for byte) is on.
bool IsEnabled(const char* name);

// Builds the supported and requested lists of this build and enables them.
// The command-line value is accepted but not used: the switches of a launch
// are those of the build.
void Initialize(std::u16string_view commandLineValue);

// Applies the requested names to the process-wide registry, creating it when
// there is none. Returns false when a requested name is not supported.
bool Enable(const std::set<std::string>& requested, const std::set<std::string>& supported);

// Adds `supported` to the registry's supported names, then rebuilds its
// enabled set from the names already on plus `requested`. A name starting
// with "#" is ignored, "!name" vetoes name. Returns the valid flag.
bool Apply(FeatureSwitchRegistry& registry, const std::set<std::string>& requested,
           const std::set<std::string>& supported);

// The supported and the enabled names as the text of the start-up report box.
std::string Report(const FeatureSwitchRegistry& registry);

// Deletes the process-wide registry, so that every switch reads off again;
// for shut-down and for tests that need a launch without switches.
void Reset();

}  // namespace FeatureSwitches
