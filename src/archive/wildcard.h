// The DOS wildcard matcher used for directory searches, exclusions and the
// matching of archive entries against file specifications.
#pragma once

// True when the name `name` matches the pattern `pattern` (both NUL-terminated,
// compared case-sensitively; callers hand in upper-case texts).
//
// DOS semantics: a name is a base and an extension split at its first '.';
// "*" and "?" never cross that '.', so "*" alone matches only names without an
// extension while "*.*" matches every name, "?" at the end of a part may also
// match nothing ("FO?" matches "FO"), and "*" ends the comparison of the part
// it stands in. '/' and ':' are ordinary characters.
bool wildcardMatch(const char* pattern, const char* name);
