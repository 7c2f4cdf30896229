// The window backend: the screen in a resizable SDL2 window, keys from the desktop, real time,
// the beep through SDL audio. The game polls; this backend makes those polls cheap (it sleeps
// between display frames and presents only what changed) and keeps them answering at once.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/failure_reason.h"
#include "platform/key_buffer.h"
#include "platform/pacing.h"
#include "platform/random_source.h"
#include "platform/sdl/controllers.h"
#include "platform/sdl/held_picture.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/keyboard_reader.h"
#include "platform/sdl/scaler.h"
#include "platform/sdl/screenshot_file.h"
#include "platform/sdl/tone.h"
#include "platform/sdl/window_setup.h"
#include "platform/sdl/window_title.h"

namespace brevanox {

namespace {

Nanoseconds Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Taken as the program starts, for the time to the first frame.
const Nanoseconds kProgramStart = Now();

// Set by SIGTERM and SIGINT; the next pollKey() or clock() ends the program as a closed window
// does.
volatile std::sig_atomic_t gEndRequested = 0;

extern "C" void RequestEnd(int) {
    gEndRequested = 1;
}

void InstallEndSignals() {
    struct sigaction action {};
    action.sa_handler = RequestEnd;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

float LocalSecondsSinceMidnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto whole = floor<seconds>(now);
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    const double fraction = duration<double>(now - whole).count();
    const double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
    // Single precision must not round the last instant before midnight up to midnight itself.
    return std::min(static_cast<float>(seconds), 86399.99f);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits for window events for at most `wait` (rounded up to a millisecond); false when none came.
bool WaitForEvents(Nanoseconds wait) {
    const Nanoseconds millisecond = kSecond / 1000;
    const int ms =
        static_cast<int>(std::clamp<Nanoseconds>((wait + millisecond - 1) / millisecond, 1, 1000));
    return SDL_WaitEventTimeout(nullptr, ms) == 1;
}

// Where the window's pixel format keeps red, green and blue, for the mixed colours of the
// filtered picture.
PixelFormat PixelFormatOf(const SDL_PixelFormat& f) {
    return {f.Rshift, f.Gshift, f.Bshift, f.Rloss, f.Gloss, f.Bloss, f.Amask};
}

constexpr Nanoseconds kPumpInterval = kSecond / 1000;
// While the program is held without focus it still looks for a signal this often.
constexpr Nanoseconds kHeldWakeUp = kSecond / 10;

class SdlWindow final : public WindowPlatform {
public:
    explicit SdlWindow(WindowOptions options)
        : options_(std::move(options)), scaling_(options_.scaling), keyboard_(options_.arrows) {
        InstallEndSignals();
    }
    ~SdlWindow() override { shutDown(); }

    Screen& screen() override { return screen_; }

    void setGraphicsScreen() override {
        open();
        screen_.setGraphicsMode();
    }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }

    std::string pollKey() override {
        pace();
        if (keys_.empty()) return {};
        awaitPresent(keyTimes_[keyHead_], Now());
        keyHead_ = (keyHead_ + 1) % KeyBuffer::kCapacity;
        return keys_.pop();
    }

    float clock() override {
        pace();
        return LocalSecondsSinceMidnight();
    }

    float random() override { return random_.next(); }
    void seedRandom(float seed) override { random_.seed(seed); }
    void beep() override {
        if (window_) tone_.start(Now());
    }
    // Keys and buttons already down give the new screen no repeats.
    void waitingFor(KeyWait wait) override {
        waiting_ = wait;
        int count = 0;
        const Uint8* down = SDL_GetKeyboardState(&count);
        keyboard_.waitingFor(wait, down, count);
        controllers_.stopRepeats();
    }

    void shutDown() override {
        if (shutDown_) return;
        shutDown_ = true;
        // After the game's own last words ("Brevanox requires VGA."), why there was no window.
        if (!noWindowReason_.empty())
            std::fprintf(stderr, "brevanox: no window: %s\n", noWindowReason_.c_str());
        if (options_.stats) printStats();
        // The window and its picture's memory go first: what the rest of the shutting down
        // runs for the first time then adds nothing to the program's peak memory.
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        tone_.close();
        controllers_.stop();
        SDL_Quit();
    }

private:
    void open() {
        if (window_) return;
        // The window surface must be plain memory we fill ourselves: a texture behind it would
        // bring a whole renderer with it (many megabytes, and a busy core under software GL).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        try {
            startVideo();
        } catch (const NoGraphicsScreen& error) {
            noWindowReason_ = error.what();
            throw;
        }
        controllers_.start();
        SDL_Rect desktop{0, 0, 640, 480};
        if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
        const int scale = OpeningScale(options_.scale, desktop);
        // On a high-DPI display the window may have more pixels than screen coordinates.
        // Asking for them is safe with a window surface: where SDL gives the surface in real
        // pixels the layout below follows its size (a sharp whole-number scale of those
        // pixels); where it gives it in screen coordinates the desktop stretches it as before.
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(title_.text().c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, flags);
        if (!window_) {
            noWindowReason_ = std::string("the window system gave none: ") + SDL_GetError();
            SDL_Quit();
            throw NoGraphicsScreen(noWindowReason_);
        }
        // Never smaller than one whole picture; a smaller desktop shrinks it with filtering.
        SDL_SetWindowMinimumSize(window_, 640, 480);
        KeepWhollyOnScreen(window_, desktop);
        SetWindowIcons(window_, options_.icons);
        std::vector<WindowIcon>().swap(options_.icons);  // shown now: their memory goes back
#ifdef __GLIBC__
        // What start-up used and let go of (the icons, the title drawn for them, the desktop's
        // replies) goes back to the system rather than staying with the program for the run.
        malloc_trim(0);
#endif
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        frame_ = FrameInterval(SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0
                                   ? mode.refresh_rate
                                   : 0);
        pacer_ = CallPacer(frame_);
        pacer_.restart(Now());
        // Events the game has no use for are dropped at the source.
        for (Uint32 type :
             {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYUP,
              SDL_TEXTEDITING, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION})
            SDL_EventState(type, SDL_IGNORE);
        SDL_StartTextInput();
        fullRedraw_ = true;
    }

