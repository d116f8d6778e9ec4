// A stored placement is outside input twice over: the 44 bytes of an archive
// and the ten integers of the profile file. Any of them read without a
// crash, and restoring such a record neither overflows nor fails to decide.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "testsupport/FuzzDriver.h"
#include "ui/controls/screen.h"
#include "ui/controls/window_placement_record.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/wnd.h"

using namespace mirova;

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      std::string("[MainFrame]\nwp.showCmd=3\nwp.left=-2147483648\nwp.right=2147483647\nwp.top=0\nwp.bottom=9\n"),
      std::string("[MainFrame]\nwp.showCmd=2\nwp.left=100\nwp.right=50\nwp.top=x\nwp.bottom=99999999999\n"),
      std::string("\x2c\0\0\0\0\0\0\0\x03\0\0\0" "0123456789abcdef0123456789abcdefxyzw", 48),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    mfc::CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    mfc::CArchive archive(&file, mfc::CArchive::load);
    controls::WindowPlacementRecord record;
    try {
      record.Read(archive);
    } catch (mfc::CException* exception) {
      exception->Delete();
    }
    archive.Abort();
  }
  mfc::ProfileStore profile;
  if (!profile.LoadFromData(bytes)) return 0;
  mfc::RecordingBackend backend;
  controls::FakeScreen screen;
  controls::IScreen* previous = controls::SetScreen(&screen);
  {
    mfc::CWnd window;
    if (window.CreateEx(0, utils::mirova_ustring(u"Main"), mfc::WS_OVERLAPPED, {0, 0, 10, 10}, nullptr, 0)) {
      controls::WindowPlacementRecord record(&profile);
      record.RestoreWindow(utils::mirova_ustring(u"MainFrame"), window);
      window.DestroyWindow();
    }
  }
  controls::SetScreen(previous);
  return 0;
}
