// A started headless render device with the device services' screen record,
// for tests of what draws frames on the screen (clears, scenes, presents):
// 800 x 600 x 32 of the hardware preset, windowed or full screen. The end
// releases the screen record and the device and puts the rendering layer,
// the device state and the render host back as a fresh program has them.
#pragma once

class HeadlessScreen {
  public:
    explicit HeadlessScreen(bool windowed = false);
    ~HeadlessScreen();
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;
    // Whether the device was made (tests assert on it).
    bool Started() const { return started_; }

  private:
    bool started_ = false;
};
