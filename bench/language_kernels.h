// The benchmark kernels as script source and as Lua 5.4 source, pair by
// pair computing the same checksum, and generators of long sources for
// timing the compilers.
//
// What always holds: a script kernel ends by passing its checksum to the
// bound native "_Result" (a number, or a text whose length is the
// checksum); the Lua kernel returns the same checksum as its chunk's value.
// The script kernels that need natives use "_Twice" (the integer argument
// times two, on the bound class) and the class "Dictionnary"; the host
// registers them. Loops run inside functions on both sides, so both work
// on locals.
//
// Lists are values in the script language, but "set L lastput i L"
// appends to L in place (the copy it stands for is seen by no one), so
// ListAppend costs O(n); ListBuildAndIterate builds its list from one
// literal and walks it. The dictionary finds keys through a hash index.
// GrowthKernels gives the container and text kernels at any size, for
// growth_bench.
#pragma once

#include <string>
#include <vector>

struct LANGUAGE_KERNEL {
    const char* name;
    std::string script;
    std::string lua;
    double checksum;
};

namespace language_kernels {

inline std::string ScriptListLiteral(int n)
{
    std::string text = "[";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i) + (i + 1 < n ? " " : "");
    return text + "]";
}

inline std::string LuaListLiteral(int n)
{
    std::string text = "{";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i) + (i + 1 < n ? ", " : "");
    return text + "}";
}

// Sum of i % 1000 for i below n.
inline double ModuloSum(int n)
{
    const double rest = n % 1000;
    return double(n / 1000) * 499500.0 + rest * (rest - 1) / 2;
}

// Adds the keys 0 .. n - 1 (values i % 1000) to a dictionary, then looks
// each up and sums the values.
inline LANGUAGE_KERNEL Dictionary(const char* name, int n)
{
    const std::string count = std::to_string(n);
    return {name,
            "to kernel n [\n"
            "  set d new Dictionnary\n"
            "  set i 0\n"
            "  while i < n [ d._Add i i % 1000 set i i + 1 ]\n"
            "  set s 0\n"
            "  set i 0\n"
            "  while i < n [ set s s + d._Get i set i i + 1 ]\n"
            "  return s\n"
            "]\n"
            "_Result kernel " + count + "\n",
            "local d = {}\n"
            "for i = 0, " + count + " - 1 do d[i] = i % 1000 end\n"
            "local s = 0\n"
            "for i = 0, " + count + " - 1 do s = s + d[i] end\n"
            "return s\n",
            ModuloSum(n)};
}

}  // namespace language_kernels

// The growth kernels at size n: appending n items to a
// list; walking a list of n items ten times by foreach; adding n keys to a dictionary, then looking each up (once, and
// ten times); adding n items
// to a "Vector", then reading each by index; appending "ab" to a text n
// times. Each pair computes the same checksum.
inline std::vector<LANGUAGE_KERNEL> GrowthKernels(int n)
{
    using namespace language_kernels;
    const std::string count = std::to_string(n);
    std::vector<LANGUAGE_KERNEL> kernels;
    // The count plus the last item: n + (n - 1).
    kernels.push_back({"ListAppend",
                       "to kernel n [\n"
                       "  set L []\n"
                       "  set i 0\n"
                       "  while i < n [ set L lastput i L set i i + 1 ]\n"
                       "  set last item (n - 1 ) L\n"
                       "  return last + count L\n"
                       "]\n"
                       "_Result kernel " + count + "\n",
                       "local l = {}\n"
                       "for i = 0, " + count + " - 1 do l[#l + 1] = i end\n"
                       "return #l + l[#l]\n",
                       2.0 * n - 1});
    // A list of i % 1000 for i below n, walked ten times by foreach.
    kernels.push_back({"ListIterate",
                       "to kernel n [\n"
                       "  set L []\n"
                       "  set i 0\n"
                       "  while i < n [ set L lastput i % 1000 L set i i + 1 ]\n"
                       "  set s 0\n"
                       "  set pass 0\n"
                       "  while pass < 10 [ foreach x in L [ set s s + x ] set pass pass + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel " + count + "\n",
                       "local l = {}\n"
                       "for i = 0, " + count + " - 1 do l[#l + 1] = i % 1000 end\n"
                       "local s = 0\n"
                       "for pass = 1, 10 do for _, v in ipairs(l) do s = s + v end end\n"
                       "return s\n",
                       10.0 * ModuloSum(n)});
    kernels.push_back(Dictionary("DictionaryBuildLookup", n));
    // The lookups apart: the same dictionary built once, then every key
    // looked up ten times (ten lookups and one add an item).
    kernels.push_back({"DictionaryLookupTenTimes",
                       "to kernel n [\n"
                       "  set d new Dictionnary\n"
                       "  set i 0\n"
                       "  while i < n [ d._Add i i % 1000 set i i + 1 ]\n"
                       "  set s 0\n"
                       "  set pass 0\n"
                       "  while pass < 10 [\n"
                       "    set i 0\n"
                       "    while i < n [ set s s + d._Get i set i i + 1 ]\n"
                       "    set pass pass + 1\n"
                       "  ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel " + count + "\n",
                       "local d = {}\n"
                       "for i = 0, " + count + " - 1 do d[i] = i % 1000 end\n"
                       "local s = 0\n"
                       "for pass = 1, 10 do for i = 0, " + count + " - 1 do s = s + d[i] end end\n"
                       "return s\n",
                       10.0 * ModuloSum(n)});
    kernels.push_back({"VectorAddGet",
                       "to kernel n [\n"
                       "  set v new Vector\n"
                       "  set i 0\n"
                       "  while i < n [ v._Add i % 1000 set i i + 1 ]\n"
                       "  set s 0\n"
                       "  set i 0\n"
                       "  while i < n [ set s s + v._Get i set i i + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel " + count + "\n",
                       "local v = {}\n"
                       "for i = 0, " + count + " - 1 do v[#v + 1] = i % 1000 end\n"
                       "local s = 0\n"
                       "for i = 1, " + count + " do s = s + v[i] end\n"
                       "return s\n",
                       ModuloSum(n)});
    // The checksum is the text's length.
    kernels.push_back({"TextAppend",
                       "to kernel n [\n"
                       "  set s \"\"\n"
                       "  set i 0\n"
                       "  while i < n [ set s tostring [s \"ab\"] set i i + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel " + count + "\n",
                       "local s = \"\"\n"
                       "for i = 1, " + count + " do s = s .. \"ab\" end\n"
                       "return #s\n",
                       2.0 * n});
    return kernels;
}

