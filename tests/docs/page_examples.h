// The examples of a documentation page and what their programs print. A
// page holds script blocks ("```logo") each followed by the block of what
// the script prints ("```output"); an example knows the page line of its
// script block and the section ("## ...") it stands in. A page may also
// hold the files of the game its examples run in, each a block opening
// with "```logo " and the file's path in the game folder.
//
// What always holds: a script block without its output block, an output
// block without its script or a block that never closes is an error of the
// page, never an example; printed text is compared as UTF-8.
#pragma once

#include <string>
#include <vector>

struct PAGE_EXAMPLE {
    int line = 0;          // of the script block's opening fence, from 1
    std::string section;   // the title of the last "## " heading before it, empty when none
    std::string script;
    std::string output;
};

// Every example of the page, in order; on an error of the page, none and
// the error in `problem`.
std::vector<PAGE_EXAMPLE> ReadExamples(const std::string& page, std::string& problem);

// A file of the examples' game folder, as the page shows it.
struct PAGE_FILE {
    int line = 0;  // of the block's opening fence, from 1
    std::string path;
    std::string text;
};

// Every game file of the page, in order; on a block that never closes,
// none and the error in `problem`.
std::vector<PAGE_FILE> ReadPageFiles(const std::string& page, std::string& problem);

// The whole file (empty when it cannot be read).
std::string ReadPageFile(const std::string& path);

// Printed values are UTF-8; the compiler's messages are 8-bit (Latin-1)
// texts: an entry that is not UTF-8 is read as Latin-1.
std::string AsUtf8(const std::string& entry);

// What the program printed: the text of the framed "DEBUG \*...*\" entries
// of its output or log, one after the other, each as it was written, in
// UTF-8.
std::string PrintedText(const std::string& raw);

// A run-time error report ends with the machine's stack depth and code
// position ("nSP = 3 nPC = 25"); pages write both numbers as "…", as they
// follow from how the script was compiled, not from the language.
std::string MaskPositions(std::string text);
