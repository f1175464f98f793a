// The texts the language front end and the compiler print, in the
// program's 8-bit code page (\xE9 e-acute, \xE8 e-grave, \xE0 a-grave,
// \xEA e-circumflex, \xF9 u-grave). Scripts and their authors match on
// them, so each is kept byte for byte; a literal is split where an accent
// would run into a following hex digit.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/script/values/script_value.h"

// The line that names a type after a wrong-type message; null for a type
// that has none.
inline const char* TypeLine(int32_t type)
{
    // The set is narrower than the one in TypeLineName: TYPE_NIL, TYPE_BOOLEAN, TYPE_PROCESSID and
    // TYPE_OBJECT have no line and end at the null default, so a caller must test the result
    // before printing it. What comes back is a string literal, which stays valid and needs no
    // freeing.
    switch (type) {
    case TYPE_NUMERIC: return "\n\n\n TYPE_NUMERIC\n";
    case TYPE_STRING: return "\n\n\n TYPE_STRING\n";
    case TYPE_LIST: return "\n\n\n TYPE_LIST\n";
    case TYPE_FUNCTION: return "\n\n\n TYPE_FUNCTION\n";
    case TYPE_NONE: return "\n\n\n TYPE_NONE\n";
    case TYPE_UNKNOWN: return "\n\n\n TYPE_UNKNOWN\n";
    default: return nullptr;
    }
}

// A type as the type lines name it ("TYPE_STRING").
inline std::string TypeLineName(int32_t type)
{
    // Unlike TypeLine this gives a name for whatever number comes in: TYPE_NONE has no case of its
    // own and shares the default with values that are no type, so the result can be joined to a
    // sentence without a test. The names carry no newlines, which lets them stand in the middle of
    // a line.
    switch (type) {
    case TYPE_NIL: return "TYPE_NIL";
    case TYPE_NUMERIC: return "TYPE_NUMERIC";
    case TYPE_BOOLEAN: return "TYPE_BOOLEAN";
    case TYPE_STRING: return "TYPE_STRING";
    case TYPE_LIST: return "TYPE_LIST";
    case TYPE_FUNCTION: return "TYPE_FUNCTION";
    case TYPE_PROCESSID: return "TYPE_PROCESSID";
    case TYPE_UNKNOWN: return "TYPE_UNKNOWN";
    case TYPE_OBJECT: return "TYPE_OBJECT";
    default: return "TYPE_NONE";
    }
}