// The floor under VectorAddGet and DictionaryBuildLookup: the same two
// loops, each making one native call on an object per item ("_Count" of an
// empty "Vector"), with no container work. Script only; its checksum is 0.
inline LANGUAGE_KERNEL CallFloorKernel(int n)
{
    const std::string count = std::to_string(n);
    return {"CallFloor",
            "to kernel n [\n"
            "  set v new Vector\n"
            "  set s 0\n"
            "  set i 0\n"
            "  while i < n [ set s s + v._Count set i i + 1 ]\n"
            "  set i 0\n"
            "  while i < n [ set s s + v._Count set i i + 1 ]\n"
            "  return s\n"
            "]\n"
            "_Result kernel " + count + "\n",
            "", 0};
}

// Every kernel, in the order the benchmark reports them.
inline std::vector<LANGUAGE_KERNEL> LanguageKernels()
{
    using namespace language_kernels;
    std::vector<LANGUAGE_KERNEL> kernels;

    // sum of i % 7 for i below 1,000,000: 142857 full cycles of 21, and
    // 999999 % 7 = 0.
    kernels.push_back({"IntegerLoop",
                       "to kernel [\n"
                       "  set s 0\n"
                       "  set i 0\n"
                       "  while i < 1000000 [ set s s + i % 7 set i i + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel\n",
                       "local s = 0\n"
                       "for i = 0, 999999 do s = s + i % 7 end\n"
                       "return s\n",
                       2999997});

    // Each step adds 0.5 * 1.5 - 0.5 = 0.25, exact in single and double
    // precision: 100,000 steps give 25000.
    kernels.push_back({"FloatArithmetic",
                       "to kernel [\n"
                       "  set f 0.0\n"
                       "  set i 0\n"
                       "  while i < 100000 [ set f f + 0.5 * 1.5 - 0.5 set i i + 1 ]\n"
                       "  return integer f\n"
                       "]\n"
                       "_Result kernel\n",
                       "local f = 0.0\n"
                       "for i = 0, 99999 do f = f + 0.5 * 1.5 - 0.5 end\n"
                       "return math.floor(f)\n",
                       25000});

    kernels.push_back({"Fib27",
                       "to fib n [ if n < 2 [ return n ] return (fib n - 1 ) + (fib n - 2 ) ]\n"
                       "_Result fib 27\n",
                       "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                       "return fib(27)\n",
                       196418});

    // 100,000 method calls adding i % 10: 10,000 times 45.
    kernels.push_back({"MethodDispatch",
                       "class Acc\n"
                       "  set total 0\n"
                       "  to add v : set me.total me.total + v end\n"
                       "end\n"
                       "to kernel [\n"
                       "  set a new Acc\n"
                       "  set i 0\n"
                       "  while i < 100000 [ a.add: i % 10 ? set i i + 1 ]\n"
                       "  return a.total\n"
                       "]\n"
                       "_Result kernel\n",
                       "local Acc = {}\n"
                       "Acc.__index = Acc\n"
                       "function Acc:add(v) self.total = self.total + v end\n"
                       "local a = setmetatable({total = 0}, Acc)\n"
                       "for i = 0, 99999 do a:add(i % 10) end\n"
                       "return a.total\n",
                       450000});

    // A list of 0 .. 3999 from one literal, summed by walking it (the
    // literal's code, six bytes an item, must stay within the two-byte jump
    // that passes over the function body).
    kernels.push_back({"ListBuildAndIterate",
                       "to kernel [\n"
                       "  set L " + ScriptListLiteral(4000) + "\n"
                       "  set s 0\n"
                       "  foreach x in L [ set s s + x ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel\n",
                       "local l = " + LuaListLiteral(4000) + "\n"
                       "local s = 0\n"
                       "for _, v in ipairs(l) do s = s + v end\n"
                       "return s\n",
                       7998000});

    // 2000 appends (sum of 0 .. 1999 = 1999000).
    kernels.push_back({"ListAppend",
                       "to kernel [\n"
                       "  set L []\n"
                       "  set i 0\n"
                       "  while i < 2000 [ set L lastput i L set i i + 1 ]\n"
                       "  set s 0\n"
                       "  foreach x in L [ set s s + x ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel\n",
                       "local l = {}\n"
                       "for i = 0, 1999 do l[#l + 1] = i end\n"
                       "local s = 0\n"
                       "for _, v in ipairs(l) do s = s + v end\n"
                       "return s\n",
                       1999000});

    // 10,000 text keys "k0" .. "k9999" (values i % 1000) added to a
    // dictionary, then each looked up by a key made afresh, the values
    // summed.
    kernels.push_back({"DictionaryTextKeys",
                       "to kernel n [\n"
                       "  set d new Dictionnary\n"
                       "  set i 0\n"
                       "  while i < n [ d._Add tostring [\"k\" i] i % 1000 set i i + 1 ]\n"
                       "  set s 0\n"
                       "  set i 0\n"
                       "  while i < n [ set s s + d._Get tostring [\"k\" i] set i i + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel 10000\n",
                       "local d = {}\n"
                       "for i = 0, 9999 do d[\"k\" .. i] = i % 1000 end\n"
                       "local s = 0\n"
                       "for i = 0, 9999 do s = s + d[\"k\" .. i] end\n"
                       "return s\n",
                       ModuloSum(10000)});
    kernels.push_back(Dictionary("Dictionary100", 100));
    kernels.push_back(Dictionary("Dictionary1000", 1000));
    kernels.push_back(Dictionary("Dictionary10000", 10000));

    // 1000 appends of "ab": a text of 2000 characters (the checksum is its
    // length).
    kernels.push_back({"TextBuilding",
                       "to kernel [\n"
                       "  set s \"\"\n"
                       "  set i 0\n"
                       "  while i < 1000 [ set s tostring [s \"ab\"] set i i + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel\n",
                       "local s = \"\"\n"
                       "for i = 1, 1000 do s = s .. \"ab\" end\n"
                       "return #s\n",
                       2000});

    // 100,000 objects of which one at a time is reachable: the arena fills
    // and is collected again and again.
    kernels.push_back({"AllocationWithCollection",
                       "class Node set v 0 set w 0 end\n"
                       "to kernel [\n"
                       "  set keep 0\n"
                       "  set i 0\n"
                       "  while i < 100000 [ set n new Node set n.v i set keep n.v set i i + 1 ]\n"
                       "  return keep\n"
                       "]\n"
                       "_Result kernel\n",
                       "local keep = 0\n"
                       "for i = 0, 99999 do local n = {v = 0, w = 0} n.v = i keep = n.v end\n"
                       "return keep\n",
                       99999});

    // 30,000 native calls: the sum of 2 i for i below 30,000.
    kernels.push_back({"NativeCalls",
                       "to kernel [\n"
                       "  set s 0\n"
                       "  set i 0\n"
                       "  while i < 30000 [ set s s + _Twice i set i i + 1 ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel\n",
                       "local s = 0\n"
                       "for i = 0, 29999 do s = s + twice(i) end\n"
                       "return s\n",
                       899970000});

    // A HUD line per frame for 2,000 frames: words and numbers (two whole,
    // two fractional, printed with six decimals) joined into one text. The
    // checksum is the last line's length: "Score: 19990  Lives: 4  Time:
    // 499.750000  Speed: 2998.500000 km/h", 7 + 5 + 9 + 1 + 8 + 10 + 9 + 11
    // + 5 = 65.
    kernels.push_back({"HudTextJoin",
                       "to kernel [\n"
                       "  set s \"\"\n"
                       "  set i 0\n"
                       "  while i < 2000 [\n"
                       "    set score i * 10\n"
                       "    set lives i % 5\n"
                       "    set time i * 0.25\n"
                       "    set speed i * 1.5\n"
                       "    set s tostring [\"Score: \" score \"  Lives: \" lives \"  Time: \" time \"  Speed: \" speed \" km/h\"]\n"
                       "    set i i + 1\n"
                       "  ]\n"
                       "  return s\n"
                       "]\n"
                       "_Result kernel\n",
                       "local s\n"
                       "for i = 0, 1999 do\n"
                       "  local score, lives, time, speed = i * 10, i % 5, i * 0.25, i * 1.5\n"
                       "  s = \"Score: \" .. score .. \"  Lives: \" .. lives .. \"  Time: \" .. string.format(\"%f\", time) ..\n"
                       "      \"  Speed: \" .. string.format(\"%f\", speed) .. \" km/h\"\n"
                       "end\n"
                       "return #s\n",
                       65});
    return kernels;
}