    // A window needs a desktop: X11 or Wayland, whichever the environment names (or the one
    // SDL_VIDEODRIVER asks for). SDL's own fallbacks draw nowhere a player could see, so
    // without a display there is no graphics screen.
    // The reason it gives names each display it tried and what SDL said of it.
    static void startVideo() {
        if (const char* asked = std::getenv("SDL_VIDEODRIVER")) {
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                throw NoGraphicsScreen(std::string("SDL_VIDEODRIVER=") + asked + ": " +
                                       SDL_GetError());
            return;
        }
        std::string reasons;
        for (const auto& [variable, driver] :
             {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
            const char* value = std::getenv(variable);
            if (!value || !*value) continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_Init(SDL_INIT_VIDEO) == 0) return;
            if (!reasons.empty()) reasons += "; ";
            reasons += std::string(variable) + "=" + value + ": " + SDL_GetError();
        }
        throw NoGraphicsScreen(reasons.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                               : reasons);
    }

    // Every pollKey() and clock() passes here: events are taken in, the screen is presented when it
    // changed, and the program sleeps whenever it polls faster than the steady rate.
    void pace() {
        endIfRequested();
        if (!window_) return;
        Nanoseconds now = Now();
        if (now - lastPump_ >= kPumpInterval) pump(now);
        presentIfDue(now);
        tone_.service(now);
        showTitle(now);
        if (const Nanoseconds sleep = pacer_.call(now); sleep > 0) rest(now + sleep);
        holdWhileUnfocused();
    }

    void endIfRequested() {
        if (gEndRequested) closed_ = true;
        if (closed_) throw WindowClosed{};
    }

    Nanoseconds nextPresentTime() const {
        return NextPresentTime(lastPresent_, frame_, awaiting_ > 0);
    }

    bool presentPending() const {
        return fullRedraw_ || screen_.changed();
    }

    void presentIfDue(Nanoseconds now) {
        if (presentPending() && (frames_ == 0 || now >= nextPresentTime())) present(now);
    }

