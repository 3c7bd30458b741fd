// Reading the call trace that the test shim writes (SHIM_TRACE_FILE): one
// line per call, "<microseconds> <call> [<detail>]", in the order made.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TracedCall {
    long long micros = 0; // CLOCK_MONOTONIC
    std::string call;     // the call and its detail, such as "SDL_Delay 50"
};

inline std::vector<TracedCall> ReadTrace(const std::string& path)
{
    std::vector<TracedCall> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TracedCall c;
        fields >> c.micros >> std::ws;
        std::getline(fields, c.call);
        calls.push_back(c);
    }
    return calls;
}

// The calls alone, for comparing a whole trace at once.
inline std::vector<std::string> CallNames(const std::vector<TracedCall>& trace)
{
    std::vector<std::string> names;
    names.reserve(trace.size());
    for (const TracedCall& c : trace) names.push_back(c.call);
    return names;
}