// A script of `lines` lines (a multiple of 8) for timing the compiler:
// blocks of a function with a loop and a branch and a global set from a
// call. Names stay well below the table limits (one global and one
// function per block).
inline std::string GenerateScript(int lines)
{
    std::string text;
    for (int block = 0; block < lines / 8; ++block) {
        const std::string n = std::to_string(block);
        text += "to f" + n + " a b [\n";
        text += "  set c a * b + " + n + "\n";
        text += "  set i 0\n";
        text += "  while i < 3 [ set c c + i set i i + 1 ]\n";
        text += "  if c > 10 [ set c c - 1 ] [ set c c + 1 ]\n";
        text += "  return c\n";
        text += "]\n";
        text += "set g" + n + " f" + n + " 1 2\n";
    }
    return text;
}

// The same program in Lua, line for line.
inline std::string GenerateLua(int lines)
{
    std::string text;
    for (int block = 0; block < lines / 8; ++block) {
        const std::string n = std::to_string(block);
        text += "function f" + n + "(a, b)\n";
        text += "  local c = a * b + " + n + "\n";
        text += "  local i = 0\n";
        text += "  while i < 3 do c = c + i i = i + 1 end\n";
        text += "  if c > 10 then c = c - 1 else c = c + 1 end\n";
        text += "  return c\n";
        text += "end\n";
        text += "g" + n + " = f" + n + "(1, 2)\n";
    }
    return text;
}

