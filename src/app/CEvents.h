// CEvents: quit detection and the pause between frames.
//
// Poll takes at most one event from SDL's queue per call, so every event
// queued ahead of the quit request delays it by one frame.
#pragma once

#include <SDL.h>

class CEvents {
public:
    void Poll();
    bool IsQuit() const { return quit; }
    void Delay(Uint32 ms);

    bool quit = false; // once set, never cleared
};

extern CEvents events;
