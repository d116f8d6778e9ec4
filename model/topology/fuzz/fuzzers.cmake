mirova_add_fuzzer(StoredGeometryFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/StoredGeometryFuzz.cpp DEPS mirova_model RUNS 200000)
