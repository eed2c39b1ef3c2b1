/*
 * Shows a start-up window at most once per stored day number, in which four copies of a name slide
 * together while their colour runs up a palette and back. startSplashIfDue checks the profile,
 * makes the single Splash object and opens it; the Create handler measures the font and builds the
 * SplashAnimation. From then on a timer calls Tick, which advances the animation by one step and
 * invalidates the window, and Paint draws whatever positions and colours the last step left. When
 * the steps run out, a second timer closes the window; a key or mouse click closes it sooner.
 */
#include "ide/shell/splash.h"

#include <ctime>
#include <numeric>

#include "common/profile.h"
#include "ide/shell/shell_resources.h"

namespace shell {

namespace {

// Sole owner of the splash. The pointer can be set while its window is already closed, so callers
// test IsValid as well.
std::unique_ptr<Splash>& splashObject() {
    static std::unique_ptr<Splash> splash;
    return splash;
}

int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

// A number to compare for equality, not a true count of days: every month counts as 31. 5 March
// 2024 gives 365 * 24 + 31 * 3 + 5 = 8858.
int splashDayNumber(int year, int month, int day) { return 365 * (year - 2000) + 31 * month + day; }

// The day is taken in UTC, so it changes at midnight UTC rather than local midnight.
int todaysSplashDay() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return splashDayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
}

// A stored 0 turns the splash off for good, since it is returned on before anything is written.
// The default 1 matches no date from 2000 on (the smallest is 32), so a profile without the entry
// shows the splash. A true answer has already used up the day.
bool splashDue(WProfile& profile, int today) {
    int stored = profile.GetInt("Settings", "Splash", 1, "WIN.INI");
    if (stored == 0 || stored == today) return false;
    profile.SetInt("Settings", "Splash", today, "WIN.INI");
    return true;
}

// Entries 0 to 11 go from blue (100, 100, 250) to near white (243, 243, 250), 12 to 23 from white
// to yellow (250, 250, 107), and the last two hold the final yellow.
std::array<SplashColor, 26> splashPalette() {
    std::array<SplashColor, 26> p{};
    for (int k = 0; k < 12; ++k) {
        p[std::size_t(k)] = {100 + 13 * k, 100 + 13 * k, 250};
        p[std::size_t(12 + k)] = {250, 250, 250 - 13 * k};
    }
    p[24] = p[25] = {250, 250, 100};
    return p;
}

// The copies start at the four corners around the target, b pixels away across and c down. The
// offsets are running sums of the widths: 30, 20, 25 give 0, 30, 50.
SplashAnimation::SplashAnimation(WPoint target, int b, int c, const std::vector<int>& widths)
    : target_(target), palette_(splashPalette()) {
    copies_ = {WPoint{target.x - b, target.y + c}, WPoint{target.x + b, target.y + c},
               WPoint{target.x + b, target.y - c}, WPoint{target.x - b, target.y - c}};
    int x = 0;
    for (int w : widths) {
        offsets_.push_back(x);
        x += w;
    }
}

WPoint SplashAnimation::CharacterPosition(int copy, int i) const {
    WPoint p = copies_[std::size_t(copy)];
    p.x += offsets_[std::size_t(i)];
    return p;
}

// Moves each copy at most one pixel per axis; sign gives 0 on arrival, so none overshoots. The
// colour is taken before the position changes, so the step that answers false still sets palette
// entry 0. Counted from position 0 while animating, 25 steps climb, one turns round and 25
// descend: 51 answer true and the next false.
bool SplashAnimation::Step() {
    for (std::size_t i = 0; i < copies_.size(); ++i) {
        WPoint& p = copies_[i];
        colors_[i] = palette_[std::size_t(position_)];
        p.x += sign(target_.x - p.x);
        p.y += sign(target_.y - p.y);
    }
    if (animating_) {
        if (position_ < int(palette_.size()) - 1)
            ++position_;
        else
            animating_ = false;
        return true;
    }
    if (position_ > 0) {
        --position_;
        return true;
    }
    return false;
}

}  // namespace shell

namespace {

enum : int { kFrame = 102, kNotice = 104, kVersion = 111 };

const WDialogTemplate& splashTemplate() {
    static const WDialogTemplate t = [] {
        using K = WControlKind;
        WDialogTemplate d;
        d.cx = 328;
        d.cy = 202;
        d.controls = {
            {K::GroupBox, kFrame, "", 16, 65, 299, 105, WS_DISABLED},
            {K::Label, kNotice, "", 25, 175, 280, 16, WS_HIDDEN},
            {K::Label, kVersion, "", 175, 90, 126, 16, WS_HIDDEN},
        };
        WResourceModule::Program().AddDialog("ID_Splash", d);
        return d;
    }();
    return t;
}

// The background picture: a sky that fades from deep blue at the top to pale blue below.
void drawBackground(WCanvas& canvas, const WRect& r) {
    // The top row is (20, 40, 120) and the bottom one (105, 167, 205). A height of 1 would divide
    // by zero, hence the test.
    for (int y = 0; y < r.h; ++y) {
        int t = r.h > 1 ? 255 * y / (r.h - 1) : 0;
        canvas.FillRectangle({0, y, r.w, 1}, WColor(20 + t / 3, 40 + t / 2, 120 + t / 3));
    }
}

}  // namespace

// The timer handlers capture this, so neither timer may fire once the object is going.
Splash::~Splash() {
    if (animationTimer_) animationTimer_->Stop();
    if (closeTimer_) closeTimer_->Stop();
}