// A script that leaves n objects of two fields alive in the global list
// "keep" (built from one literal at the top level, where no jump passes
// over it), for timing one full collection with that many live objects.
inline std::string GenerateLiveObjectsScript(int n)
{
    std::string text = "class Node set v 0 set w 0 end\nset keep [";
    for (int i = 0; i < n; ++i)
        text += " new Node";
    return text + " ]\n";
}

// The same live set in Lua: n tables of two fields in a global table.
inline std::string GenerateLiveObjectsLua(int n)
{
    return "keep = {}\nfor i = 1, " + std::to_string(n) + " do keep[i] = {v = 0, w = 0} end\n";
}

// A complete binary tree of five-field objects, 2^(depth + 1) - 1 of them,
// kept in the global "keep"; with `garbage`, every node is followed by an
// object that nothing keeps.
inline std::string GenerateTreeScript(int depth, bool garbage)
{
    return std::string("class Node set a 0 set b 0 set c 0 set d 0 set e 0 end\n"
                       "to build depth [\n"
                       "  set n new Node\n") +
           (garbage ? "  set g new Node\n" : "") +
           "  if depth > 0 [ set n.a build depth - 1 set n.b build depth - 1 ]\n"
           "  return n\n"
           "]\n"
           "set keep build " + std::to_string(depth) + "\n";
}

// The same tree in Lua.
inline std::string GenerateTreeLua(int depth, bool garbage)
{
    return std::string("local function build(depth)\n"
                       "  local n = {a = 0, b = 0, c = 0, d = 0, e = 0}\n") +
           (garbage ? "  local g = {a = 0, b = 0, c = 0, d = 0, e = 0}\n" : "") +
           "  if depth > 0 then n.a = build(depth - 1) n.b = build(depth - 1) end\n"
           "  return n\n"
           "end\n"
           "keep = nil\n"
           "keep = build(" + std::to_string(depth) + ")\n";
}
