mirova_add_fuzzer(QdxTaggedArchiveFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/QdxTaggedArchiveFuzz.cpp DEPS mirova_model_file
                  RUNS 200000 TIMEOUT 60)
# Whole model files: the zip-based seeds run to some 18 KB, and a zip cut
# short loses its directory, at its end.
mirova_add_fuzzer(ModelLoadFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ModelLoadFuzz.cpp DEPS mirova_model_file RUNS 50000
                  MAX_LEN 65536 TIMEOUT 60)
mirova_add_fuzzer(ModelPreviewFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ModelPreviewFuzz.cpp DEPS mirova_model_file
                  RUNS 50000)
mirova_add_fuzzer(ComponentRecordFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ComponentRecordFuzz.cpp DEPS mirova_model_file
                  RUNS 50000)
mirova_add_fuzzer(ModelBodyFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ModelBodyFuzz.cpp DEPS mirova_model_file RUNS 2000)
mirova_add_fuzzer(MaterialRecordFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/MaterialRecordFuzz.cpp DEPS mirova_model_file
                  RUNS 20000)
mirova_add_fuzzer(ModelRoundTripFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ModelRoundTripFuzz.cpp DEPS mirova_model_file
                  RUNS 300 MAX_LEN 65536 TIMEOUT 60)
