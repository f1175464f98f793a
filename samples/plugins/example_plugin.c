/* An example script plug-in: six numbered functions that between them take
 * and answer every type the interface knows, for game authors to start
 * from and for the tests of the plug-in natives.
 *
 *   0 Add      (integer, integer)               -> integer: the sum
 *   1 Multiply (float, float)                   -> float: the product
 *   2 Not      (boolean)                        -> boolean: the negation
 *   3 Greet    (text)                           -> text: "Bonjour, <text>!"
 *   4 Describe (boolean, integer, float, text)  -> text:
 *                 "bool=<0|1> int=<%d> float=<%f> text=<text>"
 *   5 Count    ()                               -> no result (type 0);
 *                 counts its calls
 *
 * A script uses it as (a relative path is taken from the current folder):
 *   set id _LoadPlugin "plugins/libzant_example_plugin.so"
 *   set sum _CallPlugin id 0 [2 3]
 *
 * What always holds: every interface has its own pushed parameters; texts
 * are copied while PushText runs (the pointer is not valid afterwards) and
 * cut to the parameter buffer; results are written within the size the
 * caller gives. Besides the two interface exports, the library exports two
 * counters that tests read: the interfaces released, the calls made.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/script/program/zant_plugin.h"

#define EXPORT __attribute__((visibility("default")))

enum { MAX_PARAMETERS = 4, MAX_TEXT = 256, FUNCTION_COUNT = 6 };

typedef struct PARAMETER {
    int32_t type;
    uint8_t boolean;
    int32_t integer;
    float number;
    char text[MAX_TEXT];
} PARAMETER;

typedef struct EXAMPLE {
    ZANT_PLUGIN_INTERFACE base; /* first, so the interface pointer is the example */
    PARAMETER parameters[MAX_PARAMETERS];
    int32_t pushed;
    /* the result of the last call */
    uint8_t boolean;
    int32_t integer;
    float number;
    char text[ZANT_PLUGIN_TEXT_SIZE];
} EXAMPLE;

static const int32_t s_parameterTypes[FUNCTION_COUNT][MAX_PARAMETERS + 1] = {
    /* the count, then the types */
    {2, ZANT_PLUGIN_TYPE_INTEGER, ZANT_PLUGIN_TYPE_INTEGER},
    {2, ZANT_PLUGIN_TYPE_FLOAT, ZANT_PLUGIN_TYPE_FLOAT},
    {1, ZANT_PLUGIN_TYPE_BOOLEAN},
    {1, ZANT_PLUGIN_TYPE_TEXT},
    {4, ZANT_PLUGIN_TYPE_BOOLEAN, ZANT_PLUGIN_TYPE_INTEGER, ZANT_PLUGIN_TYPE_FLOAT, ZANT_PLUGIN_TYPE_TEXT},
    {0},
};
static const int32_t s_resultTypes[FUNCTION_COUNT] = {
    ZANT_PLUGIN_TYPE_INTEGER, ZANT_PLUGIN_TYPE_FLOAT, ZANT_PLUGIN_TYPE_BOOLEAN,
    ZANT_PLUGIN_TYPE_TEXT,    ZANT_PLUGIN_TYPE_TEXT,  0,
};

static int32_t s_releaseCount = 0;
static int32_t s_callCount = 0;

static EXAMPLE* Example(ZANT_PLUGIN_INTERFACE* self) { return (EXAMPLE*)self; }

static int Known(int32_t function) { return function >= 0 && function < FUNCTION_COUNT; }

static int32_t GetParamCount(ZANT_PLUGIN_INTERFACE* self, int32_t function)
{
    (void)self;
    return Known(function) ? s_parameterTypes[function][0] : -1;
}

static int32_t GetParamType(ZANT_PLUGIN_INTERFACE* self, int32_t function, int32_t index)
{
    (void)self;
    if (!Known(function) || index < 0 || index >= s_parameterTypes[function][0])
        return 0;
    return s_parameterTypes[function][index + 1];
}

static int32_t GetResultType(ZANT_PLUGIN_INTERFACE* self, int32_t function)
{
    (void)self;
    return Known(function) ? s_resultTypes[function] : 0;
}

