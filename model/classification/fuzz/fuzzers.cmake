mirova_add_fuzzer(XsdReaderFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/XsdReaderFuzz.cpp DEPS mirova_model mirova_testsupport RUNS 1500)
mirova_add_fuzzer(SchemaFilterFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/SchemaFilterFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(SchemaArchiveFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/SchemaArchiveFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(SchemaPackageFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/SchemaPackageFuzz.cpp DEPS mirova_model mirova_testsupport RUNS 300)
