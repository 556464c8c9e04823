/*
 * Hands the command line to the engine's runner and returns its status.
 */
#include "engine/Runner.h"

int main(int argc, char** argv) { return eng::runMain(argc, argv); }
