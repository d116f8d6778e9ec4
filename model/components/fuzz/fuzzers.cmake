mirova_add_fuzzer(ImageRecordsFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ImageRecordsFuzz.cpp DEPS mirova_model RUNS 30000)
