// The cached values of the uniform classes, without GL: comparison on Set,
// matrices and arrays. Uploads are tested through a program on llvmpipe.
#include "common/gl/typed_uniforms.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mirova::gl {
namespace {

// A uniform bound at location 5 whose uploads are counted instead of sent.
template <class Uniform>
class Counted : public Uniform {
 public:
  int32_t GetLocation(uint32_t, const char*) override { return 5; }
  void Upload(int32_t location) override {
    EXPECT_EQ(location, 5);
    ++uploads;
  }
  int uploads = 0;
};

// Bound and applied: clean, as after a draw.
template <class Uniform>
void MarkUploaded(Counted<Uniform>& uniform) {
  uniform.Bind(1, "name");
  uniform.Apply();
}

TEST(TypedUniformsTest, VectorsCompareWhileClean) {
  Counted<Uniform4f> color;
  EXPECT_EQ(color.location(), -1);
  EXPECT_TRUE(color.IsDirty());
  color.Apply();  // unbound: stays pending
  EXPECT_EQ(color.uploads, 0);
  EXPECT_TRUE(color.IsDirty());
  EXPECT_TRUE(color.Equals(0, 0, 0, 0));
  EXPECT_TRUE(color.Set(0, 0, 0, 0));  // pending values always store
  MarkUploaded(color);
  EXPECT_EQ(color.uploads, 1);
  EXPECT_FALSE(color.Set(0, 0, 0, 0));
  EXPECT_FALSE(color.IsDirty());
  color.Apply();
  EXPECT_EQ(color.uploads, 1);
  EXPECT_TRUE(color.Set(0, 0, 0, 1));
  EXPECT_TRUE(color.Equals(0, 0, 0, 1));
  float values[4] = {};
  color.Get(values);
  EXPECT_EQ(values[3], 1.0f);

  Counted<Uniform1i> flag;
  MarkUploaded(flag);
  EXPECT_FALSE(flag.Set(0));
  EXPECT_TRUE(flag.Set(-3));
  EXPECT_EQ(flag.Get(), -3);
  // -0 equals 0 exactly: nothing to send.
  Counted<Uniform1f> zero;
  MarkUploaded(zero);
  EXPECT_FALSE(zero.Set(-0.0f));
  float stored = 0.0f;
  EXPECT_FALSE(zero.Set(&stored));

  color.Apply();
  EXPECT_EQ(color.uploads, 2);
  color.Reset();
  EXPECT_TRUE(color.IsDirty());
  EXPECT_EQ(color.location(), -1);
}

TEST(TypedUniformsTest, MatricesStartAsIdentityAndNeverCompare) {
  Counted<UniformMatrix3f> normal;
  float m[9];
  normal.Get(m);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(m, identity, sizeof(m)), 0);
  EXPECT_FALSE(normal.Equals(identity));
  MarkUploaded(normal);
  EXPECT_TRUE(normal.Set(identity));
  EXPECT_TRUE(normal.IsDirty());

  Counted<UniformMatrix4f> projection;
  const double values[16] = {0.1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1e300};
  projection.Set(values);
  float f[16];
  projection.Get(f);
  EXPECT_EQ(f[0], 0.1f);
  EXPECT_EQ(f[12], 12.0f);
  EXPECT_EQ(f[15], static_cast<float>(1e300));
  MarkUploaded(projection);
  projection.SetIdentity();
  EXPECT_TRUE(projection.IsDirty());
  projection.Get(f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST(TypedUniformsTest, ArraysResizeZeroFilledAndSetWithoutComparing) {
  Counted<Uniform4fArray> planes;
  EXPECT_EQ(planes.GetCount(), 0);
  EXPECT_EQ(planes.GetByteSize(), 0u);
  EXPECT_EQ(planes.Get(0), nullptr);
  EXPECT_FALSE(planes.Set(0, 1, 2, 3, 4));

  planes.Resize(3);
  EXPECT_EQ(planes.GetCount(), 3);
  EXPECT_EQ(planes.GetByteSize(), 3 * 4 * sizeof(float));
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(planes.Get(i)[k], 0.0f);
  MarkUploaded(planes);
  EXPECT_TRUE(planes.Set(1, 0, 0, 0, 0));  // equal, still sent
  EXPECT_TRUE(planes.IsDirty());
  EXPECT_EQ(planes.Get(3), nullptr);
  EXPECT_EQ(planes.Get(-1), nullptr);
  EXPECT_FALSE(planes.Set(3, 1, 1, 1, 1));

  const float all[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_TRUE(planes.Set(all));
  EXPECT_EQ(planes.Get(2)[3], 12.0f);
  EXPECT_FALSE(planes.Equals(all));
  // A resize drops the old values.
  planes.Resize(2);
  EXPECT_EQ(planes.Get(1)[0], 0.0f);

  Uniform1iArray units;
  units.Resize(2);
  EXPECT_TRUE(units.Set(1, 5));
  EXPECT_EQ(*units.Get(1), 5);
  // A count beyond the storage is refused rather than written past it.
  units.SetCount(4, sizeof(int32_t));
  EXPECT_EQ(units.GetByteSize(), 4 * sizeof(int32_t));
  const int32_t four[4] = {1, 2, 3, 4};
  EXPECT_FALSE(units.Set(four));
  EXPECT_EQ(units.Get(2), nullptr);
  int32_t copy[4] = {};
  units.CopyBytes(copy, four);
  EXPECT_EQ(copy[3], 4);
}

}  // namespace
}  // namespace mirova::gl
