mirova_add_fuzzer(CameraFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/CameraFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(GeoLocationFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/GeoLocationFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(ShadowInfoFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ShadowInfoFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(RenderingOptionsFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/RenderingOptionsFuzz.cpp DEPS mirova_model RUNS 100000)
