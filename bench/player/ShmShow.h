// The cheapest way an X11 client without GL shows a picture: it writes the picture into an
// MIT-SHM segment the X server has attached and asks the server to put it into a window, one put
// per picture. The bare loop of the player benchmark shows its pictures this way under xcb, so
// that the X server's share of showing a picture is counted on both sides.
//
// Kept apart from the benchmark's Qt code: the X11 headers define names (None, Bool, Status)
// that clash with Qt's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ShmShow
{
public:
    // A mapped window of w x h at (x, y) on the X server of $DISPLAY, with a 32-bit segment of
    // the same size; nullptr (and *error) when the server lacks MIT-SHM or a 32-bit visual.
    static std::unique_ptr<ShmShow> Open(int x, int y, int w, int h, std::string *error);
    ~ShmShow();

    // The segment's pixels: 0xAARRGGBB words, `Stride()` bytes a line. Write only after
    // `WaitIdle()`: the server may still be reading the previous picture.
    uint8_t *Pixels() const;
    int Stride() const;
    // Waits for the completion of the previous put, if any.
    void WaitIdle();
    // Puts the whole segment into the window (one request) and sends it.
    void Put();
    // Maps the window (and waits until it is exposed) or unmaps it: one segment serves every
    // round, hidden while the player's windows take its place.
    void Show(bool on);

private:
    struct Impl;
    explicit ShmShow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
