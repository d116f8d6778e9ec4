// Counts what a model or a component holds, by kind of drawing element,
// with the definitions that occur and their instance counts; for a whole
// model also the model-wide totals. And the author lines of the credits.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"

class CComponent;
class CComponentDefinition;
class CEntitySet;
class CLayerGroup;
class CVellomarModel;

namespace StatisticsKind {
inline constexpr int kEdges = 0;
inline constexpr int kFaces = 1;
inline constexpr int kComponentInstances = 2;
inline constexpr int kGuides = 3;
inline constexpr int kGuidePoints = 4;
inline constexpr int kGroups = 5;
inline constexpr int kImages = 6;
inline constexpr int kPolylines = 7;
inline constexpr int kSectionPlanes = 8;
inline constexpr int kDimensions = 9;
inline constexpr int kTexts = 10;
inline constexpr int kClassificationTypes = 11;
inline constexpr int kClassifiedEntities = 12;
inline constexpr int kConfigurableInstances = 13;
inline constexpr int kComponentDefinitions = 14;
inline constexpr int kTags = 15;
inline constexpr int kMaterials = 16;
inline constexpr int kStyles = 17;
inline constexpr int kConfigurableDefinitions = 18;
inline constexpr int kTagFolders = 19;
// Without the model totals the kinds end before kComponentDefinitions.
inline constexpr int kComponentKindCount = 14;
inline constexpr int kModelKindCount = 20;
}  // namespace StatisticsKind

class CEntityStatistics {
 public:
  CEntityStatistics();
  ~CEntityStatistics();
  CEntityStatistics(const CEntityStatistics&) = delete;
  CEntityStatistics& operator=(const CEntityStatistics&) = delete;

  // Stores both, then collects.
  void SetComponent(CComponent* component, bool modelTotals);
  void Collect();
  // The contents of the definitions of the selected instances, groups and
  // images; the selected entities themselves are not counted.
  void CollectSelection(const CEntitySet& set);
  void Reset();

  std::vector<int> GetKinds() const;
  // Empty, and 0, for a kind beyond the current ones.
  mirova::utils::mirova_ustring GetKindName(int kind) const;
  int GetKindCount(int kind, bool includeNested) const;
  void AddToKindCount(int kind, bool topLevel);

  int GetDefinitionRecordCount() const { return static_cast<int>(records_.size()); }
  mirova::utils::mirova_ustring GetDefinitionName(int index) const;
  int GetDefinitionInstanceCount(int index, bool includeNested) const;

 private:
  struct Record {
    mirova::utils::mirova_ustring name;
    int topLevel = 0;
    int nested = 0;
  };
  // What walking one definition's contents nested adds: the same each
  // time, so it is learnt once.
  struct Contribution {
    std::array<int, StatisticsKind::kModelKindCount> kinds{};
    std::vector<std::pair<Record*, int>> records;
  };

  int KindCount() const;
  void CountComponent(CComponent* component, bool topLevel);
  void CountInstance(CComponentDefinition* definition, bool topLevel);
  void CountDefinitionContents(CComponentDefinition* definition);
  void CountModelTotals();
  void CountClassifications();

  CComponent* component_ = nullptr;
  int32_t modelTotals_ = 1;
  std::vector<std::unique_ptr<Record>> records_;
  std::map<const CComponentDefinition*, Record*> index_;
  std::array<int32_t, 2 * StatisticsKind::kModelKindCount> counts_{};
  std::map<const CComponentDefinition*, Contribution> contributions_;
  std::vector<const CComponentDefinition*> walking_;
  int cyclesCut_ = 0;
};

// Adds the folder's number of child folders, and theirs, to the counter.
void CountNestedTagFolders(const CLayerGroup* folder, int& counter);

// The names joined with ", "; "Unknown" for none (both localised).
mirova::utils::mirova_ustring FormatNameList(const std::vector<mirova::utils::mirova_ustring>& names);
// As many names as fit the budget (in UTF-16 code units) with the closing
// " + %d more." that tells how many were left out; the first name always.
mirova::utils::mirova_ustring FormatNameListLimited(const std::vector<mirova::utils::mirova_ustring>& names,
                                                    int budget);
// Of the model's contributors, and of those its component definitions
// record; empty without a model or contributor record.
mirova::utils::mirova_ustring GetModelAuthorsText(const CVellomarModel* model);
mirova::utils::mirova_ustring GetModelAuthorsTextLimited(const CVellomarModel* model, int budget);
mirova::utils::mirova_ustring GetDefinitionAuthorsText(const CVellomarModel* model);
mirova::utils::mirova_ustring GetDefinitionAuthorsTextLimited(const CVellomarModel* model, int budget);
