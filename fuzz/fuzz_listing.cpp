// Fuzz target: opening and listing an archive made of arbitrary bytes.
//
// The first two bytes choose the view: byte 0 holds the toggles (bit 0
// brief, 1 comments, 2 reverse, 3 technical, 4 show ESC bytes, 5 keep the
// archive's date), byte 1 the order (low three bits, taken modulo the six
// orders), the file specification (bits 3 to 5, from a small table) and
// whether an exclusion is added too (bit 6). The rest is the archive, written
// to a file of the scratch directory, which is opened for viewing and listed
// exactly as the view command does.
#include <cstring>

#include "archive/catalogue.h"
#include "dos/dos.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "harness.h"
#include "listing/listing.h"

namespace {

constexpr const char* kSpecs[8] = {"*.*", "*", "*.TXT", "?", "A*.?", "DIR/*.*", "*/*.*", "README"};
constexpr const char* kExclusion = "*.EXE";

void addSpecText(const char* spec, bool exclusion) {
  char text[kLineSize];
  std::strncpy(text, spec, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  if (exclusion)
    addExclusion(text);
  else
    addFileSpec(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzzing::setUp();
  const uint8_t toggles = data[0];
  const uint8_t choice = data[1];
  fuzzing::putHostFile("input.zip", data + 2, size - 2);

  fuzzing::resetState();
  settings.viewRequested = true;
  settings.commands = CMD_VIEW;
  settings.listBrief = toggles & 0x01;
  settings.listComments = toggles & 0x02;
  settings.listReverse = toggles & 0x04;
  settings.listTechnical = toggles & 0x08;
  settings.showEscapes = toggles & 0x10;
  settings.keepArchiveDate = toggles & 0x20;
  settings.listOrder = static_cast<ListOrder>((choice & 7) % 6);
  addSpecText(kSpecs[(choice >> 3) & 7], false);
  if (choice & 0x40) addSpecText(kExclusion, true);
  std::strcpy(archiveFile.path, "INPUT.ZIP");

  fuzzing::runProgram([] {
    openCatalogue();
    listArchive();
  });

  fuzzing::resetState();
  fuzzing::finishInput();
  return 0;
}
