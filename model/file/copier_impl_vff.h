// The entity copier over the model file's tagged archive.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/core/entity_copier.h"

class CCopierImplVFF : public CCopierImplBase {
 public:
  explicit CCopierImplVFF(CVellomarModel* model) : CCopierImplBase(model, 1) {}

  int Copy(std::vector<CEntity*>& entities) override;
  // The bytes go to the reader: a second Paste without a new Copy fails.
  int Paste(std::vector<CEntity*>& out) override;
  std::string GetName() const override { return "VFF"; }

  // Curves are written whole: the edges of every curve the edge set touches
  // join it (and the extra sets). False, and nothing recorded, when a curve
  // fails its check.
  bool CollectCurveEdges(CEntitySet& edges, CEntitySet& extra);
  // The tag, materials and definition an entity names join the shared set.
  void CollectReferencedShared(CEntity* entity);

  const std::vector<CEntity*>& GetWritten() const { return written_; }

 private:
  void Reset();

  std::vector<CEntity*> originals_;
  std::vector<CEntity*> written_;
  std::vector<uint8_t> bytes_;
  bool singleDefinition_ = false;
  std::set<CEntity*> substituteIds_;
  std::set<CEntity*> extraEdges_;
};

// Lets CreateCopier make the tagged copier when "CCopierUsesVFF" is on. The
// shell calls it at start-up; the static link would drop a self-registration.
void RegisterTaggedCopier();
