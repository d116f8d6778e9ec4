#include "common/analytics/usage_events.h"

#include <chrono>

#include "common/utils/analytics.h"
#include "platform/display.h"

namespace mirova::analytics {
namespace {

using utils::Variant;

// Made during static initialisation (below), before the application starts.
const mirova_ustring* EventTypeNames() {
  static const mirova_ustring names[kAnalyticsEventTypeCount] = {
      u"Closed Application",     u"Download File",         u"Exported File",       u"Sent File To Pagrim",
      u"Imported File",          u"Inserted File",         u"Launched Application", u"Logged In",
      u"Logged Out",             u"Selected Template",     u"Upsell Event",         u"User Interaction",
      u"Opened Model - Native",  u"Closed Model - Native", u"Started AR Session",   u"Ended AR Session",
      u"Paused Application",     u"Resumed Application",   u"Installed Extension",  u"Uninstalled Extension",
      u"Enabled Extension",      u"Disabled Extension",    u"Updated Extension",    u"Saved File",
  };
  return names;
}

[[maybe_unused]] const bool eventTypeNamesMade = EventTypeNames() != nullptr;
[[maybe_unused]] const double runStartTimeTaken = GetRunStartTime();

mirova_ustring Text(const std::string& utf8) { return mirova_ustring(utf8); }

// The top level up to the event's name: the common keys.
AnalyticsPropertyVector StartDocument() {
  AnalyticsPropertyVector document;
  AddCommonAnalyticsProperties(document, GetRunStartTime());
  return document;
}

// Statistics go in only when the document's interface version takes them.
void AppendStatistics(const AnalyticsPropertyVector& document, const ModelStatistics* statistics, bool withScenes,
                      AnalyticsPropertyVector& properties) {
  if (statistics == nullptr || !IsApiVersionAtLeast(document, u"v2")) return;
  const AnalyticsPropertyVector block = withScenes ? MakeModelAndSceneStatisticsProperties(statistics)
                                                   : MakeModelStatisticsProperties(statistics);
  properties.insert(properties.end(), block.begin(), block.end());
}

void Post(AnalyticsEventType type, AnalyticsPropertyVector document, const AnalyticsPropertyVector& properties) {
  const mirova_ustring& name = GetAnalyticsEventTypeName(type);
  document.emplace_back(u"event_type", name);
  document.emplace_back(u"event_properties", Variant(properties));
  utils::LogAnalyticsEvent(name, document);
}

// An event whose properties need nothing of the document.
void LogSimpleEvent(AnalyticsEventType type, const AnalyticsPropertyVector& properties = {}) {
  Post(type, StartDocument(), properties);
}

// File properties, then statistics when a record is given.
void LogFileEvent(AnalyticsEventType type, const std::string& extension, uint32_t size,
                  const ModelStatistics* statistics, bool withScenes) {
  AnalyticsPropertyVector properties = MakeFileProperties(extension, size);
  AnalyticsPropertyVector document = StartDocument();
  AppendStatistics(document, statistics, withScenes, properties);
  Post(type, std::move(document), properties);
}

}  // namespace

const mirova_ustring& GetAnalyticsEventTypeName(AnalyticsEventType type) {
  static const mirova_ustring none;
  if (type < 0 || type >= kAnalyticsEventTypeCount) return none;
  return EventTypeNames()[type];
}

double GetRunStartTime() {
  static const double start = [] {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  }();
  return start;
}

AnalyticsPropertyVector MakeLocationProperties(const std::string& location) {
  return {{u"location", Text(location)}};
}

AnalyticsPropertyVector MakeUserIdProperties(const mirova_ustring& userId) { return {{u"tid", userId}}; }

AnalyticsPropertyVector MakeFileProperties(const std::string& extension, uint32_t size) {
  mirova_ustring type = Text(extension);
  type.TrimLeft(u".");
  type.ToLower();
  return {{u"file_type", type}, {u"file_size", static_cast<int32_t>(size)}};
}

AnalyticsPropertyVector MakeModelStatisticsProperties(const ModelStatistics* s) {
  if (s == nullptr) return {};
  AnalyticsPropertyVector properties = {
      {u"edges", s->edges},
      {u"faces", s->faces},
      {u"component_instances", s->componentInstances},
      {u"guides", s->guides},
      {u"guide_points", s->guidePoints},
      {u"groups", s->groups},
      {u"images", s->images},
      {u"3d_polylines", s->polylines3d},
      {u"section_planes", s->sectionPlanes},
      {u"dimensions", s->dimensions},
      {u"text", s->texts},
      {u"classification_types", s->classificationTypes},
      {u"classified_entities", s->classifiedEntities},
      {u"configurable_component_instances", s->configurableComponentInstances},
  };
  if (s->hasDefinitionCounts) {
    // Not the record's order: the service reads them in this one.
    properties.emplace_back(u"component_definitions", s->componentDefinitions);
    properties.emplace_back(u"configurable_component_definitions", s->configurableComponentDefinitions);
    properties.emplace_back(u"layers", s->layers);
    properties.emplace_back(u"materials", s->materials);
    properties.emplace_back(u"styles", s->styles);
    properties.emplace_back(u"layer_folders", s->layerFolders);
  }
  return properties;
}

AnalyticsPropertyVector MakeModelAndSceneStatisticsProperties(const ModelStatistics* statistics) {
  AnalyticsPropertyVector properties = MakeModelStatisticsProperties(statistics);
  if (statistics != nullptr) properties.emplace_back(u"scenes", statistics->scenes);
  return properties;
}

bool IsApiVersionAtLeast(const AnalyticsPropertyVector& document, const mirova_ustring& version) {
  auto number = [](mirova_ustring text) {
    text.TrimLeft(u"v");
    return text.ToDouble();
  };
  for (const auto& [key, value] : document) {
    if (key != u"api_version") continue;
    const mirova_ustring text = value.GetType() == Variant::kString ? value.GetString() : mirova_ustring();
    return number(version) <= number(text);
  }
  return false;
}

mirova_ustring GetDisplaySizeText() {
  int width = 0;
  int height = 0;
  platform::PrimaryMonitorSize(width, height);
  mirova_ustring text;
  text.Format(u"%ix%i", width, height);
  return text;
}

void LogLaunchedApplication(const mirova_ustring& gpu, const mirova_ustring& vendor, const mirova_ustring& version) {
  AnalyticsPropertyVector properties = BuildCommonAnalyticsProperties();
  properties.emplace_back(u"os_name", u"Windows");
  if (GetAnalyticsAppName() != u"viewer-desktop" && !gpu.empty() && !vendor.empty() && !version.empty()) {
    properties.emplace_back(u"gl_gpu", gpu);
    properties.emplace_back(u"gl_vendor", vendor);
    properties.emplace_back(u"gl_version", version);
  }
  LogSimpleEvent(kLaunchedApplication, properties);
}

void LogClosedApplication() { LogSimpleEvent(kClosedApplication); }
void LogUserInteraction(const std::string& location) {
  LogSimpleEvent(kUserInteraction, MakeLocationProperties(location));
}
void LogLoggedIn() { LogSimpleEvent(kLoggedIn); }
void LogLoggedOut(const mirova_ustring& userId) { LogSimpleEvent(kLoggedOut, MakeUserIdProperties(userId)); }

void LogExportedFile(const std::string& extension, uint32_t size, const ModelStatistics* statistics) {
  LogFileEvent(kExportedFile, extension, size, statistics, true);
}

void LogImportedFile(const std::string& extension, uint32_t size, const ModelStatistics* statistics) {
  LogFileAddedEvent(kImportedFile, extension, size, statistics);
}

void LogInsertedFile(const std::string& extension, uint32_t size) {
  LogFileAddedEvent(kInsertedFile, extension, size, nullptr);
}

void LogFileAddedEvent(AnalyticsEventType type, const std::string& extension, uint32_t size,
                       const ModelStatistics* statistics) {
  LogFileEvent(type, extension, size, statistics, false);
}

void LogSentFileToPagrim(uint32_t size, const ModelStatistics* statistics) {
  LogFileEvent(kSentFileToPagrim, ".qdx", size, statistics, true);
}

void LogOpenedModel(const std::string& extension, uint32_t size, const std::string& sourceType) {
  LogOpenedModel(extension, size, sourceType, nullptr);
}

void LogOpenedModel(const std::string& extension, uint32_t size, const std::string& sourceType,
                    const ModelStatistics* statistics) {
  AnalyticsPropertyVector properties = MakeFileProperties(extension, size);
  properties.emplace_back(u"source_type", Text(sourceType));
  AnalyticsPropertyVector document = StartDocument();
  AppendStatistics(document, statistics, true, properties);
  Post(kOpenedModel, std::move(document), properties);
}

void LogClosedModel() { LogSimpleEvent(kClosedModel); }

void LogStartedArSession(const std::string& extension) {
  AnalyticsPropertyVector properties = MakeFileProperties(extension, 0);
  properties.pop_back();  // the type alone
  LogSimpleEvent(kStartedArSession, properties);
}

void LogEndedArSession() { LogSimpleEvent(kEndedArSession); }
void LogPausedApplication() { LogSimpleEvent(kPausedApplication); }
void LogResumedApplication() { LogSimpleEvent(kResumedApplication); }

void LogInstalledExtension(const ExtensionInfo& info) { LogExtensionEvent(kInstalledExtension, info); }
void LogUninstalledExtension(const ExtensionInfo& info) { LogExtensionEvent(kUninstalledExtension, info); }
void LogEnabledExtension(const ExtensionInfo& info) { LogExtensionEvent(kEnabledExtension, info); }
void LogDisabledExtension(const ExtensionInfo& info) { LogExtensionEvent(kDisabledExtension, info); }
void LogUpdatedExtension(const ExtensionInfo& info) { LogExtensionEvent(kUpdatedExtension, info); }

void LogExtensionEvent(AnalyticsEventType type, const ExtensionInfo& info) {
  AnalyticsPropertyVector document = StartDocument();
  const mirova_ustring& name = GetAnalyticsEventTypeName(type);
  document.emplace_back(u"event_type", name);
  const AnalyticsPropertyVector properties = {
      {u"event_schema_version", u"v1"},
      {u"extension_id", Text(info.id)},
      {u"extension_name", Text(info.name)},
      {u"extension_version", Text(info.version)},
      {u"extension_signed", info.isSigned},
  };
  document.emplace_back(u"event_properties", Variant(properties));
  utils::LogAnalyticsEvent(name, document);
}

void LogSavedModel(const std::string& extension, uint32_t size, const ModelStatistics* statistics) {
  AnalyticsPropertyVector properties = MakeFileProperties(extension, size);
  AnalyticsPropertyVector document = StartDocument();
  AppendStatistics(document, statistics, true, properties);
  if (statistics != nullptr) {
    properties.emplace_back(u"file_version", Text(statistics->fileVersion));
    properties.emplace_back(u"units", Text(statistics->units));
  }
  Post(kSavedFile, std::move(document), properties);
}

void LogSavedDocument(const std::string& extension, uint32_t size, const DocumentSaveInfo& info) {
  AnalyticsPropertyVector properties = MakeFileProperties(extension, size);
  properties.emplace_back(u"file_version", Text(info.fileVersion));
  properties.emplace_back(u"units", Text(info.units));
  properties.emplace_back(u"reference_file_quantity", info.referenceFileCount);
  properties.emplace_back(u"page_quantity", info.pageCount);
  properties.emplace_back(u"page_width", info.pageWidth);
  properties.emplace_back(u"page_height", info.pageHeight);
  LogSimpleEvent(kSavedFile, properties);
}

void LogSavedFile(const std::string& extension, uint32_t size) {
  LogSimpleEvent(kSavedFile, MakeFileProperties(extension, size));
}

}  // namespace mirova::analytics
