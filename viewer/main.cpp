#include "viewer/program/run_viewer.h"

int main(int argc, char** argv) { return mirova::viewer::RunViewer(argc, argv); }
