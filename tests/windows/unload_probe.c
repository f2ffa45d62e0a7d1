/* A host that initialises the plugin and unloads it without de-initialising it, as a host may while
 * scanning its plugin folder. The unload must return (joining a thread while Windows unloads a DLL
 * waits forever on the loader lock) and no thread of the plugin may run on in the unloaded code.
 * Usage: unload_probe PLUGIN.dll */
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

typedef union {
    uint32_t UIntValue;
    void* PointerValue;
} Mixed;
typedef Mixed(__stdcall* PlugMain)(uint32_t code, Mixed input, void* instance);

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: unload_probe PLUGIN.dll\n");
        return 2;
    }
    HMODULE plugin = LoadLibraryA(argv[1]);
    PlugMain plugMain = plugin ? (PlugMain)(void*)GetProcAddress(plugin, "plugMain") : NULL;
    if (!plugMain) {
        fprintf(stderr, "unload_probe: cannot load %s\n", argv[1]);
        return 1;
    }
    Mixed none = {0};
    none.PointerValue = NULL;
    const uint32_t initialised = plugMain(34, none, NULL).UIntValue;
    const uint32_t parameters = plugMain(4, none, NULL).UIntValue;
    FreeLibrary(plugin);
    /* A thread the plugin left running inside the unloaded DLL would fault now. */
    Sleep(1000);
    printf("initialise %u, %u parameters, unloaded\n", initialised, parameters);
    return initialised == 0 && parameters == 44 ? 0 : 1;
}
