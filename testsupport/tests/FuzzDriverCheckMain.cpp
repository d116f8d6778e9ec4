// The driver's check runs as a program of its own target.
#include "testsupport/FuzzDriver.h"

int main(int argc, char** argv) { return RunFuzzDriver(argc, argv, LLVMFuzzerTestOneInput, MirovaFuzzSeeds); }