static void Begin(ZANT_PLUGIN_INTERFACE* self) { Example(self)->pushed = 0; }

/* The next parameter slot, or null when more were pushed than any function takes. */
static PARAMETER* Next(ZANT_PLUGIN_INTERFACE* self, int32_t type)
{
    EXAMPLE* example = Example(self);
    if (example->pushed >= MAX_PARAMETERS)
        return NULL;
    PARAMETER* parameter = &example->parameters[example->pushed++];
    memset(parameter, 0, sizeof *parameter);
    parameter->type = type;
    return parameter;
}

static void PushBool(ZANT_PLUGIN_INTERFACE* self, uint8_t value)
{
    PARAMETER* parameter = Next(self, ZANT_PLUGIN_TYPE_BOOLEAN);
    if (parameter)
        parameter->boolean = value ? 1 : 0;
}

static void PushText(ZANT_PLUGIN_INTERFACE* self, const char* utf8)
{
    PARAMETER* parameter = Next(self, ZANT_PLUGIN_TYPE_TEXT);
    if (parameter && utf8)
        snprintf(parameter->text, sizeof parameter->text, "%s", utf8);
}

static void PushInt(ZANT_PLUGIN_INTERFACE* self, int32_t value)
{
    PARAMETER* parameter = Next(self, ZANT_PLUGIN_TYPE_INTEGER);
    if (parameter)
        parameter->integer = value;
}

static void PushFloat(ZANT_PLUGIN_INTERFACE* self, float value)
{
    PARAMETER* parameter = Next(self, ZANT_PLUGIN_TYPE_FLOAT);
    if (parameter)
        parameter->number = value;
}

static void Call(ZANT_PLUGIN_INTERFACE* self, int32_t function)
{
    EXAMPLE* example = Example(self);
    const PARAMETER* p = example->parameters;
    ++s_callCount;
    /* The host pushes what GetParamType asks for; a function only reads its
     * parameters when as many arrived. */
    if (!Known(function) || example->pushed != s_parameterTypes[function][0])
        return;
    switch (function) {
    case 0: example->integer = (int32_t)((uint32_t)p[0].integer + (uint32_t)p[1].integer); break;
    case 1: example->number = p[0].number * p[1].number; break;
    case 2: example->boolean = p[0].boolean ? 0 : 1; break;
    case 3: snprintf(example->text, sizeof example->text, "Bonjour, %s!", p[0].text); break;
    case 4:
        snprintf(example->text, sizeof example->text, "bool=%d int=%d float=%f text=%s", p[0].boolean,
                 (int)p[1].integer, (double)p[2].number, p[3].text);
        break;
    default: break;
    }
}

static void GetText(ZANT_PLUGIN_INTERFACE* self, char* buffer, int32_t size)
{
    if (buffer && size > 0)
        snprintf(buffer, (size_t)size, "%s", Example(self)->text);
}

static void GetBool(ZANT_PLUGIN_INTERFACE* self, uint32_t* slot)
{
    if (slot)
        *slot = Example(self)->boolean;
}

static void GetInt(ZANT_PLUGIN_INTERFACE* self, int32_t* value)
{
    if (value)
        *value = Example(self)->integer;
}

static void GetFloat(ZANT_PLUGIN_INTERFACE* self, float* value)
{
    if (value)
        *value = Example(self)->number;
}

static const ZANT_PLUGIN_OPERATIONS s_operations = {
    NULL,    GetParamCount, GetParamType, GetResultType, Begin,   PushBool, PushText,
    PushInt, PushFloat,     Call,         GetText,       GetBool, GetInt,   GetFloat,
};

EXPORT ZANT_PLUGIN_INTERFACE* GetInterface(void)
{
    EXAMPLE* example = (EXAMPLE*)calloc(1, sizeof *example);
    if (!example)
        return NULL;
    example->base.operations = &s_operations;
    return &example->base;
}

EXPORT void ReleaseInterface(ZANT_PLUGIN_INTERFACE* pluginInterface)
{
    ++s_releaseCount;
    free(pluginInterface);
}

EXPORT int32_t ExamplePluginReleaseCount(void) { return s_releaseCount; }
EXPORT int32_t ExamplePluginCallCount(void) { return s_callCount; }
