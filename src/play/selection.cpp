// The queue of coming blocks and the chances by which a new one is drawn.
#include "play/selection.h"

#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

void ComputeSizeThresholds(Game& game) {
    const SettingSlots& s = game.settings.current;
    BlockQueue& queue = game.queue;
    int total = s[kMono] + s[kDi] + 2 * s[kTri] + 7 * s[kTetra] + 10 * s[kPenta];
    if (total == 0) total = 1;  // never divide by nothing
    queue.sizeWeightTotal = Wrap16(total);
    const float t = static_cast<float>(queue.sizeWeightTotal);
    // Each threshold is stored in single precision before the next one builds on it; with the
    // tetrominoes off the last one comes out at exactly 1.
    auto& threshold = queue.sizeThreshold;
    threshold[1] = static_cast<float>(s[kMono]) / t;
    threshold[2] = static_cast<float>(s[kDi]) / t + threshold[1];
    threshold[3] = 2.0f * static_cast<float>(s[kTri]) / t + threshold[2];
    threshold[4] = 10.0f * static_cast<float>(s[kPenta]) / t + threshold[3];
}

namespace {

// floor(Random() x count) + first.
std::int16_t DrawKind(Game& game, int first, int count) {
    return Wrap16(first + FloorInt(game.platform.random() * static_cast<float>(count)));
}

QueuedBlock DrawNewBlock(Game& game) {
    const SettingSlots& s = game.settings.current;
    const auto& threshold = game.queue.sizeThreshold;
    const float chance = 0.1f + 0.1f * static_cast<float>(s[kALot]);
    for (;;) {
        if (game.platform.random() < chance) {
            const int special = FloorInt(game.platform.random() * 3.0f) + 1;
            // A special that is switched off makes the whole choice start again.
            if (s[kBomb - 1 + special] == 0) continue;
            QueuedBlock block;
            block.specialState = static_cast<SpecialState>(special);  // bomb, weight or balloon
            block.kind =
                block.specialState == kWeightBlock ? DrawKind(game, 1, 3) : std::int16_t{1};
            return block;
        }
        QueuedBlock block;
        const float r = game.platform.random();
        if (r > threshold[4])
            block.kind = DrawKind(game, 5, 7);
        else if (r > threshold[3])
            block.kind = DrawKind(game, 12, 18);
        else if (r > threshold[2])
            block.kind = DrawKind(game, 3, 2);
        else if (r > threshold[1])
            block.kind = 2;
        else
            block.kind = 1;
        return block;
    }
}

}  // namespace

void ChooseNextBlock(Game& game) {
    BlockQueue& queue = game.queue;
    game.piece.kind = queue.next.kind;
    game.play.specialState = queue.next.specialState;
    queue.next = queue.afterNext;
    queue.afterNext = DrawNewBlock(game);
}

}  // namespace brevanox
