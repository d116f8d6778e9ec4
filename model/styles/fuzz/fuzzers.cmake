mirova_add_fuzzer(GlyphOutlineFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/GlyphOutlineFuzz.cpp DEPS mirova_model RUNS 1000000)
