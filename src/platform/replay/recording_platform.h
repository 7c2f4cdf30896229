#pragma once
// Records a run: wraps any platform and notes, call by call, what it handed the game (keys,
// clock readings, chance, seeds) and what the settings file gave and took, so that the run can
// be replayed exactly. The wrapped platform still does everything; the game cannot tell.
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/random_source.h"
#include "platform/replay/check.h"
#include "platform/replay/replay_format.h"
#include "platform/settings_file_access.h"

namespace brevanox::replay {

class RecordingPlatform final : public Platform {
public:
    explicit RecordingPlatform(Platform& inner, std::string programVersion = BREVANOX_VERSION);

    // The game's state as text, for the checks; set before the run starts.
    void setStateText(StateText state) { state_ = std::move(state); }
    // The settings file as the run will read and save it: `file` still reads and saves, and
    // what passes is noted.
    SettingsFileAccess& settingsFile(SettingsFileAccess& file) {
        noting_.file = &file;
        return noting_;
    }

    // The run so far as a replay of its own, ending here (F9).
    std::string runSoFar() const;
    // Once the program has ended with `status`: the whole run as a replay file.
    std::string finish(int status);

    // A game's own run, for sending it on its own: from here on (the menu before a game) the
    // run is also noted in a replay that starts from this point, with the game's state
    // (`gameState`) and the platform's: the screen, chance where it stands and the settings
    // file as last saved. Until the first call the game's run is the run from its start.
    void startGameRun(std::string gameState);
    // The game's run so far, ending here; after finish(), the game's run to the program's end.
    std::string gameRunSoFar() const;
    std::string gameRunFile() const;
    // The game's run streamed as it is played: the frames from `mark` to here (the records so
    // far sealed into a chunk, the tail a cut here); what they rebuild is gameRunSoFar().
    std::string gameLivePiece(RecordingWriter::LiveMark& mark);
    // The clock's last reading handed to the game (0 before the first).
    float lastClock() const { return lastClock_; }

    Screen& screen() override { return inner_.screen(); }
    void setGraphicsScreen() override { inner_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { inner_.setTextScreen(columns); }
    std::string pollKey() override;
    float clock() override;
    float random() override;
    void seedRandom(float seed) override;
    // The game asked to seed chance with `asked`; it is seeded with `dealt` instead (a ranked
    // game's chance, dealt by the server), and the file says both.
    void seedRandomDealt(float asked, float dealt);
    void beep() override { inner_.beep(); }
    void waitingFor(KeyWait wait) override { inner_.waitingFor(wait); }

private:
    class NotingFile final : public SettingsFileAccess {
    public:
        explicit NotingFile(RecordingPlatform& owner) : owner_(owner) {}
        SettingsFileRead read(std::size_t limit) override;
        bool replace(const std::string& bytes, bool keepUnreadable) override;
        SettingsFileAccess* file = nullptr;

    private:
        RecordingPlatform& owner_;
    };

    Check check() const { return MakeCheck(inner_.screen(), state_, lastSaved_); }

    // Every record goes to the whole run and to the game's own.
    template <class Write>
    void note(Write write) {
        write(writer_);
        if (gameRun_) write(*gameRun_);
    }

    Platform& inner_;
    std::string programVersion_;
    RecordingWriter writer_;
    std::optional<RecordingWriter> gameRun_;
    StateText state_;
    NotingFile noting_{*this};
    // The generator as the wrapped platform's own would run: chance it would have drawn is
    // noted as drawn, not as a value.
    RandomSource shadow_;
    std::optional<std::string> lastSaved_;
    float lastClock_ = 0;
};

}  // namespace brevanox::replay
