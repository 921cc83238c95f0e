// Archive and file comments.
//
// The archive comment is read from standard input in one go (a typed line, or
// the start of a redirected file); its last two bytes, normally the line end,
// are dropped. File comments are typed one line each (at most 59 characters)
// at a prompt; changing one builds a new entry record of the new size. Every
// edited comment goes only into the central header.
#pragma once

#include <cstdint>

struct EntryRecord;

// Most bytes one archive-comment read takes; two of them are dropped.
constexpr uint32_t kCommentInputSize = 42432;

// Prompts, reads the new archive comment and replaces the catalogue's end
// record with one carrying it (ends with 4 when memory is short).
void readArchiveComment();

// The run changes nothing but the archive comment: reads it, then writes the
// end record with the new comment over the old one and cuts the file after
// it (or, for an archive created by this run, writes just the end record),
// and closes the archive. Ends with 14 when the space or a write fails.
void rewriteCommentInPlace();

// Asks for a file comment. While adding (`whileAdding`), the prompt is erased
// afterwards and an empty answer gives an empty comment; in the comment-only
// pass an empty answer keeps the comment. A single space removes it. Returns
// the record to keep: `e` itself, or a new record that replaces it (`e` is
// then freed; its chain link is carried over).
EntryRecord* editFileComment(EntryRecord* e, bool whileAdding);

// The comment-only pass for one existing entry: shows its name and current
// comment, then edits it as above.
EntryRecord* offerExistingComment(EntryRecord* e);
