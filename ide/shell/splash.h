#pragma once
// The start-up splash, at most once a day: the product name assembles itself from four offset
// copies while its colour runs through a palette, with the version and the legal notice below;
// it closes by itself half a second after the animation, or at once on a key or a click.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

class WProfile;

namespace shell {

// The name the splash draws.
inline constexpr const char* kSplashName = " Tarnwick Orvane ";

// 365 x (year - 2000) + 31 x month + day: only equality with the stored value matters.
int splashDayNumber(int year, int month, int day);
// Today's number from the current date in UTC.
int todaysSplashDay();
// [Settings] "Splash": true when the splash is due today (the stored day is not 0 and differs),
// and then today's number is stored before anything is shown.
bool splashDue(WProfile& profile, int today);

struct SplashColor {
    int red, green, blue;
};
// The 26 colours of the ramp.
std::array<SplashColor, 26> splashPalette();

// The animation: four copies of the name, each a run of characters from its own start point,
// move one pixel a tick along each axis towards the target while the colour goes up the
// palette and back down.
class SplashAnimation {
public:
    // b and c: the horizontal and vertical offsets of the copies from the target; widths: each
    // character's width in pixels.
    SplashAnimation(WPoint target, int b, int c, const std::vector<int>& widths);
    // One tick; false once the second phase has ended (the close timer starts then).
    bool Step();
    WPoint CopyPosition(int copy) const { return copies_[std::size_t(copy)]; }
    // Where character i of a copy is drawn.
    WPoint CharacterPosition(int copy, int i) const;
    int PalettePosition() const { return position_; }
    bool Animating() const { return animating_; }
    SplashColor CopyColor(int copy) const { return colors_[std::size_t(copy)]; }

private:
    WPoint target_;
    std::array<WPoint, 4> copies_;
    std::array<SplashColor, 4> colors_{};
    std::vector<int> offsets_;
    std::array<SplashColor, 26> palette_;
    int position_ = 0;
    bool animating_ = true;
};

}  // namespace shell

class Splash : public WModelessDialog {
public:
    ~Splash() override;
    // Opens the window over the main window and starts the animation.
    bool Open(WWindow* mainWindow);
    std::string versionText;
    const shell::SplashAnimation* Animation() const { return animation_.get(); }
    // One tick of the animation timer (the timer calls it; tests may too).
    void Tick();
    bool Closing() const { return closing_; }

private:
    void Paint(WCanvas& canvas);
    std::unique_ptr<shell::SplashAnimation> animation_;
    std::unique_ptr<WTimer> animationTimer_, closeTimer_;
    WFont big_;
    bool painted_ = false;
    bool dropTopMost_ = false;
    bool closing_ = false;
};

namespace shell {
// The start-up's part: on a display, when the splash is due, shows it over the main window with the version
// text. The splash lives on the user-interface thread's event loop and ends by itself.
void startSplashIfDue(WWindow* mainWindow, WProfile& profile, const std::string& versionText);
// The splash that shows now, or none.
Splash* currentSplash();
// Closes a splash that still shows (the main window's close road).
void closeSplash();
}  // namespace shell
