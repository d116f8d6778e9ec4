#include "viewer/app/svg_button.h"

#include <gtest/gtest.h>

namespace {

TEST(SvgButtonTest, ASquareButtonGetsASquarePicture) {
  const SvgButtonPictureSize square = GetSvgButtonPictureSize(40, 24, true);
  EXPECT_EQ(square.width, 24);
  EXPECT_EQ(square.height, 24);
  const SvgButtonPictureSize plain = GetSvgButtonPictureSize(40, 24, false);
  EXPECT_EQ(plain.width, 40);
  EXPECT_EQ(plain.height, 24);
}

TEST(SvgButtonTest, FlatButtonFrames) {
  using F = FlatButtonFrame;
  struct Case {
    FlatButtonState state;  // flat, checked, hot tracking, hovered, always framed
    F frame;
  };
  const Case cases[] = {
      {{true, false, true, false, false}, F::kNone},
      {{true, false, true, false, true}, F::kSingleColor},
      {{true, false, true, true, false}, F::kRaised},
      {{true, false, true, true, true}, F::kRaised},
      {{true, false, false, false, false}, F::kNone},
      {{true, false, false, false, true}, F::kSingleColor},
      {{true, false, false, true, false}, F::kNone},
      {{true, false, false, true, true}, F::kSingleColor},
      {{true, true, true, false, false}, F::kSunken},
      {{true, true, true, false, true}, F::kSunken},
      {{true, true, true, true, false}, F::kSunken},
      {{true, true, true, true, true}, F::kSunken},
      {{true, true, false, false, false}, F::kNone},
      {{true, true, false, false, true}, F::kNone},
      {{true, true, false, true, false}, F::kNone},
      {{true, true, false, true, true}, F::kNone},
      {{false, false, true, false, false}, F::kRaised},
      {{false, false, true, false, true}, F::kSingleColor},
      {{false, false, true, true, false}, F::kRaised},
      {{false, false, true, true, true}, F::kSingleColor},
      {{false, false, false, false, false}, F::kRaised},
      {{false, false, false, false, true}, F::kSingleColor},
      {{false, false, false, true, false}, F::kRaised},
      {{false, false, false, true, true}, F::kSingleColor},
      {{false, true, true, false, false}, F::kSunken},
      {{false, true, true, false, true}, F::kSunken},
      {{false, true, true, true, false}, F::kSunken},
      {{false, true, true, true, true}, F::kSunken},
      {{false, true, false, false, false}, F::kNone},
      {{false, true, false, false, true}, F::kNone},
      {{false, true, false, true, false}, F::kNone},
      {{false, true, false, true, true}, F::kNone},
  };
  for (const Case& c : cases) {
    const FlatButtonState& s = c.state;
    SCOPED_TRACE(::testing::Message() << "flat " << s.flat << " checked " << s.checked << " hot " << s.hotTracking
                                      << " hovered " << s.hovered << " framed " << s.alwaysFramed);
    EXPECT_EQ(ChooseFlatButtonFrame(s), c.frame);
  }
}

}  // namespace
