mirova_add_fuzzer(AnchorPointFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/AnchorPointFuzz.cpp DEPS mirova_model RUNS 50000)
mirova_add_fuzzer(SectionFillFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/SectionFillFuzz.cpp DEPS mirova_model RUNS 3000)
