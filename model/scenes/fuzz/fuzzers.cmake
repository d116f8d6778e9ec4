mirova_add_fuzzer(CameraFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/CameraFuzz.cpp DEPS mirova_model RUNS 100000)
