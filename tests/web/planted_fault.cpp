// A module that fails as a fault in the program would, for the web test:
// served as the page's own cellgarth2.js and cellgarth2.wasm and linked with
// the page's options (Asyncify among them), it traps (WebAssembly's
// unreachable), throws a C++ exception that nothing catches or aborts (the
// C library's abort), at once or after giving the browser its turn, as the
// page's address asks:
//   ?trap  ?trap-later  ?throw-later  ?abort-later
// The page must say that it stopped, once, in one line.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

int main()
{
    // 0 trap, 1 trap-later, 2 throw-later, 3 abort-later; -1 for anything else.
    const int how =
        emscripten_run_script_int("['?trap', '?trap-later', '?throw-later', '?abort-later'].indexOf(location.search)");
    if (how < 0) {
        std::printf("planted_fault: no such fault\n");
        return 2;
    }
    if (how > 0) {
        // The browser's turn: what follows runs from a timer, as the
        // program's frames do.
        emscripten_sleep(100);
    }
    if (how == 2) {
        throw std::runtime_error("planted");
    }
    if (how == 3) {
        std::abort();
    }
    __builtin_trap();
}
