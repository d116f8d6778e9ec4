/*
 * Checks that a counted object starts at zero, is destroyed when its last reference is released,
 * and that the smart pointer takes and gives back one reference.
 */
#include "common/utils/ref_count_object.h"

#include <gtest/gtest.h>

namespace mirova::utils {
namespace {

// Reports its destruction through a counter that must outlive it.
class Probe : public IRefCountObject {
 public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(RefCountObjectTest, TheReleaseFromOneToZeroDestroys) {
  int destroyed = 0;
  auto* object = new RefCountObjectImpl<Probe>(&destroyed);
  EXPECT_EQ(object->Release(), 0u) << "a count of 0 stays 0";
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Retain(), 1u);
  EXPECT_EQ(object->Retain(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCountObjectTest, PointerHoldsExactlyOneReference) {
  int destroyed = 0;
  {
    RefCountPtr<IRefCountObject> first(new RefCountObjectImpl<Probe>(&destroyed));
    RefCountPtr<IRefCountObject> copy = first;
    RefCountPtr<IRefCountObject> moved = std::move(copy);
    EXPECT_FALSE(copy);
    // The move emptied copy without changing the count, so first and moved hold two references and
    // this manual one makes three.
    EXPECT_EQ(first->Retain(), 3u);
    first->Release();
    first = RefCountPtr<IRefCountObject>();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace mirova::utils
