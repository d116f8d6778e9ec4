mirova_add_fuzzer(EntityFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/EntityFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(AttributeXmlFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/AttributeXmlFuzz.cpp DEPS mirova_model RUNS 100000)
mirova_add_fuzzer(ModelStreamFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ModelStreamFuzz.cpp DEPS mirova_model RUNS 20000)
mirova_add_fuzzer(ScreenEffectFuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/ScreenEffectFuzz.cpp DEPS mirova_model RUNS 50000)
