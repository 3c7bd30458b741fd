// CEvents: one event per poll; only SDL_QUIT is looked at.
#include "app/CEvents.h"

#include "sdl/CSDL.h"

CEvents events;

void CEvents::Poll()
{
    SDL_Event event;
    if (sdl.PollEvent(&event) != 0 && event.type == SDL_QUIT) quit = true;
}

void CEvents::Delay(Uint32 ms) { sdl.Delay(ms); }
