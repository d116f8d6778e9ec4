// The program that the save crash test kills: it saves a grid model of about
// the given number of faces to a path, or tells what a path holds.
//
//   model_save_writer save PATH FACES LABEL   prints "ready" before the save
//                                             starts, then "saved RESULT"
//   model_save_writer check PATH              prints "RESULT LABEL FACES HASH"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/core/vellomar_model.h"
#include "model/file/tests/grid_model.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "save") == 0) {
    CVellomarModel model(true);
    gridmodel::BuildGridModel(model, gridmodel::GridSize::ForFaces(std::atoll(argv[3])));
    model.SetDescription(mirova::utils::mirova_ustring(argv[4]));
    std::printf("ready\n");
    std::fflush(stdout);
    const int32_t result = model.SaveToPath(21000, mirova::utils::mirova_ustring(argv[2]), false);
    std::printf("saved %d\n", result);
    if (result != 0) std::printf("%s\n", model.lastSaveFailure.ToUtf8().c_str());
    return result;
  }
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
    CVellomarModel model(true);
    const int32_t result = model.LoadFromPath(mirova::utils::mirova_ustring(argv[2]), {});
    const gridmodel::GridSummary summary = gridmodel::SummarizeGrid(model);
    std::printf("%d %s %lld %llx\n", result, model.GetDescription().ToUtf8().c_str(),
                static_cast<long long>(summary.faces), static_cast<unsigned long long>(summary.geometryHash));
    return 0;
  }
  std::fprintf(stderr, "usage: model_save_writer save PATH FACES LABEL | check PATH\n");
  return 2;
}