// Name clashes of a new variable, function, class or model.
constexpr const char* kMsgVariableIsInstruction = "\n\n\nla variable existe d\xE9j\xE0 en temps qu'instruction\n";
// A clash text is found by two things: the kind of name being made, which is the group it stands
// in, and the kind of thing that already holds the name. A new kind of symbol therefore needs a
// group of its own and one more entry in each of the four groups here.
constexpr const char* kMsgVariableIsVariable = "\n\n\nla variable existe d\xE9j\xE0 en temps que variable\n";
constexpr const char* kMsgVariableIsFunction = "\n\n\nla variable existe d\xE9j\xE0 en temps que function\n";
constexpr const char* kMsgVariableIsModel = "\n\n\nla variable existe d\xE9j\xE0 en temps que model\n";
constexpr const char* kMsgVariableIsClass = "\n\n\nla variable existe d\xE9j\xE0 en temps que classe\n";
constexpr const char* kMsgVariableIsNative = "\n\n\nla variable existe d\xE9j\xE0 en temps que function native\n";
constexpr const char* kMsgFunctionIsInstruction = "\n\n\nla fonction existe d\xE9j\xE0 en temps qu'instruction\n";
constexpr const char* kMsgFunctionIsVariable = "\n\n\nla fonction existe d\xE9j\xE0 en temps que variable\n";
constexpr const char* kMsgFunctionIsFunction = "\n\n\nla fonction existe d\xE9j\xE0 en temps que fonction\n";
constexpr const char* kMsgFunctionIsModel = "\n\n\n function existe d\xE9j\xE0 en temps que mod\xE8le\n";
constexpr const char* kMsgFunctionIsClass = "\n\n\n function existe d\xE9j\xE0 en temps que classe\n";
constexpr const char* kMsgFunctionIsNative = "\n\n\n function existe d\xE9j\xE0 en temps que fonction native\n";
constexpr const char* kMsgClassIsInstruction = "\n\n\nla classe existe d\xE9j\xE0 en temps qu'instruction\n";
constexpr const char* kMsgClassIsVariable = "\n\n\nla classe existe d\xE9j\xE0 en temps que variable\n";
constexpr const char* kMsgClassIsFunction = "\n\n\nla classe existe d\xE9j\xE0 en temps que fonction\n";
constexpr const char* kMsgClassIsModel = "\n\n\nla classexiste d\xE9j\xE0 en temps que mod\xE8le\n";
constexpr const char* kMsgClassIsClass = "\n\n\nla class existe d\xE9j\xE0 en temps que classe\n";
constexpr const char* kMsgClassIsNative = "\n\n\nla fonctionexiste d\xE9j\xE0 en temps que fonction native\n";
constexpr const char* kMsgModelIsInstruction = "\n\n\nle mod\xE8le existe d\xE9j\xE0 en temps qu'instruction\n";
constexpr const char* kMsgModelIsVariable = "\n\n\nle mod\xE8le existe d\xE9j\xE0 en temps que variable\n";
constexpr const char* kMsgModelIsFunction = "\n\n\nle mod\xE8le existe d\xE9j\xE0 en temps que function\n";
constexpr const char* kMsgModelIsModel = "\n\n\nle mod\xE8le existe d\xE9j\xE0 en temps que mod\xE8le\n";
constexpr const char* kMsgModelIsClass = "\n\n\nle mod\xE8le existe d\xE9j\xE0 en temps que classe\n";
constexpr const char* kMsgModelIsNative = "\n\n\nla fonction existe d\xE9j\xE0 en temps que fonction native\n";
constexpr const char* kMsgFunctionNameTooLong = "\n\n\nle nom de la fonction est trop long\n";
// The literal is split because a hex escape takes in as many hex digits as follow it: \xE9 run
// into the e of "er" would be read as \xE9e, which does not fit a char. Adjacent literals are
// joined after the escapes are read, so the text still comes out as one word.
constexpr const char* kMsgModelInFunction = "\n\n\nje ne peux pas cr\xE9" "er un mod\xE8le dans une fonction\n";
// No split is needed here: the backslash of the second \xE9 ends the first escape, and s is no hex
// digit. What must not follow an accent directly is a digit or a letter from a to f.
constexpr const char* kMsgTooManyModels = "\n\n\ntrop de mod\xE8le cr\xE9\xE9s\n";
constexpr const char* kMsgClassInFunction = "\n\n\nje ne peux cr\xE9" "er une classe dans une  fonction\n";
constexpr const char* kMsgInvalidName = "le nom est invalide\n\n";
constexpr const char* kMsgNoSuchModel = "ce mod\xE8le n'existe pas\n\n";
// Ends in a space and no newline because the path follows it: RunFile prints this text, then the
// path, then the newline.
constexpr const char* kMsgNoSuchFile = "le fichier n'existe pas ";

// The statement loop and blocks.
constexpr const char* kMsgSyntax =
    "\n\n\nJe suis dubitatif quant \xE0 la pertinence de votre \xE9" "crit\nERREUR DE SYNTAXE...\n";
constexpr const char* kMsgCloseWithoutOpen = "']' sans '['???\n";
constexpr const char* kMsgParseError = "\n\n\nerreur au parsing\n";
constexpr const char* kMsgStackError = "erreur de pile : mauvaise initialisation de variable ?\n";
// CompileBracketBlock prints this one when no end words are set and the next character is not '[',
// and the one below when the block itself compiled but no ']' follows it.
constexpr const char* kMsgExpectOpen = "\n\n\nliste d'instruction, j'attends : '['\n";
constexpr const char* kMsgExpectClose = "\n\n\nliste d'instruction, j'attends : ']'\n";
// Left open at its end: CompileBracketBlock adds the words that could have closed the block, in
// quotes, and then the newline. For the first arm of an if the line ends in 'else''elseif''end'.
constexpr const char* kMsgExpectTerminator = "\n\n\n nerreur -> liste d'instruction : j'attends ";

