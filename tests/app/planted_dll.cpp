// A DLL that someone could plant in the folder a program is started in. Its content does not
// matter: only whether the loader finds it.
extern "C" __declspec(dllexport) int plantedDll()
{
    return 42;
}
