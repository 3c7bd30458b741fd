// CEvents: one event per poll, only SDL_QUIT sets the flag, and the delay.
#include "app/CEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test its own SDL session with an empty event queue, so that the exact poll counts
// below hold.
class Events : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Pumping first brings start-up events into the queue, where the flush can drop them; left
        // pending, they could surface later and use up polls.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_Quit(); }

    // Takes a copy because SDL_PushEvent wants a non-const pointer. It returns 1 only when the
    // event was queued, 0 when a filter dropped it.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // Polls until the quit flag is set; returns how many polls that took.
    static int PollsUntilQuit(CEvents& e, int limit)
    {
        int polls = 0;
        // The limit ends the loop when no quit arrives; the result is then limit itself.
        while (!e.IsQuit() && polls < limit) {
            e.Poll();
            ++polls;
        }
        return polls;
    }
};

// Events that must use up a poll and nothing more.
std::vector<SDL_Event> OtherEvents()
{
    std::vector<SDL_Event> list;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    list.push_back(e);
    // Zeroed before each reuse, since SDL_Event is a union and fields of the previous kind would
    // show through.
    e = SDL_Event{};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_q;
    list.push_back(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 20;
    list.push_back(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    list.push_back(e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    // Pushed by hand, a close request stays a plain window event; no SDL_QUIT follows from it.
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    list.push_back(e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    list.push_back(e);
    e = SDL_Event{};
    e.type = SDL_USEREVENT;
    list.push_back(e);
    return list;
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
    // 20 polls outnumber the seven queued events, so each gets its turn.
    for (int i = 0; i < 20; ++i) e.Poll();
    EXPECT_FALSE(e.IsQuit());
}

class QueuedAhead : public Events, public testing::WithParamInterface<int> {};

TEST_P(QueuedAhead, QuitIsSeenOnlyAfterEveryEventAheadOfIt)
{
    const int ahead = GetParam();
    const std::vector<SDL_Event> others = OtherEvents();
    for (int i = 0; i < ahead; ++i) Push(others[static_cast<std::size_t>(i) % others.size()]);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    // Whatever follows the quit must not matter.
    Push(others[0]);

    CEvents e;
    // With 7 events ahead, the eighth poll must take the quit; the ten spare polls let a late quit
    // show as a wrong count.
    EXPECT_EQ(PollsUntilQuit(e, ahead + 10), ahead + 1);
    // With a null array SDL only counts: the event pushed behind the quit must still be queued.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
    e.Poll();
    EXPECT_TRUE(e.IsQuit()) << "the flag is never cleared";
}

// The last case floods the queue with thousands of events.
INSTANTIATE_TEST_SUITE_P(Counts, QueuedAhead, testing::Values(0, 1, 7, 5000));

TEST_F(Events, DelayWaitsAtLeastTheGivenTime)
{
    CEvents e;
    const Uint64 start = SDL_GetTicks64();
    e.Delay(30);
    EXPECT_GE(SDL_GetTicks64() - start, 30u);
}

} // namespace
