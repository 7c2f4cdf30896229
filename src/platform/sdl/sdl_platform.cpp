// A plain first window: shows the screen, takes keys. The full backend replaces it.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <ctime>

#include "platform/key_buffer.h"
#include "platform/random_source.h"

namespace brevanox {

namespace {

class PlainWindow final : public WindowPlatform {
public:
    explicit PlainWindow(const WindowOptions& options) : options_(options) {}
    ~PlainWindow() override { shutDown(); }

    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override {
        open();
        screen_.setGraphicsMode();
    }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }
    std::string pollKey() override {
        pump();
        return keys_.pop();
    }
    float clock() override {
        pump();
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    }
    float random() override { return random_.next(); }
    void seedRandom(float seed) override { random_.seed(seed); }
    void beep() override {}
    void shutDown() override {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }

private:
    void open() {
        if (window_) return;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) throw NoGraphicsScreen(SDL_GetError());
        const int scale = options_.scale > 0 ? options_.scale : 1;
        window_ = SDL_CreateWindow("Brevanox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   640 * scale, 480 * scale, SDL_WINDOW_RESIZABLE);
        if (!window_) throw NoGraphicsScreen(SDL_GetError());
        SDL_StartTextInput();
    }
    void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) throw WindowClosed{};
            if (event.type == SDL_TEXTINPUT) {
                const unsigned char c = static_cast<unsigned char>(event.text.text[0]);
                if (c >= 32 && c < 127) keys_.push(std::string(1, static_cast<char>(c)));
            } else if (event.type == SDL_KEYDOWN) {
                switch (event.key.keysym.sym) {
                    case SDLK_RETURN:
                        keys_.push("\r");
                        break;
                    case SDLK_ESCAPE:
                        keys_.push("\x1b");
                        break;
                    case SDLK_BACKSPACE:
                        keys_.push("\b");
                        break;
                    default:
                        break;
                }
            }
        }
        const Uint32 now = SDL_GetTicks();
        if (window_ && now - lastPresent_ >= 16) {
            present();
            lastPresent_ = now;
        } else {
            SDL_Delay(1);
        }
    }
    void present() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        SDL_LockSurface(surface);
        const int h = screen_.height();
        for (int y = 0; y < surface->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                                  y * surface->pitch);
            const int sy = y * h / surface->h;
            for (int x = 0; x < surface->w; ++x) {
                const Rgb& c = kPalette[screen_.pixel(x * 640 / surface->w, sy)];
                row[x] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
            }
        }
        SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
    }

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    Screen screen_;
    KeyBuffer keys_;
    RandomSource random_;
    Uint32 lastPresent_ = 0;
};

}  // namespace

std::unique_ptr<WindowPlatform> CreateWindowPlatform(const WindowOptions& options) {
    return std::make_unique<PlainWindow>(options);
}

}  // namespace brevanox
