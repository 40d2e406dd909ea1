//===- bench/window/IdlePeer.cpp - A plain SDL2 program that waits with SDL_Delay(1) ---===//
// window_idle_peer SECONDS: a hidden GL window, events polled and SDL_Delay(1) per loop, for
// that long; the CPU it takes is the bar for the engine's idle window screen.
//===----------------------------------------------------------------------===//
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "PlainWindow.h"

int main(int argc, char **argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3;
    PlainWindow w;
    if (!w.Open(SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_HIDDEN)) {
        std::fprintf(stderr, "window_idle_peer: %s\n", SDL_GetError());
        return 1;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_Delay(1);
    }
    return 0;
}
