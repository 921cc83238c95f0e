// tarvo's program entry: the main sequence, then the normal end, which writes
// out what the console still holds before the process ends.
#include "front/fatal.h"
#include "front/startup.h"

int main(int argc, char** argv) {
  endRun(tarvoMain(argc, argv));
}
