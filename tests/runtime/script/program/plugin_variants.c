/* Libraries that are not proper plug-ins, for the tests of "_LoadPlugin":
 * built several times, one variant per definition.
 *
 *   PLUGIN_NOT_A_PLUGIN       exports no "GetInterface"
 *   PLUGIN_NULL_INTERFACE     "GetInterface" answers null
 *   PLUGIN_NO_RELEASE         a working interface without "ReleaseInterface":
 *                             function 0 takes nothing and answers 7
 *   PLUGIN_INCOMPLETE         an interface whose GetText is missing; its
 *                             "ReleaseInterface" counts the releases
 *
 * Every variant exports VariantReleaseCount (0 where nothing is released).
 */
#include <stddef.h>

#include "runtime/script/program/zant_plugin.h"

#define EXPORT __attribute__((visibility("default")))

static int32_t s_releaseCount = 0;

EXPORT int32_t VariantReleaseCount(void) { return s_releaseCount; }

#if defined(PLUGIN_NULL_INTERFACE)

EXPORT ZANT_PLUGIN_INTERFACE* GetInterface(void) { return NULL; }
EXPORT void ReleaseInterface(ZANT_PLUGIN_INTERFACE* pluginInterface)
{
    (void)pluginInterface;
    ++s_releaseCount;
}

#elif defined(PLUGIN_NO_RELEASE) || defined(PLUGIN_INCOMPLETE)

static int32_t GetParamCount(ZANT_PLUGIN_INTERFACE* self, int32_t function) { return function == 0 ? 0 : -1; }
static int32_t GetParamType(ZANT_PLUGIN_INTERFACE* self, int32_t function, int32_t index) { return 0; }
static int32_t GetResultType(ZANT_PLUGIN_INTERFACE* self, int32_t function) { return ZANT_PLUGIN_TYPE_INTEGER; }
static void Begin(ZANT_PLUGIN_INTERFACE* self) {}
static void PushBool(ZANT_PLUGIN_INTERFACE* self, uint8_t value) {}
static void PushText(ZANT_PLUGIN_INTERFACE* self, const char* utf8) {}
static void PushInt(ZANT_PLUGIN_INTERFACE* self, int32_t value) {}
static void PushFloat(ZANT_PLUGIN_INTERFACE* self, float value) {}
static void Call(ZANT_PLUGIN_INTERFACE* self, int32_t function) {}
/* Unused by the incomplete variant, which leaves its slot empty. */
__attribute__((unused)) static void GetText(ZANT_PLUGIN_INTERFACE* self, char* buffer, int32_t size) {}
static void GetBool(ZANT_PLUGIN_INTERFACE* self, uint32_t* slot) {}
static void GetInt(ZANT_PLUGIN_INTERFACE* self, int32_t* value) { *value = 7; }
static void GetFloat(ZANT_PLUGIN_INTERFACE* self, float* value) {}

#if defined(PLUGIN_INCOMPLETE)
#define TEXT_OPERATION NULL
#else
#define TEXT_OPERATION GetText
#endif

static const ZANT_PLUGIN_OPERATIONS s_operations = {
    NULL,    GetParamCount, GetParamType, GetResultType,  Begin,   PushBool, PushText,
    PushInt, PushFloat,     Call,         TEXT_OPERATION, GetBool, GetInt,   GetFloat,
};
static ZANT_PLUGIN_INTERFACE s_interface = {&s_operations};

EXPORT ZANT_PLUGIN_INTERFACE* GetInterface(void) { return &s_interface; }

#if defined(PLUGIN_INCOMPLETE)
EXPORT void ReleaseInterface(ZANT_PLUGIN_INTERFACE* pluginInterface)
{
    if (pluginInterface == &s_interface)
        ++s_releaseCount;
}
#endif

#else /* PLUGIN_NOT_A_PLUGIN */

EXPORT int32_t NotAPlugin(void) { return 1; }

#endif
