// Stands in for the game in the tests of the import's process safety: imports the game folder
// given as its only argument with the process's exporter (BKFR_RE) and waits to be killed.

#include <unistd.h>

#include "src/import/exporter_runs.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    brickfire::setup::SetupShared shared;
    brickfire::setup::start_import(shared, argv[1]);
    for (;;) {
        ::pause();
    }
}
