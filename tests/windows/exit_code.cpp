// cellgarth2_exit_code.exe STATUS_FILE PROGRAM [ARGUMENT...]
// Runs PROGRAM with the arguments and this process's standard handles,
// waits for it, and writes the exit code that Windows gives it into
// STATUS_FILE, as one decimal line, before this process ends with that code.
//
// Under Wine, a process whose exit is slow (a loaded machine) may have its
// Unix process killed by Wine's server after Windows has recorded its end,
// so the Unix status that the shell sees is not the program's: the test
// reads the exit code that Windows recorded from STATUS_FILE instead.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// One argument quoted for CommandLineToArgvW and the C runtime: backslashes
// are literal except before a double quote, where they are doubled.
std::wstring Quoted(const wchar_t* argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t* c = argument; *c != L'\0'; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        if (*c == L'"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += *c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        std::fputs("usage: cellgarth2_exit_code.exe STATUS_FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    std::wstring command = Quoted(arguments[2]);
    for (int i = 3; i < count; ++i) command += L" " + Quoted(arguments[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(arguments[2], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "cellgarth2_exit_code.exe: could not start the program (error %lu)\n", GetLastError());
        return 2;
    }
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &code)) {
        std::fprintf(stderr, "cellgarth2_exit_code.exe: could not read the program's exit code (error %lu)\n",
                     GetLastError());
        return 2;
    }
    FILE* status = _wfopen(arguments[1], L"w");
    if (status == nullptr || std::fprintf(status, "%lu\n", code) < 0 || std::fclose(status) != 0) {
        std::fputs("cellgarth2_exit_code.exe: could not write the status file\n", stderr);
        return 2;
    }
    return static_cast<int>(code);
}
