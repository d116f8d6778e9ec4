/*
 * Runs the viewer once the huge-page restart call returns, passing back its exit code.
 */
#include "common/utils/huge_page_heap.h"
#include "viewer/program/run_viewer.h"

int main(int argc, char** argv) {
  mirova::utils::RestartWithHugePageHeap(argv);
  return mirova::viewer::RunViewer(argc, argv);
}
