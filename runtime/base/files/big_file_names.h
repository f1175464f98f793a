// Member names of packed-file archives: how names are stored, how a requested
// path is normalised before the lookup, and the order of the member table.
//
// Stored names are upper case with "/" separators and no doubled "/". Lookups
// are the one place where the program's names are not exact: "\" becomes "/",
// "." and ".." components and doubled "/" are removed, and letters are
// compared upper-cased. Only ASCII letters change case, so that the result
// never depends on a locale.
#pragma once

#include <cstddef>
#include <string>

// Byte-wise comparison of two names as unsigned values up to the first
// difference or the terminating 0: <0, 0 or >0.
int BigFileCompareNames(const char* a, const char* b);

void UpperCaseAscii(char* text, size_t length);

// The lookup pass over a requested path, in place; answers the new length.
// One left-to-right pass: "\" becomes "/"; ".." at i >= 2 removes itself and
// the component before it; "." before a separator is removed; the second of
// two "/" is removed. The character that a removal moves to i is checked only
// by the steps after the removing one, so "///" becomes "//", a "\" right
// after a removed "." stays, and of "../.." only the first climbs. Such
// paths simply miss in the archive and go on to the disk.
size_t NormaliseMemberPath(char* path, size_t length);

// The name as an archive stores it: "\" to "/", doubled "/" collapsed by the
// same single pass, then upper case.
std::string NormaliseStoredName(const char* name);
