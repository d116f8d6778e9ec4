mirova_add_fuzzer(ImageRecordsFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ImageRecordsFuzz.cpp DEPS mirova_model RUNS 30000)
mirova_add_fuzzer(TagRecordsFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/TagRecordsFuzz.cpp DEPS mirova_model RUNS 30000)
mirova_add_fuzzer(ComponentRecordsFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ComponentRecordsFuzz.cpp DEPS mirova_model RUNS 30000)
mirova_add_fuzzer(ComponentInstanceFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ComponentInstanceFuzz.cpp DEPS mirova_model RUNS 30000)
