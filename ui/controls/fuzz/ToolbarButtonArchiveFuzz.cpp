// A stored toolbar state is outside input: the three slider buttons' forms
// read from any bytes without a crash or an allocation beyond the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "testsupport/FuzzDriver.h"
#include "ui/controls/toolbar_slider_button.h"

using namespace mirova;

namespace {

// Serializes a button into memory and returns a copy of the bytes, which outlives the file.
std::string Stored(mfc::CObject& button) {
  mfc::CMemFile file;
  {
    mfc::CArchive archive(&file, mfc::CArchive::store);
    button.Serialize(archive);
    // Closing writes out what the archive still buffers, so the length and buffer read below are
    // complete.
    archive.Close();
  }
  const size_t size = static_cast<size_t>(file.GetLength());
  return std::string(reinterpret_cast<const char*>(file.GetBuffer()), size);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  controls::CToolBarDateSliderButton date;
  date.SetCtrlInfo(7, {0, 0, 100, 20}, 0);
  // Colours are 0x00BBGGRR, so 0x12BCF4 is red 244, green 188, blue 18.
  date.SetColorStops({0xFFFFFF, 0x12BCF4, 0x0000FF});
  date.SetFontAndLabels(u"Arial", u"J,F,M,A,M,J,J,A,S,O,N,D");
  date.SetDateInfo(365, 172, true);
  controls::CToolBarTimeSliderButton time;
  time.SetLeftLabel(u"6:00");
  time.SetNoonLabel(u"Noon");
  return {Stored(date), Stored(time)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy, because the memory file takes a pointer to writable bytes and the input is const.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  controls::CToolBarGradientSliderButton gradient;
  controls::CToolBarDateSliderButton date;
  controls::CToolBarTimeSliderButton time;
  for (mfc::CObject* button : {static_cast<mfc::CObject*>(&gradient), static_cast<mfc::CObject*>(&date),
                               static_cast<mfc::CObject*>(&time)}) {
    // Each button gets its own file and archive, so all three read the same input from its start.
    mfc::CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    mfc::CArchive archive(&file, mfc::CArchive::load);
    // A CException is an accepted refusal of bad bytes; anything else thrown leaves the function
    // and ends the run.
    try {
      button->Serialize(archive);
    } catch (mfc::CException* exception) {
      exception->Delete();
    }
    // Reached after a finished read and after a refused one alike.
    archive.Abort();
  }
  return 0;
}