bool Splash::Open(WWindow* mainWindow) {
    SetName("Splash");
    auto close = [this](WEventData&) {
        closing_ = true;
        Close();
        return true;
    };
    // The handlers are added before Create at the end, so that this one is in place when the
    // window is created.
    AddEventHandler(WEventId::Create, [this, mainWindow](WEventData&) {
        CreateControls();
        // A minimized owner is restored first, so that centring uses its normal place.
        if (auto* owner = dynamic_cast<WForm*>(mainWindow);
            owner && owner->GetWindowState() == WWindowState::Minimized)
            owner->SetWindowState(WWindowState::Normal);
        Center(mainWindow);
        big_ = WFont::FromDescription("42.Arial.Bold");
        WDialogUnits units = WDialogUnits::ForFont(big_);
        // Pixels become whole dialog units of the big font and then pixels again, so distances are
        // rounded to its grid: at an average width of 20, 13 pixels give 52 / 20 = 2 units.
        auto toUnitsX = [&](int px) { return px * 4 / std::max(1, units.averageCharWidth); };
        auto toUnitsY = [&](int px) { return px * 8 / std::max(1, units.charHeight); };
        const int b = units.X(toUnitsX(13)), c = units.Y(toUnitsY(13));
        WRect r = GetClientRectangle();
        WPoint target{units.X(toUnitsX(r.w) / 2 - 27), units.Y(toUnitsY(r.h) / 2 - 17)};
        WCanvas measure(1, 1);
        measure.SetFont(big_);
        std::vector<int> widths;
        for (char ch : std::string(shell::kSplashName)) widths.push_back(measure.TextWidth({ch}));
        // A big font wider than the one the place was chosen for would run the name past the
        // window's edge: it is centred instead.
        const int nameWidth = std::accumulate(widths.begin(), widths.end(), 0);
        if (target.x + nameWidth > r.w) target.x = std::max(0, (r.w - nameWidth) / 2);
        animation_ = std::make_unique<shell::SplashAnimation>(target, b, c, widths);
        SetBorderless(true);
        animationTimer_ = std::make_unique<WTimer>();
        animationTimer_->AddEventHandler(WEventId::Timer, [this](WEventData&) {
            Tick();
            return true;
        });
        animationTimer_->Start(8);
        return false;
    });
    AddEventHandler(WEventId::Paint, [this](WEventData& d) {
        Paint(*d.canvas);
        return true;
    });
    AddEventHandler(WEventId::EraseBackground, [this](WEventData& d) {
        drawBackground(*d.canvas, GetClientRectangle());
        // Once drawn the window stops being top-most, at the next tick (not while it paints).
        if (!painted_) painted_ = dropTopMost_ = true;
        return true;
    });
    AddEventHandler(WEventId::Activate, [this](WEventData&) {
        painted_ = false;
        return false;
    });
    AddEventHandler(WEventId::KeyDown, close);
    AddEventHandler(WEventId::LeftButtonDown, close);
    AddEventHandler(WEventId::RightButtonUp, close);
    return Create(mainWindow, splashTemplate());
}

void Splash::Tick() {
    // Once closing_ is set, a late tick must not touch the window again.
    if (!animation_ || closing_) return;
    if (dropTopMost_) {
        dropTopMost_ = false;
        SetBorderless(false);
    }
    // The last step still falls through to Invalidate, so its colours are painted before the
    // window closes.
    if (!animation_->Step()) {
        animationTimer_->Stop();
        closeTimer_ = std::make_unique<WTimer>();
        closeTimer_->AddEventHandler(WEventId::Timer, [this](WEventData&) {
            closing_ = true;
            Close();
            return true;
        });
        closeTimer_->Start(500, 1);
    }
    Invalidate(false);
}

void Splash::Paint(WCanvas& canvas) {
    if (!animation_) return;
    canvas.SetBackMode(WBackMode::Transparent);
    canvas.SetFont(big_);
    const std::string name = shell::kSplashName;
    for (int copy = 0; copy < 4; ++copy) {
        shell::SplashColor color = animation_->CopyColor(copy);
        canvas.SetTextColor(WColor(color.red, color.green, color.blue));
        // Characters are drawn singly at the measured offsets, which keeps the drawn name in line
        // with the width used to place it.
        for (int i = 0; i < int(name.size()); ++i) {
            WPoint p = animation_->CharacterPosition(copy, i);
            canvas.TextOut(p.x, p.y, std::string(1, name[std::size_t(i)]));
        }
    }
    canvas.SetFont(WFont::FromDescription("11.MS Sans Serif.Bold"));
    canvas.SetTextColor(WColor(0, 0, 0));
    // The hidden labels serve only as rectangles for the text drawn here.
    WRect version = GetControl(kVersion)->GetRectangle();
    canvas.DrawText("Version: " + versionText, version, DT_LEFT | DT_NOPREFIX);
    WRect notice = GetControl(kNotice)->GetRectangle();
    canvas.DrawText(shell::kLegalNotice, notice, DT_LEFT | DT_NOPREFIX);
}

namespace shell {

void startSplashIfDue(WWindow* mainWindow, WProfile& profile, const std::string& versionText) {
    // Nobody would see it: the day is not used up.
    if (!WApplication::HasDisplay()) return;
    if (!splashDue(profile, todaysSplashDay())) return;
    auto& splash = splashObject();
    splash = std::make_unique<Splash>();
    splash->versionText = versionText;
    // The object stays after its window closed, until the next splash or the close road.
    if (!splash->Open(mainWindow)) splash.reset();
}

// Null also when the object is still held but its window has closed.
Splash* currentSplash() {
    Splash* splash = splashObject().get();
    return splash && splash->IsValid() ? splash : nullptr;
}

void closeSplash() {
    if (auto& splash = splashObject()) {
        if (splash->IsValid()) splash->Close();
        splash.reset();
    }
}

}  // namespace shell
