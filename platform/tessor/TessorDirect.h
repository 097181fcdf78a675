// A port's own thread puts its pictures straight into a native X window through MIT-SHM, past
// the GUI thread and Qt's backing store: one put per picture and no wake of the GUI thread for
// it. Every put of the process goes through one X connection of the player's own (xcb is
// thread-safe), so an X error about a window that went away meanwhile reaches nobody else.
#pragma once

#include <cstdint>
#include <memory>

class TessorDirectPut
{
public:
    TessorDirectPut();
    ~TessorDirectPut();
    TessorDirectPut(const TessorDirectPut &) = delete;
    TessorDirectPut &operator=(const TessorDirectPut &) = delete;

    // True when the application shows its windows on an X server that takes MIT-SHM puts from
    // this process. The first call opens the connection.
    static bool Available();

    // Memory for a w x h picture of 32-bit pixels (the byte order of a 24-bit X visual) to be
    // put into `window`, free to write: the server has read the previous put from it. nullptr
    // when the window cannot take such puts (its depth is not 24, it is gone, or the server
    // refused the memory); that window is not tried again.
    uint8_t *Begin(uint32_t window, int w, int h, int *stride);
    // Puts the memory given by the last Begin into its window's top left corner.
    void Put();
    // Returns once the server has carried out every put of this object sent so far (before a
    // put of another connection that must land after them).
    void Sync();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
