// The first picture of a run, for the benchmarks: a program started with
// VELLOMAR_FIRST_PICTURE_EXIT in its environment prints one line when its
// main view has presented the first full-detail frame of a model,
//
//   first_picture_seconds 0.812 view 1008x622 peak_MB 143.2
//
// (seconds since the process started, the view's size, the process's peak
// resident size so far), and then closes its main window. A value that ends
// in ".png" also keeps the view's picture there, drawn again off screen.
#pragma once

#include <functional>

class CDesignView;

namespace firstpicture {

inline constexpr const char* kEnvironmentName = "VELLOMAR_FIRST_PICTURE_EXIT";

// Whether the environment asks for the line (read once).
bool IsWanted();

// A window view presented the frame it drew; the first full-detail one of
// a run that asks for it gives the line and what follows it.
void FramePresented(CDesignView& view);

// Work that waits for the run's first picture (the first full-detail frame
// a window view presents of a model), whatever the environment asks:
// called right after it, once.
void WhenFirstPictureShown(std::function<void()> work);

// What follows the line in place of closing the main window (null: the
// close again), for a driver that goes on from the first picture.
void SetAfterFirstPicture(std::function<void(CDesignView&)> next);

// Seconds since this process started, from the kernel's record of it.
double SecondsSinceProcessStart();

}  // namespace firstpicture
