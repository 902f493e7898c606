// The program's entry: everything it does is the start-up's, which tests and
// the start-up benchmark run too.
#include "shell/startup.h"

int main(int argc, char** argv) { return shell::runMain(argc, argv); }
