// The two-pass integer bilinear scaler behind ImageRep::Resize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirova::imageutils {

class ImageRep;

class BilinearFilter {
 public:
  explicit BilinearFilter(double width = 0.64) : width_(width) {}
  virtual ~BilinearFilter() = default;

  virtual double Value(double x) const {
    const double d = x < 0 ? -x : x;
    return d < width_ ? width_ - d : 0.0;
  }
  double GetWidth() const { return width_; }

 private:
  double width_;
};

// Sums weighted channels of the bytes 0..2 (and 3) of a pixel; every
// destination pixel starts from zero.
class RGBAccumulator {
 public:
  virtual ~RGBAccumulator() = default;
  virtual void Accumulate(int32_t weight, const uint8_t* pixel) {
    sum_[0] += weight * pixel[0];
    sum_[1] += weight * pixel[1];
    sum_[2] += weight * pixel[2];
  }
  virtual void Store(uint8_t* pixel) const {
    for (int k = 0; k < 3; ++k) pixel[k] = static_cast<uint8_t>((sum_[k] + 128) / 256);
  }
  void Clear() { sum_[0] = sum_[1] = sum_[2] = sum_[3] = 0; }

 protected:
  int32_t sum_[4] = {0, 0, 0, 0};
};

class RGBAAccumulator : public RGBAccumulator {
 public:
  void Accumulate(int32_t weight, const uint8_t* pixel) override {
    RGBAccumulator::Accumulate(weight, pixel);
    sum_[3] += weight * pixel[3];
  }
  void Store(uint8_t* pixel) const override {
    RGBAccumulator::Store(pixel);
    pixel[3] = static_cast<uint8_t>((sum_[3] + 128) / 256);
  }
};

// Integer weights of one pass: for every destination index, the inclusive
// range of source indices it reads and their weights, which add up to 256.
struct ContributionTable {
  int32_t windowSize = 0;
  int32_t rows = 0;
  std::vector<int32_t> left;
  std::vector<int32_t> right;
  std::vector<int32_t> weights;  // rows × windowSize

  const int32_t* Weights(int32_t row) const { return weights.data() + static_cast<std::size_t>(row) * windowSize; }
};

class PaintlibScale {
 public:
  virtual ~PaintlibScale() = default;

  // Scales the image in place to the new size; false only when the work
  // cannot be done (the image is then left invalid).
  bool Scale(ImageRep& image, int32_t newWidth, int32_t newHeight) const;

  ContributionTable BuildTable(int32_t sourceSize, int32_t destinationSize) const;

 private:
  BilinearFilter filter_{0.64};
};

}  // namespace mirova::imageutils
