// tarvofix: rebuilds a damaged ZIP archive under a fixed name in the current
// directory. See fix/repair.h for the stages of a run.
#include "dos/dos.h"
#include "fix/repair.h"

int main(int argc, char** argv) {
  initDos();
  runRepair(argc, argv);
}