// Expressions and calls.
constexpr const char* kMsgParameter = "\n\n\nappel de fonction : erreur de param\xE8tre\n";
constexpr const char* kMsgUnknownType = "\n\n\n erreur : je ne peux connaitre le type\n";
constexpr const char* kMsgWrongType = "\n\n\nerreur : pas le bon type\n";
constexpr const char* kMsgNoQuestionMark = "\n\n\nmais o\xF9 est donc '?'\n";
constexpr const char* kMsgListMemberForm =
    "\n\n\n !!!la forme de type : 'me.a_list.0' n'est pas impl\xE9ment\xE9" "e!!!  !!!\n";
constexpr const char* kMsgNoSuchMember = "ce champs n'existe pas\n\n";
// Split for the f of "finition", which is a hex digit too; the accent in the word for operator is
// followed by r and can stay whole.
constexpr const char* kMsgNativeOperatorDefinition = "\n\n\nla d\xE9" "finition de l'op\xE9rateur natif est incorrecte!!!!\n";
constexpr const char* kMsgNativeOperatorType = "\n\n\nl'op\xE9rateur natif ne prends pas le bon type!!!\n";
constexpr const char* kMsgMissingInitData = "il manque des donn\xE9" "e pour initialiser tous les champs...\n";
// There is no newline, so what is printed next continues the line after the space.
constexpr const char* kMsgExpectType = "j'attends le type : ";
// CompileOperands chooses between this and the next by position: operand 0 gives the first text, a
// later one the second. It prints them just for the instructions that ask for numbered reports.
constexpr const char* kMsgParameter1 = "\n\n\nle param\xE8tre 1 est mauvais\n";
constexpr const char* kMsgParameter2 = "\n\n\nle param\xE8tre 2 est mauvais\n";

// Statements and declarations.
constexpr const char* kMsgReturnOutside = "\n\n\nretour hors d'une fonction\n";
// The instructions system and ischar are refused with this text, while isword prints it and lets
// the compilation go on.
constexpr const char* kMsgNotImplemented = "\n\n\nn'est pas encore impl\xE9ment\xE9" "e\n";
constexpr const char* kMsgCallWithoutEnd = "\n\n\n !!!'call' sans 'end'!!!\n";
constexpr const char* kMsgDeclareWithoutEnd = "\n\n\n !!!'declare' sans 'end'!!!\n";
constexpr const char* kMsgParameterCount = "\n\n\nle nombre de param\xE8tre de la fonction diff\xE8re de sa d\xE9" "claration\n";
constexpr const char* kMsgTooManyLocals = "\n\n\ntrop de variables locales...\n";
constexpr const char* kMsgTooManyGlobals = "\n\n\ntrop de variables globales...\n";
constexpr const char* kMsgNoSuchVariable = "\n\n\ncette variable n'existe pas...\n\n";
constexpr const char* kMsgConstant = "\n\n\nceci est une constante, ne peut \xEAtre affact\xE9!!! \n";
constexpr const char* kMsgCannotCreateFunction = "\n\n\nne peut pas cr\xE9" "er cette fonction\n";
constexpr const char* kMsgDeclareInFunction = "\n\n\nne peut pas d\xE9" "clarer un fonction dans une fonction\n";
constexpr const char* kMsgParseFirst = "\n\n\n !!!svp parser avant d'executer!!!\n";
constexpr const char* kMsgAlreadyDeclared = "\n\n\ncette fonction est d\xE9j\xE0 d\xE9" "clar\xE9" "e\n";
constexpr const char* kMsgAssignNone = "\n\n\nje ne peux affecter depuis un NONE_TYPE!!! \n";
constexpr const char* kMsgAlreadyTyped = "using : la variable \xE0 d\xE9j\xE0 \xE9t\xE9 typ\xE9" "e!!!!\n";
constexpr const char* kMsgMemberOfNew = "je ne peux affecter le champs : la variable est un objet natif!!!\n";
constexpr const char* kMsgNoParentClass = "je ne peux h\xE9riter d'une classe qui n'existe pas!!!\n";
constexpr const char* kMsgCannotInherit = "je ne peux pas h\xE9riter!!!\n";
constexpr const char* kMsgRecursiveNew = "!!!recursion infini de 'new' !!!\n";
constexpr const char* kMsgStaticClass = "je ne peux cr\xE9" "er une classe statique!!!\n";

