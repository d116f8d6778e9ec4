mirova_add_fuzzer(StoredGeometryFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/StoredGeometryFuzz.cpp DEPS mirova_model RUNS 200000 MAX_LEN 2048)
mirova_add_fuzzer(TopologyArchiveFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/TopologyArchiveFuzz.cpp DEPS mirova_model RUNS 100000 MAX_LEN 4096)
