// What a failed run means, in plain words, for a game maker: the line the
// run loop writes after its own report (the opcode's name with sp and pc,
// or one of the VM's texts), which stays as it is.
#pragma once

#include <cstdint>
#include <string>

// "what happened: ..." and a line feed, for an instruction whose handler
// failed.
std::string InstructionFailureWords(uint8_t opcode);
// The same for a full stack of values or calls in the named function
// (empty: the code outside functions).
std::string StackFullWords(const char* functionName);
