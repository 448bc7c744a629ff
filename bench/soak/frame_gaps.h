// The gaps between one viewer's frames, each frame stamped by the arrival of
// its last packet (marker bit). Pure: the stamps are passed in.
#pragma once

#include <cstdint>

namespace soak {

class FrameGaps {
public:
    static constexpr int kPhases = 2;                 // alone, mix
    static constexpr int64_t kLongGapNs = 100000000;  // counted apart: one stall or many

    // A frame ended at ns (CLOCK_REALTIME; kernel: the kernel's stamp, else
    // the read time). The gap to the frame before counts in the later frame's
    // phase; phase -1 (setting up, stopping) only moves the reference. at is
    // kept with a phase's largest gap, for the report.
    void Frame(int phase, int64_t ns, bool kernel, double at) {
        bool measured = phase >= 0 && phase < kPhases;
        if (measured) {
            ++frames_[phase];
            if (!kernel) ++readTimeFrames_[phase];
        }
        if (haveLast_ && measured) {
            int64_t gap = ns - lastNs_;
            if (gap < 0) {
                ++backwards_;  // the wall clock was set back: no gap to take
            } else {
                if (gap > kLongGapNs) ++longGaps_[phase];
                if (gap > maxNs_[phase]) {
                    maxNs_[phase] = gap;
                    maxAt_[phase] = at;
                }
            }
        }
        haveLast_ = true;
        lastNs_ = ns;
    }

    int64_t max_ns(int phase) const { return maxNs_[phase]; }
    double max_at(int phase) const { return maxAt_[phase]; }
    uint64_t frames(int phase) const { return frames_[phase]; }
    uint64_t long_gaps(int phase) const { return longGaps_[phase]; }
    // Frames of the phase whose stamp was the read time, not the kernel's.
    uint64_t read_time_frames(int phase) const { return readTimeFrames_[phase]; }
    uint64_t backwards() const { return backwards_; }

private:
    bool haveLast_ = false;
    int64_t lastNs_ = 0;
    int64_t maxNs_[kPhases] = {0, 0};
    double maxAt_[kPhases] = {0, 0};
    uint64_t frames_[kPhases] = {0, 0};
    uint64_t longGaps_[kPhases] = {0, 0};
    uint64_t readTimeFrames_[kPhases] = {0, 0};
    uint64_t backwards_ = 0;
};

}  // namespace soak
