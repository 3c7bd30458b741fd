// CEvents: one event per poll, and only SDL_QUIT sets the flag. (Its delay is
// seen in the program's trace, tests/program/trace_test.cpp: SDL_Delay 50
// each frame, and frames at least 50 ms apart on the real window.)
#include "app/CEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Events : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_Quit(); }

    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // Polls until the quit flag is set; returns how many polls that took.
    static int PollsUntilQuit(CEvents& e, int limit)
    {
        int polls = 0;
        while (!e.IsQuit() && polls < limit) {
            e.Poll();
            ++polls;
        }
        return polls;
    }
};

SDL_Event Event(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

// Events that must use up a poll and nothing more: keys (Escape among them),
// the mouse, window events (the close notification among them), a user event.
std::vector<SDL_Event> OtherEvents()
{
    SDL_Event escape = Event(SDL_KEYDOWN);
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_Event keyUp = Event(SDL_KEYUP);
    keyUp.key.keysym.sym = SDLK_q;
    SDL_Event motion = Event(SDL_MOUSEMOTION);
    motion.motion.x = 10;
    motion.motion.y = 20;
    SDL_Event click = Event(SDL_MOUSEBUTTONDOWN);
    click.button.button = SDL_BUTTON_LEFT;
    SDL_Event close = Event(SDL_WINDOWEVENT);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event focus = Event(SDL_WINDOWEVENT);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return {escape, keyUp, motion, click, close, focus, Event(SDL_USEREVENT)};
}

TEST_F(Events, StartsWithoutQuitAndAnEmptyQueueChangesNothing)
{
    CEvents e;
    EXPECT_FALSE(e.IsQuit());
    for (int i = 0; i < 3; ++i) e.Poll();
    EXPECT_FALSE(e.IsQuit());
}

TEST_F(Events, NoEventButQuitEverSetsTheFlag)
{
    CEvents e;
    for (const SDL_Event& event : OtherEvents()) Push(event);
    for (int i = 0; i < 20; ++i) e.Poll();
    EXPECT_FALSE(e.IsQuit());
}

class QueuedAhead : public Events, public testing::WithParamInterface<int> {};

TEST_P(QueuedAhead, QuitIsSeenOnlyAfterEveryEventAheadOfIt)
{
    const int ahead = GetParam();
    const std::vector<SDL_Event> others = OtherEvents();
    for (int i = 0; i < ahead; ++i) Push(others[static_cast<std::size_t>(i) % others.size()]);
    Push(Event(SDL_QUIT));
    // Whatever follows the quit must not matter.
    Push(others[0]);

    CEvents e;
    EXPECT_EQ(PollsUntilQuit(e, ahead + 10), ahead + 1);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
    e.Poll();
    EXPECT_TRUE(e.IsQuit()) << "the flag is never cleared";
}

// The last case floods the queue with thousands of events.
INSTANTIATE_TEST_SUITE_P(Counts, QueuedAhead, testing::Values(0, 1, 7, 5000));

} // namespace
