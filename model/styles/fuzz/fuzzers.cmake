mirova_add_fuzzer(GlyphOutlineFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/GlyphOutlineFuzz.cpp DEPS mirova_model RUNS 1000000)
mirova_add_fuzzer(WatermarkListFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/WatermarkListFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(WatermarkManagerFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/WatermarkManagerFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(CustomLineStyleFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/CustomLineStyleFuzz.cpp DEPS mirova_model RUNS 100000)
