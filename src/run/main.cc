#include "run/run.h"

int main(int argc, char** argv) { return korven::run::run_korven(argc, argv); }
