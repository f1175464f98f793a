/* The binary interface of script plug-ins: what a plug-in library offers
 * so that scripts can load it ("_LoadPlugin") and call its numbered
 * functions ("_CallPlugin") with booleans, integers, floats and texts.
 *
 * A plug-in is a shared library that exports, with C linkage:
 *
 *   ZANT_PLUGIN_INTERFACE* GetInterface(void);
 *       Answers the library's interface object, or null (the load then
 *       fails). Called once per load; loading the same library twice calls
 *       it twice and gives the script two plug-in ids.
 *   void ReleaseInterface(ZANT_PLUGIN_INTERFACE* pluginInterface);
 *       Optional. Called with the pointer GetInterface answered when the
 *       scripted object that loaded the plug-in is reset or destroyed,
 *       just before the library is unloaded. A library without it is
 *       unloaded without that call.
 *
 * The interface object begins with a pointer to a table of operations,
 * ZANT_PLUGIN_OPERATIONS; a plug-in may keep its own state after that
 * pointer. Every operation receives the interface object first. The table
 * keeps one slot before the operations (slot 0) that is never called; the
 * 13 operations follow in a fixed order, and every one of them must be set
 * (a table with a missing operation is refused at load).
 *
 * One call of a plug-in function, as the script system makes it:
 *   n = GetParamCount(f)               -1: the function does not exist
 *   Begin()
 *   for i in 0 .. n-1: t = GetParamType(f, i), then one of PushBool,
 *                      PushInt, PushFloat or PushText, as t asks
 *   Call(f)
 *   r = GetResultType(f), then GetBool, GetInt, GetFloat or GetText as r
 *                      asks; any other r: the call has no result.
 * A parameter of the wrong type stops the sequence after the parameters
 * already pushed: Call is not made.
 *
 * Type codes: 1 boolean, 2 integer, 3 float, 4 text. Texts are
 * zero-terminated UTF-8 both ways. A text pushed is valid only during the
 * PushText call. GetText receives a buffer and its size (1024 bytes) and
 * writes a zero-terminated text that fits it. GetBool writes a 32-bit slot
 * whose low byte is the result (0 false, anything else true).
 *
 * Operations run on the script system's main thread, inside the native
 * call, one at a time.
 */
#ifndef ZANT_PLUGIN_H
#define ZANT_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZANT_PLUGIN_TYPE_BOOLEAN = 1,
    ZANT_PLUGIN_TYPE_INTEGER = 2,
    ZANT_PLUGIN_TYPE_FLOAT = 3,
    ZANT_PLUGIN_TYPE_TEXT = 4
};

/* The size of the buffer GetText writes into. */
#define ZANT_PLUGIN_TEXT_SIZE 1024

typedef struct ZANT_PLUGIN_INTERFACE ZANT_PLUGIN_INTERFACE;

typedef struct ZANT_PLUGIN_OPERATIONS {
    /* slot 0: never called; may be null */
    void (*reserved)(ZANT_PLUGIN_INTERFACE* self);
    /* 1: number of parameters of the function, -1 when it does not exist */
    int32_t (*GetParamCount)(ZANT_PLUGIN_INTERFACE* self, int32_t function);
    /* 2: type code of parameter `index` (from 0) of the function */
    int32_t (*GetParamType)(ZANT_PLUGIN_INTERFACE* self, int32_t function, int32_t index);
    /* 3: type code of the function's result; any other value: no result */
    int32_t (*GetResultType)(ZANT_PLUGIN_INTERFACE* self, int32_t function);
    /* 4: once before the parameters of a call */
    void (*Begin)(ZANT_PLUGIN_INTERFACE* self);
    /* 5: a boolean parameter, 0 or 1 */
    void (*PushBool)(ZANT_PLUGIN_INTERFACE* self, uint8_t value);
    /* 6: a text parameter, valid only during this call */
    void (*PushText)(ZANT_PLUGIN_INTERFACE* self, const char* utf8);
    /* 7: an integer parameter */
    void (*PushInt)(ZANT_PLUGIN_INTERFACE* self, int32_t value);
    /* 8: a float parameter */
    void (*PushFloat)(ZANT_PLUGIN_INTERFACE* self, float value);
    /* 9: runs the function with the parameters pushed since Begin */
    void (*Call)(ZANT_PLUGIN_INTERFACE* self, int32_t function);
    /* 10: the text result, zero-terminated, into buffer[size] */
    void (*GetText)(ZANT_PLUGIN_INTERFACE* self, char* buffer, int32_t size);
    /* 11: the boolean result in the low byte of *slot */
    void (*GetBool)(ZANT_PLUGIN_INTERFACE* self, uint32_t* slot);
    /* 12: the integer result */
    void (*GetInt)(ZANT_PLUGIN_INTERFACE* self, int32_t* value);
    /* 13: the float result */
    void (*GetFloat)(ZANT_PLUGIN_INTERFACE* self, float* value);
} ZANT_PLUGIN_OPERATIONS;

struct ZANT_PLUGIN_INTERFACE {
    const ZANT_PLUGIN_OPERATIONS* operations;
};

/* The exports' types, for loaders and for plug-ins that want to check
 * their own declarations against them. */
typedef ZANT_PLUGIN_INTERFACE* (*ZANT_PLUGIN_GET_INTERFACE)(void);
typedef void (*ZANT_PLUGIN_RELEASE_INTERFACE)(ZANT_PLUGIN_INTERFACE* pluginInterface);

#ifdef __cplusplus
}
#endif

#endif /* ZANT_PLUGIN_H */
