#pragma once
// A host whose audio stream is driven by the test: render(n) calls the
// callback n times, as the sound device would, and keeps the samples.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host.h"

class RecordingHost : public platform::Host {
public:
    RecordingHost() { platform::setHost(this); }
    ~RecordingHost() override { platform::setHost(nullptr); }

    bool startAudio(unsigned rate, platform::AudioCallback callback, void* context) override {
        rate_ = rate;
        callback_ = callback;
        context_ = context;
        ++starts_;
        return true;
    }
    void stopAudio() override { callback_ = nullptr; }
    bool audioRunning() const override { return callback_ != nullptr; }

    std::vector<uint8_t> render(std::size_t samples) {
        std::vector<uint8_t> out;
        out.reserve(samples);
        for (std::size_t i = 0; i < samples && callback_; ++i) out.push_back(callback_(context_));
        return out;
    }

    unsigned rate() const { return rate_; }
    int starts() const { return starts_; }

private:
    platform::AudioCallback callback_ = nullptr;
    void* context_ = nullptr;
    unsigned rate_ = 0;
    int starts_ = 0;
};
