#include "run/run.h"

int main(int argc, char** argv) { korven::run::run_korven(argc, argv); }
