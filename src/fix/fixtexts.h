// The texts of tarvofix, by role.
//
// The repair tool keeps a text store of its own: two NUL-terminated blocks
// and two long texts, all scrambled in the program image. The fatal block
// (the empty text and the four fatal texts) is unscrambled first, then the
// banner is unscrambled and printed, then the message block (the message
// lead-in, the repaired file's name, the default extension, the progress
// messages and the refusals for arguments the tool cannot use). The usage
// text is unscrambled only when it is shown. Each long text is stored shifted
// by its own number of bits and printed one character at a time.
#pragma once

#define FIX_FATAL_TEXTS(X)              \
  X(kFixEmpty, "")                      \
  X(kFixOutOfMemory, "Out of memory")   \
  X(kFixCannotCreate, "Cannot create ") \
  X(kFixCannotOpen, "Cannot open ")     \
  X(kFixWriteFailed, "Write failed (disk full?) on ")

#define FIX_MESSAGE_TEXTS(X)                  \
  X(kFixLeadIn, "tarvofix: ")                 \
  X(kFixRepairedName, "REPAIRED.ZIP")         \
  X(kFixDefaultExtension, ".ZIP")             \
  X(kFixScanning, "Scanning ")                \
  X(kFixMerging, "Merging the headers found") \
  X(kFixWriting, "Writing ")                  \
  X(kFixNameTooLong, "Name too long: ")       \
  X(kFixIsOutput, "Cannot repair ")           \
  X(kFixIsOutputTail, ": it is the repaired file itself; move or rename it first")

enum FixTextId {
#define FIX_TEXT_ID(id, s) id,
  FIX_FATAL_TEXTS(FIX_TEXT_ID) FIX_MESSAGE_TEXTS(FIX_TEXT_ID)
#undef FIX_TEXT_ID
      kFixTextCount
};

// The text of a role; valid once its block has been unscrambled.
const char* fixText(FixTextId id);

// The start-up sequence of the store: unscrambles the fatal block, prints the
// banner, unscrambles the message block, and points the console and the fatal
// path at the texts they need. Does nothing when called again.
void openFixTexts();

// Unscrambles (once) and prints the usage text.
void printUsage();
