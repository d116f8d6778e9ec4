// The solid operations on component instances. So far the shell groups of
// a step: the faces of a result component split into shells, and shells met
// at junction edges gathered into groups.
#pragma once

#include <cstddef>
#include <vector>

class BoolShellGroup;
class CComponent;

class CBoolSolid {
 public:
  CBoolSolid() = default;
  CBoolSolid(const CBoolSolid&) = delete;
  CBoolSolid& operator=(const CBoolSolid&) = delete;
  virtual ~CBoolSolid();

  // Clears the groups and the component's face marks, then grows a group
  // from each face not yet marked, in entity-list order: its first shell
  // from that face, the rest through the junction edges. Answers the number
  // of groups.
  std::size_t BuildShellGroups(CComponent* component);
  // Frees every group and its shells.
  void ClearShellGroups();

  const std::vector<BoolShellGroup*>& GetShellGroups() const { return groups_; }

 private:
  // Owned.
  std::vector<BoolShellGroup*> groups_;
};