// Limits of the byte code's operand fields: a value that does not fit is
// refused rather than written wrapped.
constexpr const char* kMsgLocalIndexTooLarge = "\n\n\nl'index de la variable locale d\xE9passe 255\n";
// OP_Pop holds its count in one byte. BindExits prints this when an exit would have to drop more
// than 255 values, and sets m_error so that the loop fails.
constexpr const char* kMsgPopTooLarge = "\n\n\ntrop de valeurs \xE0 retirer de la pile (plus de 255)\n";
// 32767 is 2^15 - 1, the greatest distance a signed 16-bit operand can hold; one byte more would
// wrap to a negative distance.
constexpr const char* kMsgJumpTooLong = "\n\n\nle saut est trop long (plus de 32767 octets)\n";
constexpr const char* kMsgTooManyStrings = "\n\n\ntrop de cha\xEEnes de caract\xE8res...\n";
constexpr const char* kMsgTooManyFunctions = "\n\n\ntrop de fonctions...\n";
constexpr const char* kMsgTooManyClasses = "\n\n\ntrop de classes...\n";
constexpr const char* kMsgTooManyArguments = "\n\n\ntrop de param\xE8tres (plus de 254)\n";
constexpr const char* kMsgNumberTooLarge = "\n\n\nle nombre est trop grand\n";
constexpr const char* kMsgExitOutsideLoop = "\n\n\n'exit' hors d'une boucle\n";
constexpr const char* kMsgIncludeOutsideRoot = "le fichier doit \xEAtre dans le dossier des donn\xE9" "es ";
constexpr const char* kMsgIncludeTooDeep = "\n\n\ntrop d'inclusions imbriqu\xE9" "es\n";
// CompileBracketBlock prints this first and then passes TooDeepWords to Fail, which adds the limit
// and the place.
constexpr const char* kMsgTooDeep = "\n\n\nexpression trop imbriqu\xE9" "e\n";

// What a message that names nothing is about, in plain words: printed on
// the line after it (the message itself stays as it is).
inline std::string ConstantWords(const char* kind, const char* name)
{
    // The first literal is wrapped in std::string because kind is a bare pointer: two char
    // pointers cannot be added, while from the first std::string on, + appends. Neither kind nor
    // name may be null.
    return std::string("the ") + kind + " \"" + name + "\" was made by let: a constant cannot be set\n";
}
// Both met types are given because the wanted right type goes with the left one. With op "+", left
// TYPE_STRING, right TYPE_LIST and wanted TYPE_STRING the line reads: the operator "+" met
// TYPE_STRING and TYPE_LIST: its right must be TYPE_STRING.
inline std::string OperatorRightWords(const std::string& op, int32_t left, int32_t right, int32_t wanted)
{
    return "the operator \"" + op + "\" met " + TypeLineName(left) + " and " + TypeLineName(right) +
           ": its right must be " + TypeLineName(wanted) + "\n";
}
inline std::string OperatorLeftWords(const std::string& op, int32_t left)
{
    return "the operator \"" + op + "\" cannot take " + TypeLineName(left) + " on its left\n";
}
inline std::string NoValueWords(const std::string& native)
{
    return "the native \"" + native + "\" gives no value: it cannot stand where a value is needed\n";
}
inline std::string TooDeepWords(uint32_t limit, const std::string& place)
{
    // The place comes straight after the number and a space, so it must read as the rest of the
    // sentence. For blocks the number is kMaxBlockNesting, 256.
    return "expressions and blocks nest deeper than " + std::to_string(limit) + " " + place + "\n";
}
