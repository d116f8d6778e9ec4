// The width of a drawn line, in pixels.
#pragma once

class CLineWidth {
 public:
  // What a line is drawn with when nothing says otherwise.
  static constexpr double kDefaultWidth = 1.0;

  // A width of 0: "unset" to the line styles that hold one.
  CLineWidth() = default;
  explicit CLineWidth(double width) : width_(width) {}
  virtual ~CLineWidth() = default;
  CLineWidth(const CLineWidth&) = default;
  CLineWidth& operator=(const CLineWidth&) = default;

  static CLineWidth Default() { return CLineWidth(kDefaultWidth); }

  double GetWidth() const { return width_; }

 private:
  double width_ = 0.0;
};