    // Sleeps until `until`, presenting a change when its frame comes; a key that arrives ends
    // the rest at once.
    void rest(Nanoseconds until) {
        const std::size_t keysBefore = keys_.size();
        for (;;) {
            const Nanoseconds now = Now();
            presentIfDue(now);
            // A key taken that changed nothing on the screen is no key-to-screen figure.
            if (!presentPending()) awaiting_ = 0;
            Nanoseconds wake = until;
            if (presentPending()) wake = std::min(wake, nextPresentTime());
            if (const auto repeat = controllers_.nextRepeat()) wake = std::min(wake, *repeat);
            if (now >= until) return;
            if (WaitForEvents(wake - now)) pump(Now());
            endIfRequested();
            if (keys_.size() > keysBefore) return;
        }
    }

    // Once the window has had the focus and lost it, the program waits here, using no CPU and
    // taking no keys, until the focus comes back; a falling block does not fall meanwhile. The
    // window says so in its title and over its dimmed picture.
    void holdWhileUnfocused() {
        if (!held()) return;
        title_.setHeld(true);
        showTitle(Now());
        fullRedraw_ = true;
        while (held()) {
            if (presentPending()) {
                present(Now());
                showHeld();
            }
            WaitForEvents(kHeldWakeUp);
            pump(Now());
        }
        // The program's own title again (the replay viewer's with its speed), or a notice whose
        // time is not yet up.
        title_.setHeld(false);
        showTitle(Now());
        fullRedraw_ = true;  // the picture as it was, at the next present
        pacer_.restart(Now());
    }

