// The view command: brief lines with totals, or technical blocks.
#pragma once

// Lists the catalogue in the chosen order, filtered by the specifications,
// and ends the run with 0, or 12 when no entry was listed.
[[noreturn]] void listArchive();
