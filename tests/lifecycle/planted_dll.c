/* A DLL planted beside a program under the name of a system DLL, as a web
 * page or another program could drop it in a downloads folder. Loaded into a
 * process, it writes "<its own path>.loaded" naming that process, and ends
 * the process at once with exit code 99 (so that a program that loads it
 * stops there, with a mark, instead of running on without the real DLL's
 * functions). Built once per name (tests/lifecycle/CMakeLists.txt). */
#include <windows.h>

BOOL WINAPI DllMainCRTStartup(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    WCHAR mark[MAX_PATH + 8];
    WCHAR program[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, mark, MAX_PATH);
    const DWORD p = GetModuleFileNameW(NULL, program, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        lstrcatW(mark, L".loaded");
        HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            if (p > 0 && p < MAX_PATH)
                WriteFile(file, program, p * sizeof(WCHAR), &written, NULL);
            CloseHandle(file);
        }
    }
    TerminateProcess(GetCurrentProcess(), 99);
    return FALSE;
}