    // Over the picture just presented: the window's pixels only, never the game's screen.
    void showHeld() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || surface != surface_) return;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const PixelRect r =
            PaintHeld(layout_, {static_cast<std::uint8_t*>(surface->pixels), surface->pitch,
                                surface->format->BytesPerPixel, format_});
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        const SDL_Rect rect{r.x, r.y, r.w, r.h};
        if (r.w > 0 && r.h > 0) SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }

    bool held() const {
        return hadFocus_ && !focused_;
    }

    void pump(Nanoseconds now) {
        lastPump_ = now;
        controllers_.update();
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event, now);
        if (!held()) takeControllerKeys(now, nullptr);
        endIfRequested();
    }

    void handle(const SDL_Event& event, Nanoseconds now) {
        switch (event.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        focused_ = hadFocus_ = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        focused_ = false;
                        controllers_.releaseAll();
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        closed_ = true;
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_EXPOSED:
                        fullRedraw_ = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN: {
                if (held()) break;
                const TranslatedKey key =
                    keyboard_.keyDown(event.key.keysym.scancode, event.key.keysym.sym,
                                      event.key.keysym.mod, event.key.repeat != 0);
                if (keyboard_.pausePressed()) giveUpComposition();
                switch (key.command) {
                    case WindowCommand::ToggleFullscreen:
                        if (!event.key.repeat) toggleFullscreen();
                        break;
                    case WindowCommand::Screenshot:
                        if (!event.key.repeat) takeScreenshot();
                        break;
                    case WindowCommand::ToggleScaling:
                        if (!event.key.repeat) toggleScaling();
                        break;
                    case WindowCommand::KeepRun:
                        if (!event.key.repeat) keepRun();
                        break;
                    case WindowCommand::None:
                        pushKey(key.key, now);
                        break;
                }
                break;
            }
            case SDL_TEXTINPUT:
                if (held()) break;
                keyboard_.text(event.text.text, [&](const std::string& key) { pushKey(key, now); });
                break;
            default:
                takeControllerKeys(now, &event);
                break;
        }
    }

    // A controller's event (or, without one, the repeats of a held button) as keys for the
    // screen that waits.
    void takeControllerKeys(Nanoseconds now, const SDL_Event* event) {
        std::vector<std::string> keys;
        if (event)
            controllers_.handle(*event, now, waiting_, keys);
        else
            controllers_.repeat(now, waiting_, keys);
        // Plugging in and out is followed while the program is held; buttons count only with
        // the focus, as keys do.
        if (held()) return;
        for (const auto& key : keys) pushKey(key, now);
    }

    // A dead key pressed as the pause key leaves its composition behind; it is given up, where
    // the desktop's input method lets it, so that the next key types only itself.
    static void giveUpComposition() {
        SDL_StopTextInput();
        SDL_StartTextInput();
    }

    void pushKey(const std::string& key, Nanoseconds now) {
        if (key.empty()) return;
        const std::size_t at = (keyHead_ + keys_.size()) % KeyBuffer::kCapacity;
        if (keys_.push(key)) keyTimes_[at] = now;
    }

    void toggleFullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        fullRedraw_ = true;
    }

    // Integer or fit, for the rest of the run; the next present lays the picture out anew.
    void toggleScaling() {
        scaling_ = scaling_ == Scaling::Integer ? Scaling::Fit : Scaling::Integer;
        fullRedraw_ = true;
    }

    // The screen as the game drew it, whatever the window's size; the game is not told.
    void takeScreenshot() {
        WriteOutcome failure;
        if (const auto name = SaveScreenshot(screen_, std::time(nullptr), &failure)) {
            std::fprintf(stderr, "brevanox: screenshot %s\n", name->c_str());
            showNotice("shot " + *name);
        } else {
            std::fprintf(stderr, "brevanox: cannot write a screenshot in this directory: %s\n",
                         failure.reason.c_str());
            showNotice("not saved: " + WriteFailureReason(failure));
        }
    }

    void setTitle(const std::string& title) override {
        title_.setTitle(title);
        showTitle(Now());
    }

    void showNotice(const std::string& text) override {
        title_.notice(text, Now());
        showTitle(Now());
    }

    // The title as it should read now; the window is told only of a change.
    void showTitle(Nanoseconds now) {
        if (title_.update(now) && window_) SDL_SetWindowTitle(window_, title_.text().c_str());
    }

    void setKeepRun(std::function<WriteOutcome(const std::string&)> keep) override {
        keepRun_ = std::move(keep);
    }

    // F9: the run so far under a name like the screenshots', "brevanox-YYYYMMDD-HHMMSS.rep".
    void keepRun() {
        if (!keepRun_) return;
        const auto name = FreeNameInCurrentDirectory(std::time(nullptr), ".rep");
        const WriteOutcome kept =
            name ? keepRun_(*name) : WriteOutcome{false, "every name for this second is taken"};
        if (kept) {
            std::fprintf(stderr, "brevanox: replay %s\n", name->c_str());
            showNotice("replay saved " + *name);
        } else {
            std::fprintf(stderr, "brevanox: cannot write a replay in this directory: %s\n",
                         kept.reason.c_str());
            showNotice("not saved: " + WriteFailureReason(kept));
        }
    }

    // A key the game took: its delay to the screen is counted at the next present.
    void awaitPresent(Nanoseconds eventTime, Nanoseconds takenTime) {
        if (awaiting_ == awaitingSince_.size()) return;
        awaitingSince_[awaiting_] = eventTime;
        awaitingTaken_[awaiting_++] = takenTime;
    }

    // The layout comes from the surface's own size, which is the window's size in real pixels
    // (on a high-DPI display more than its size in screen coordinates).
    void present(Nanoseconds now) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        if (surface != surface_ || surface->w != layout_.windowWidth ||
            surface->h != layout_.windowHeight || screen_.height() != layout_.sourceHeight ||
            scaling_ != layout_.scaling) {
            surface_ = surface;
            layout_ = ComputeLayout(surface->w, surface->h, screen_.height(), scaling_);
            format_ = PixelFormatOf(*surface->format);
            for (int c = 0; c < 16; ++c)
                palette_[c] =
                    SDL_MapRGB(surface->format, kPalette[c].r, kPalette[c].g, kPalette[c].b);
            fullRedraw_ = true;
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const PixelTarget target{static_cast<std::uint8_t*>(surface->pixels), surface->pitch,
                                 surface->format->BytesPerPixel, format_};
        std::array<SDL_Rect, kMaxSpans> rects{};
        int count = 0;
        if (fullRedraw_) {
            PaintBars(layout_, palette_[0], target);
            PaintRows(screen_, layout_, palette_, target, 0, screen_.height());
            RememberShown(screen_, *shown_);
            rects[count++] = {0, 0, surface->w, surface->h};
        } else {
            std::array<PixelRect, kMaxSpans> painted{};
            const int n = PaintChangedRows(screen_, *shown_, layout_, palette_, target, painted);
            for (int i = 0; i < n; ++i)
                rects[count++] = {painted[i].x, painted[i].y, painted[i].w, painted[i].h};
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (count > 0) SDL_UpdateWindowSurfaceRects(window_, rects.data(), count);
        screen_.clearDirty();
        fullRedraw_ = false;
        lastPresent_ = now;
        if (frames_++ == 0) {
            firstFrame_ = Now();
            firstFrameWall_ = std::chrono::system_clock::now();
        }
        const Nanoseconds shown = Now();
        for (std::size_t i = 0; i < awaiting_; ++i) {
            delays_.add(shown - awaitingSince_[i]);
            takenDelays_.add(shown - awaitingTaken_[i]);
        }
        awaiting_ = 0;
    }

    void printStats() const {
        const double sinceEpoch =
            std::chrono::duration<double>(firstFrameWall_.time_since_epoch()).count();
        std::fprintf(stderr, "brevanox stats: frames presented %lld\n",
                     static_cast<long long>(frames_));
        std::fprintf(stderr,
                     "brevanox stats: key to screen: mean %.2f ms, worst %.2f ms, over %lld keys\n",
                     delays_.meanMilliseconds(), delays_.worstMilliseconds(),
                     static_cast<long long>(delays_.count));
        // The part of that delay after the game took the key: the backend's own share.
        std::fprintf(stderr, "brevanox stats: key taken to screen: mean %.2f ms, worst %.2f ms\n",
                     takenDelays_.meanMilliseconds(), takenDelays_.worstMilliseconds());
        if (frames_ > 0)
            std::fprintf(stderr,
                         "brevanox stats: first frame %.1f ms after start (at %.6f s since "
                         "the epoch)\n",
                         (firstFrame_ - kProgramStart) / 1e6, sinceEpoch);
        std::fprintf(stderr, "brevanox stats: CPU time %.3f s\n", CpuSeconds());
    }

    WindowOptions options_;
    WindowTitle title_;
    std::function<WriteOutcome(const std::string&)> keepRun_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    Layout layout_;
    PixelFormat format_;
    // What the window shows of the screen, so that a present paints only what differs.
    std::unique_ptr<ShownPixels> shown_ = std::make_unique<ShownPixels>();
    Scaling scaling_;
    PixelPalette palette_{};
    Screen screen_;
    KeyBuffer keys_;
    // When each key in the buffer arrived, in step with the buffer's own order.
    std::array<Nanoseconds, KeyBuffer::kCapacity> keyTimes_{};
    std::size_t keyHead_ = 0;
    RandomSource random_;
    Tone tone_;
    KeyboardReader keyboard_;
    Controllers controllers_;
    KeyWait waiting_ = KeyWait::Menu;

    Nanoseconds frame_ = FrameInterval(0);
    CallPacer pacer_{FrameInterval(0)};
    Nanoseconds lastPump_ = 0;
    Nanoseconds lastPresent_ = 0;
    bool fullRedraw_ = true;
    bool focused_ = false;
    bool hadFocus_ = false;
    bool closed_ = false;
    bool shutDown_ = false;
    // Why setGraphicsScreen found no window; told on standard error at shutdown.
    std::string noWindowReason_;

    // --stats
    std::int64_t frames_ = 0;
    Nanoseconds firstFrame_ = 0;
    std::chrono::system_clock::time_point firstFrameWall_{};
    // Keys the game took whose effect is not yet on the screen: when each arrived, and when the
    // game took it.
    std::array<Nanoseconds, 16> awaitingSince_{};
    std::array<Nanoseconds, 16> awaitingTaken_{};
    std::size_t awaiting_ = 0;
    DelayFigures delays_;
    DelayFigures takenDelays_;
};

}  // namespace

std::unique_ptr<WindowPlatform> CreateWindowPlatform(WindowOptions options) {
    return std::make_unique<SdlWindow>(std::move(options));
}

}  // namespace brevanox
