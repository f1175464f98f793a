// The texts the direct interpreter prints that the compiler does not (the
// shared ones are in compiler_messages.h), in the program's 8-bit code page
// (\xE9 e-acute, \xE8 e-grave, \xE0 a-grave). Kept byte for byte: authors
// read them in the editor; a literal is split where an accent would run
// into a following hex digit.
#pragma once

constexpr const char* kMsgItemWithoutType = "\n\n\nje ne peux avoir un item sans type dans une liste\n";
constexpr const char* kMsgCannotGetType = "\n\n\n Error : Can't get Type\n";
constexpr const char* kMsgNotAList = "\n\nil ne s'agit pas d'une liste ...\n";
constexpr const char* kMsgListTooSmall = "\n\nla liste est trop petite...\n";
constexpr const char* kMsgStackOverflow = "\n\n\nd\xE9passement de pile!!!!\n";
constexpr const char* kMsgBadParameterType = "\n\n\nmauvais type de param\xE8tre\n";
constexpr const char* kMsgBadParam = "\n\n\n Bad param\n";
constexpr const char* kMsgVariableNotAList = "\n\n\ncette variable n'est pas une liste!!!! \n\n";
constexpr const char* kMsgDivisionByZero = "\n\n\ndivision par z\xE9ro\n";
constexpr const char* kMsgSquareRootNegative = "\n\n\nracine carr\xE9 d'un nombre inf\xE9rieur \xE0 z\xE9ro\n";
constexpr const char* kMsgLogarithmNegative = "\n\n\nlogarithme d'un nombre inf\xE9rieur \xE0 z\xE9ro\n";
constexpr const char* kMsgEmptyList = "\n\n\nattention : liste vide\n";
constexpr const char* kMsgSortFunction = "\n\n\nla fonction n'a pas 2 param\xE8tres!!!!\n";

// Data mode: what a text evaluated as data may not do.
constexpr const char* kMsgNotData =
    "\n\n\ninstruction refus\xE9" "e : le texte ne doit contenir que des donn\xE9" "es\n";
constexpr const char* kMsgDataTooLarge = "\n\n\ntexte trop grand pour des donn\xE9" "es\n";
// A process handle asked of an interpreter that belongs to no process.
constexpr const char* kMsgNoProcess = "\n\n\npas de processus\n";
