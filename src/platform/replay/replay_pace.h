#pragma once
// The window replay's pace: recorded time against real time at a speed the viewer sets. Plain
// arithmetic over seconds, so that it can be tested without a window or a clock.
namespace brevanox::replay {

// The recorded time between two clock readings, in seconds. The clock is the time of day: a
// reading more than half a day below the one before is past midnight, one less far below it is
// a clock set back, which counts no time (the pace holds rather than racing to catch up).
inline double RecordedStep(double before, double after) {
    double step = after - before;
    if (step < -43200) step += 86400;
    return step > 0 ? step : 0;
}

class ReplayPace {
public:
    static constexpr double kFastest = 16;
    static constexpr double kSlowest = 1.0 / 16;

    double speed() const { return speed_; }
    bool paused() const { return paused_; }

    // Starts counting again from this moment (after a pause, a speed change or a hold).
    void restart(double real, double recorded) {
        realStart_ = real;
        recordedStart_ = recorded;
    }
    // How much real time must still pass before recorded time `recorded` is due (0: now).
    double waitFor(double real, double recorded) const {
        const double due = realStart_ + (recorded - recordedStart_) / speed_;
        return due > real ? due - real : 0;
    }
    void faster(double real, double recorded) { setSpeed(speed_ * 2, real, recorded); }
    void slower(double real, double recorded) { setSpeed(speed_ / 2, real, recorded); }
    void togglePause(double real, double recorded) {
        paused_ = !paused_;
        restart(real, recorded);
    }

private:
    void setSpeed(double speed, double real, double recorded) {
        speed_ = speed > kFastest ? kFastest : speed < kSlowest ? kSlowest : speed;
        restart(real, recorded);
    }

    double speed_ = 1;
    bool paused_ = false;
    double realStart_ = 0;
    double recordedStart_ = 0;
};

}  // namespace brevanox::replay
