// Packed vertex float registers. A vertex shader whose function says that
// it reads only the float registers its constant table names
// (ShaderSource::readsTableFloatsOnly) gets a program whose `vc` array
// holds just those registers: the table's ranges laid end to end. Its
// source's reads `vc[expr]` become `vc[zant_vcAt(expr)]`, zant_vcAt mapping
// a register number to its packed element; the device sends a changed
// register of a range to its element and no register outside the ranges.
//
// Why: GL keeps the whole of an array read by computed indices (the light
// loops read `vc[r + k]`), so every draw that changes the world rows made
// the driver copy all 256 registers of the stage; packed, it copies the few
// dozen the stage reads.
//
// What always holds: the ranges are sorted, neither overlap nor touch, lie
// within the register file, and their elements follow one another from 0;
// `elements` is the sum of their counts. One packing is built per stage and
// serves both its program text and its uploads.
#pragma once

#include <string>
#include <vector>

namespace gfx {

struct ShaderConstant;

struct RegisterPacking {
    struct Range {
        int first;    // first register
        int count;    // registers
        int element;  // the packed element of `first`
    };
    std::vector<Range> ranges;
    int elements = 0;

    // The float registers a constant table names, of a file of `registers`
    // registers, merged into ranges and packed.
    static RegisterPacking FromTable(const std::vector<ShaderConstant>& constants, int registers);
    // GLSL defining zant_vcAt (int and uint register numbers).
    std::string IndexFunction() const;
};

// The source text with every read of the vertex float registers, `vc[expr]`
// (vc a whole identifier, the brackets matched, comments left alone), made
// `vc[zant_vcAt(expr)]`. Lines keep their numbers: nothing but the call is
// added.
std::string PackRegisterReads(const std::string& text);

} // namespace gfx
