// The framework's own command and window ids.
#pragma once

#include <cstdint>

namespace mirova::mfc {

inline constexpr uint32_t ID_FILE_NEW = 0xE100;        // 57600
inline constexpr uint32_t ID_FILE_OPEN = 0xE101;       // 57601
inline constexpr uint32_t ID_FILE_CLOSE = 0xE102;
inline constexpr uint32_t ID_FILE_SEND_MAIL = 0xE10C;  // 57612
inline constexpr uint32_t ID_FILE_MRU_FILE1 = 0xE110;  // 57616
inline constexpr uint32_t ID_FILE_MRU_FILE16 = 0xE11F; // 57631
inline constexpr uint32_t ID_APP_EXIT = 0xE141;
inline constexpr uint32_t ID_APP_ABOUT = 0xE140;

// The first view of a frame.
inline constexpr uint32_t AFX_IDW_PANE_FIRST = 0xE900;

}  // namespace mirova::mfc
