/*
 * Passes the arguments to the platform first, then to the run, whose result becomes the exit
 * status.
 */
#include "platform/program_arguments.h"
#include "run/run.h"

int main(int argc, char** argv) {
  korven::platform::take_system_arguments(argc, argv);
  return korven::run::run_korven(argc, argv);
}
