// Cellgarth 2: coloured regions grow from 20 random seeds until they tile the window.
#include "app/CEvents.h"
#include "app/SeedField.h"
#include "display/CScreen.h"

// SDL's header takes main over on platforms where SDL supplies the process entry.
#include <SDL.h>

int main(int argc, char* argv[])
{
    // The program takes no options; arguments are ignored.
    static_cast<void>(argc);
    static_cast<void>(argv);

    // Set-up: window, buffer, an opaque black start and the seeds.
    screen.Open("Cellgarth 2", kFieldWidth, kFieldHeight);
    screen.CreateBuffer();
    screen.Clear(CColor(0, 0, 0, 255));
    CSeeds seeds;
    PlaceSeeds(seeds);
    float radius = 1;

    // Frame loop: the frame that sees the quit request is still drawn and shown.
    while (!events.IsQuit()) {
        events.Poll();
        DrawField(seeds, radius);
        radius += 1;
        screen.Present();
        events.Delay(50);
    }

    // Clean-up.
    screen.Close();
    return 0;
}
