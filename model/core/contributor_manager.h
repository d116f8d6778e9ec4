// Who worked on a model and on its component definitions, kept in attribute dictionaries saved with the
// model, and the count of edits since the last save.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/mfc/object.h"
#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"
#include "model/core/db_listener.h"

class CAttributeNamed;
class CComponentDefinition;
class CContributorManager;
class CEntity;
class CVellomarModel;

inline constexpr const char* kContributorNotification = "ContributorNotification";
inline constexpr const char* kContributorsDictionary = "PZR_ContributorsInfo";

// Payload of "ContributorNotification". Events: 0 a model contributor added,
// 1 the model record cleared, 2 "LastModifiedByKey" set, 3 it was removed,
// 4 the pending edits changed between zero and positive.
struct ContributorNotificationPayload {
  int32_t event;
  CContributorManager* manager;
};

// The record lives in dictionaries named "PZR_ContributorsInfo": the model's
// on the root component, a definition's on the definition. User ids and
// nicknames are parallel arrays, oldest first. While disabled the manager
// changes nothing and most queries answer empty.
class CContributorManager : public mirova::mfc::CObject, public CDBListener {
 public:
  // Drops a stale "LastModifiedByKey" of the model's record.
  explicit CContributorManager(CVellomarModel* model);
  ~CContributorManager() override;
  CContributorManager(const CContributorManager&) = delete;
  CContributorManager& operator=(const CContributorManager&) = delete;

  // Answers the previous state.
  bool SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  int32_t GetPendingEdits() const { return pending_; }

  // False, changing nothing, when the record's arrays disagree in length.
  bool AddModelContributor(const mirova::utils::mirova_ustring& userId, const mirova::utils::mirova_ustring& nickname);
  bool AddEntityContributor(const mirova::utils::mirova_ustring& userId, const mirova::utils::mirova_ustring& nickname,
                            CEntity* entity);
  void ClearContributors();
  void SetLastModifiedBy(const mirova::utils::mirova_ustring& user);
  void SetLastModifiedByIfPending(const mirova::utils::mirova_ustring& user);
  void ClearLastModifiedBy(bool notify);
  // Also while disabled.
  void ResetPending();
  // After a model was read from the classic archive.
  void AfterLoad();
  // Copies the model's nicknames to the "Contributors" model property.
  void PublishContributors();

  int CountModelContributors() const;
  mirova::utils::mirova_ustring GetModelNicknameAt(int index) const;
  // Most recent first.
  void GetModelNicknames(std::vector<mirova::utils::mirova_ustring>* out) const;
  // By definition name, case-insensitive; each user once.
  void GetDefinitionNicknames(std::vector<mirova::utils::mirova_ustring>* out) const;
  void GetAllNicknames(std::vector<mirova::utils::mirova_ustring>* out) const;
  int CountContributedDefinitions() const;
  mirova::utils::mirova_ustring GetLastModelUserId() const;
  mirova::utils::mirova_ustring GetLastModifiedBy() const;
  bool IsLastModifier(const mirova::utils::mirova_ustring& user) const;
  bool HasContributors() const;
  bool IsModelContributor(const mirova::utils::mirova_ustring& userId) const;

  CVellomarModel* GetModel() const { return model_; }

  // Commits and redos count up, undos down.
  void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) override;

 private:
  CAttributeNamed* GetModelDictionary() const;
  CAttributeNamed* GetOrCreateModelDictionary();
  void Post(int32_t event);
  void CollectModelNicknames(std::vector<mirova::utils::mirova_ustring>& out,
                             std::vector<mirova::utils::mirova_ustring>& emitted) const;
  void CollectDefinitionNicknames(std::vector<mirova::utils::mirova_ustring>& out,
                                  std::vector<mirova::utils::mirova_ustring>& emitted) const;

  CVellomarModel* model_;
  bool enabled_ = true;
  int32_t pending_ = 0;
};

// The entity's contributor dictionary, or null.
CAttributeNamed* FindContributorDictionary(const CEntity* entity);
int CountEntityContributors(const CEntity* entity);
// The arrays' elements; empty when missing or not arrays.
std::vector<mirova::utils::CTypedValue> GetEntityNicknames(const CEntity* entity);
std::vector<mirova::utils::CTypedValue> GetEntityUserIds(const CEntity* entity);
// The string user ids, most recent first.
void CopyEntityUserIds(const CEntity* entity, std::vector<mirova::utils::mirova_ustring>& out);
// The elements of an array value; empty for anything else.
std::vector<mirova::utils::CTypedValue> GetArrayElements(const mirova::utils::CTypedValue& value);

// The model's ordinary component definitions that carry at least one
// nickname, in list order.
class ContributedDefinitionIterator {
 public:
  explicit ContributedDefinitionIterator(const CVellomarModel* model);
  bool IsDone();
  CComponentDefinition* Current();
  void Next();
  int GetNicknameCount();
  // Most recent first; empty out of range.
  mirova::utils::mirova_ustring GetNickname(int index);

 private:
  // Moves to the first qualifying definition from `index_` on.
  void Settle();

  const CVellomarModel* model_;
  int index_ = 0;
  bool started_ = false;
  bool cacheFilled_ = false;
  std::vector<mirova::utils::mirova_ustring> cache_;
};
