/* Reads "Swearing Off" the way the game does, through the Windows registry
 * calls, and prints it from both views:
 *   64: <value>   the key opened as a 64-bit program sees it
 *   32: <value>   opened with KEY_WOW64_32KEY, as a 32-bit game sees it
 * <value> is the number of a REG_DWORD, "missing" when the key or value is
 * absent, or "type N" for anything else. */
#include <stdio.h>
#include <windows.h>

static void show(const char *label, REGSAM view)
{
    HKEY key;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Palimor Interactive\\Quellmark", 0, KEY_READ | view, &key);
    if (rc != ERROR_SUCCESS) {
        printf("%s: missing\n", label);
        return;
    }
    rc = RegQueryValueExA(key, "Swearing Off", NULL, &type, (BYTE *)&value, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        printf("%s: missing\n", label);
    else if (type != REG_DWORD)
        printf("%s: type %lu\n", label, (unsigned long)type);
    else
        printf("%s: %lu\n", label, (unsigned long)value);
}

int main(void)
{
    show("64", KEY_WOW64_64KEY);
    show("32", KEY_WOW64_32KEY);
    fflush(stdout);
    return 0;
}
