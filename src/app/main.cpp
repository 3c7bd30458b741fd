// Cellgarth 2: opens its window and presents its pixel buffer every frame until closed.
#include "app/CEvents.h"
#include "display/CScreen.h"

// SDL's header takes main over on platforms where SDL supplies the process entry.
#include <SDL.h>

int main(int argc, char* argv[])
{
    // The program takes no options; arguments are ignored.
    static_cast<void>(argc);
    static_cast<void>(argv);

    // Set-up: window, buffer and an opaque black start.
    screen.Open("Cellgarth 2", 640, 480);
    screen.CreateBuffer();
    screen.Clear(CColor(0, 0, 0, 255));

    // Frame loop: the frame that sees the quit request is still drawn and shown.
    while (!events.IsQuit()) {
        events.Poll();
        screen.Present();
        events.Delay(50);
    }

    // Clean-up.
    screen.Close();
    return 0;
}
