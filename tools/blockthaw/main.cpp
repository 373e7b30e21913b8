/*
 * Hands the process arguments to blockthaw::main and exits with its status.
 */
#include "tools/blockthaw/cli.hpp"

int main(int argc, char** argv) { return blockthaw::main(argc, argv); }
