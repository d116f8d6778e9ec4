// The usage events: one document per event (the common keys, the event's
// name and its own properties) handed to the analytics sink.
#pragma once

#include <cstdint>
#include <string>

#include "common/analytics/common_analytics_properties.h"

namespace mirova::analytics {

// Indexes into the table of event names.
enum AnalyticsEventType : int32_t {
  kClosedApplication = 0,
  kDownloadFile = 1,
  kExportedFile = 2,
  kSentFileToPagrim = 3,
  kImportedFile = 4,
  kInsertedFile = 5,
  kLaunchedApplication = 6,
  kLoggedIn = 7,
  kLoggedOut = 8,
  kSelectedTemplate = 9,
  kUpsellEvent = 10,
  kUserInteraction = 11,
  kOpenedModel = 12,
  kClosedModel = 13,
  kStartedArSession = 14,
  kEndedArSession = 15,
  kPausedApplication = 16,
  kResumedApplication = 17,
  kInstalledExtension = 18,
  kUninstalledExtension = 19,
  kEnabledExtension = 20,
  kDisabledExtension = 21,
  kUpdatedExtension = 22,
  kSavedFile = 23,
  kAnalyticsEventTypeCount = 24,
};

// The event's name; empty for a value outside the table.
const mirova_ustring& GetAnalyticsEventTypeName(AnalyticsEventType type);

// Whole milliseconds since 1970 when the program's statics were set up: the
// "session_id" of every event of this run.
double GetRunStartTime();

// The counts a file or model event may carry; filling it is the raiser's job.
struct ModelStatistics {
  bool hasDefinitionCounts = false;
  int32_t edges = 0;
  int32_t faces = 0;
  int32_t componentInstances = 0;
  int32_t guides = 0;
  int32_t guidePoints = 0;
  int32_t groups = 0;
  int32_t images = 0;
  int32_t polylines3d = 0;
  int32_t sectionPlanes = 0;
  int32_t dimensions = 0;
  int32_t texts = 0;
  int32_t classificationTypes = 0;
  int32_t classifiedEntities = 0;
  int32_t configurableComponentInstances = 0;
  int32_t componentDefinitions = 0;
  int32_t layers = 0;
  int32_t materials = 0;
  int32_t styles = 0;
  int32_t configurableComponentDefinitions = 0;
  int32_t layerFolders = 0;
  int32_t scenes = 0;
  std::string units;        // UTF-8
  std::string fileVersion;  // UTF-8
};

struct ExtensionInfo {
  std::string id;  // UTF-8, as the other texts
  std::string name;
  std::string version;
  int32_t isSigned = 0;
};

// A paged document with pages and referenced files.
struct DocumentSaveInfo {
  std::string fileVersion;  // UTF-8
  std::string units;        // UTF-8
  int32_t pageCount = 0;
  int32_t referenceFileCount = 0;
  double pageWidth = 0;
  double pageHeight = 0;
};

AnalyticsPropertyVector MakeLocationProperties(const std::string& location);
AnalyticsPropertyVector MakeUserIdProperties(const mirova_ustring& userId);
// "file_type" is the extension without its leading dots, in lower case.
AnalyticsPropertyVector MakeFileProperties(const std::string& extension, uint32_t size);
// Empty for a null record; the definition counts only when the record has them.
AnalyticsPropertyVector MakeModelStatisticsProperties(const ModelStatistics* statistics);
// The same, then "scenes".
AnalyticsPropertyVector MakeModelAndSceneStatisticsProperties(const ModelStatistics* statistics);

// Whether the document's first "api_version" text is at least `version`
// (both read as numbers after their leading "v"s). False without one.
bool IsApiVersionAtLeast(const AnalyticsPropertyVector& document, const mirova_ustring& version);

// "<width>x<height>" of the primary screen in pixels.
mirova_ustring GetDisplaySizeText();

// The builders. None waits for the send or learns its outcome; statistics
// records may be null except for LogSavedModel's.
void LogLaunchedApplication(const mirova_ustring& gpu = {}, const mirova_ustring& vendor = {},
                            const mirova_ustring& version = {});
void LogClosedApplication();
void LogUserInteraction(const std::string& location);
void LogLoggedIn();
void LogLoggedOut(const mirova_ustring& userId);
void LogExportedFile(const std::string& extension, uint32_t size, const ModelStatistics* statistics);
void LogImportedFile(const std::string& extension, uint32_t size, const ModelStatistics* statistics);
void LogInsertedFile(const std::string& extension, uint32_t size);
void LogFileAddedEvent(AnalyticsEventType type, const std::string& extension, uint32_t size,
                       const ModelStatistics* statistics);
void LogSentFileToPagrim(uint32_t size, const ModelStatistics* statistics);
void LogOpenedModel(const std::string& extension, uint32_t size, const std::string& sourceType);
void LogOpenedModel(const std::string& extension, uint32_t size, const std::string& sourceType,
                    const ModelStatistics* statistics);
void LogClosedModel();
void LogStartedArSession(const std::string& extension);
void LogEndedArSession();
void LogPausedApplication();
void LogResumedApplication();
void LogInstalledExtension(const ExtensionInfo& info);
void LogUninstalledExtension(const ExtensionInfo& info);
void LogEnabledExtension(const ExtensionInfo& info);
void LogDisabledExtension(const ExtensionInfo& info);
void LogUpdatedExtension(const ExtensionInfo& info);
void LogExtensionEvent(AnalyticsEventType type, const ExtensionInfo& info);
// The record is required: without one the event goes without statistics,
// "file_version" or "units".
void LogSavedModel(const std::string& extension, uint32_t size, const ModelStatistics* statistics);
void LogSavedDocument(const std::string& extension, uint32_t size, const DocumentSaveInfo& info);
void LogSavedFile(const std::string& extension, uint32_t size);

}  // namespace mirova::analytics
