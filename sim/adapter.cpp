#include "sim/adapter.h"

#include <algorithm>

namespace trelsim {

namespace {

constexpr uint64_t kResetLowNs = 480000;     // a low stretch this long resets every device
constexpr uint64_t kReadZeroHoldNs = 30000;  // a device answering 0 holds the line low this long
constexpr uint64_t kPresenceNs = 120000;     // length of a presence pulse
constexpr int kBitsPerCharacter = 10;        // start, 8 data, stop

struct ModelName {
    AdapterModel model;
    const char *name;
};

constexpr ModelName kModelNames[] = {
    {AdapterModel::Passive, "passive"},
    {AdapterModel::Programmer, "programmer"},
    {AdapterModel::Powered, "powered"},
    {AdapterModel::PoweredRtsLow, "powered-rts-low"},
    {AdapterModel::Active, "active"},
    {AdapterModel::None, "none"},
};

// Zero data bits from bit 0 up: the low stretch after the start bit.
int LeadingZeroBits(uint8_t c) {
    // 0xF0 gives 4, 0xFF gives 0 and 0x00 gives 8, the value that means no 1 bit follows.
    int k = 0;
    while (k < 8 && !(c & (1u << k))) ++k;
    return k;
}

std::string HexByte(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[value >> 4], kDigits[value & 15]};
}

uint64_t Nanoseconds(Adapter::Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    // A negative span, from time points passed out of order, becomes 0 instead of wrapping to a
    // huge unsigned value.
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

}  // namespace

std::optional<AdapterModel> ParseAdapterModel(const std::string &name) {
    for (const auto &entry : kModelNames)
        if (name == entry.name) return entry.model;
    return std::nullopt;
}

const char *AdapterModelName(AdapterModel model) {
    for (const auto &entry : kModelNames)
        if (model == entry.model) return entry.name;
    return "?";
}

Adapter::Adapter(AdapterModel model, Bus &bus, protocol::Stats &stats, const ActiveOptions &active)
    : model_(model), bus_(bus), stats_(stats) {
    if (model == AdapterModel::Active) chip_ = std::make_unique<ActiveChip>(active, bus_, stats_, tracer_, sink_);
}

bool Adapter::setLine(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) {
    // A refused setting leaves the old speed in place. Zero must never reach baud_, since the bit
    // and character times divide by it.
    if (baud == 0 || baud > 4000000 || dataBits != 8 || parity != 0 || stopBits != 1) return false;
    baud_ = baud;
    return true;
}

bool Adapter::echoing() const {
    switch (model_) {
    case AdapterModel::Passive: return dtr_;
    case AdapterModel::Programmer: return dtr_ && rts_;
    case AdapterModel::Powered: return dtr_;
    case AdapterModel::PoweredRtsLow: return dtr_ && !rts_;
    case AdapterModel::Active:
    case AdapterModel::None: return false;
    }
    return false;
}

bool Adapter::dsr() const { return model_ == AdapterModel::Powered && rts_; }

void Adapter::setTrace(TraceSink sink) {
    // Copied before the move below, which leaves the parameter without a dependable value.
    sink_ = sink;
    tracer_.setSink(std::move(sink));
}

void Adapter::trace(const std::string &line) {
    if (sink_) sink_(line);
}

void Adapter::resetDevices(const char *cause) {
    const bool presence = bus_.reset();
    ++stats_.resets;
    tracer_.onReset(presence, cause);
    lastPresence_ = presence;
}

// What one character does on the bus, and its echo before any fault.
uint8_t Adapter::sendCharacter(uint8_t c) {
    const int zeroBits = LeadingZeroBits(c);
    const uint64_t bitNs = bitTimeNs();
    // The start bit is low too, hence the 1. At 9600 baud a bit lasts 104166 ns, so 0xF0 is low
    // for 5 bits or 520830 ns and resets; at 115200 even 0x00 is low for only 9 * 8680 = 78120 ns
    // and stays a slot.
    const uint64_t lowNs = static_cast<uint64_t>(1 + zeroBits) * bitNs;
    if (lowNs >= kResetLowNs) {
        // With a presence pulse 0xF0 comes back as 0xE0. 0x00 has no 1 bit to pull down, so it
        // echoes unchanged.
        resetDevices("long character");
        // The presence pulse pulls down the first 1 bit after the low stretch.
        if (lastPresence_ && zeroBits < 8) return static_cast<uint8_t>(c & ~(1u << zeroBits));
        return c;
    }
    if (zeroBits > 0) {
        // The line is low whatever the devices do, so their answer cannot alter the echo.
        const int level = bus_.slot(0);
        tracer_.onSlot(0, level);
        return c;
    }
    const int level = bus_.slot(1);
    tracer_.onSlot(1, level);
    if (level) return c;
    // A device answering 0 clears every data bit that begins before it lets go.
    uint8_t cleared = 0;
    // Data bit n begins n + 1 bit times after the start edge. At 115200 baud bits 0 to 2 begin at
    // 8680, 17360 and 26040 ns, before the 30000 ns limit, so 0xFF comes back as 0xF8. At 9600 no
    // bit begins that early and the echo hides the 0.
    for (int bit = 0; bit < 8; ++bit)
        if (static_cast<uint64_t>(bit + 1) * bitNs < kReadZeroHoldNs) cleared |= static_cast<uint8_t>(1u << bit);
    return static_cast<uint8_t>(c & ~cleared);
}

std::vector<Echo> Adapter::write(const uint8_t *chars, std::size_t count) {
    if (chip_) {
        stats_.characters += count;
        std::vector<CharacterFaults> faults;
        for (std::size_t i = 0; i < count; ++i) faults.push_back(faultsOf(charactersWritten_++));
        pruneFaults();
        return chip_->receive(chars, count, baud_, faults);
    }
    std::vector<Echo> echoes;
    const uint64_t characterNs = kBitsPerCharacter * 1000000000ull / baud_;
    stats_.characters += count;
    stats_.lineTimeNs += count * kBitsPerCharacter * 1000000000ull / baud_;
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t number = charactersWritten_++;
        if (!echoing()) continue;
        const std::optional<uint8_t> echo = characterWithFaults(number, chars[i], characterNs);
        if (echo) echoes.push_back(Echo{*echo, (i + 1) * characterNs});
    }
    pruneFaults();
    return echoes;
}

// The injected and the random faults that meet character `number`.
CharacterFaults Adapter::faultsOf(uint64_t number) {
    CharacterFaults faults;
    for (const auto &armed : armed_) {
        if (number < armed.firstCharacter || number >= armed.firstCharacter + armed.fault.count) continue;
        switch (armed.fault.kind) {
        case EchoFaultKind::HeldLow: faults.shorted = true; break;
        case EchoFaultKind::Drop: faults.drop = true; break;
        case EchoFaultKind::FlipBits: faults.flip ^= armed.fault.flipMask; break;
        case EchoFaultKind::Break: faults.breakBefore = true; break;
        }
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (random_.flipRate > 0 && chance(rng_) < random_.flipRate)
        faults.flip ^= static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng_));
    if (random_.dropRate > 0 && chance(rng_) < random_.dropRate) faults.drop = true;
    return faults;
}

std::optional<uint8_t> Adapter::characterWithFaults(uint64_t number, uint8_t c, uint64_t characterNs) {
    const CharacterFaults faults = faultsOf(number);
    const bool heldLow = faults.shorted, drop = faults.drop;
    const uint8_t flip = faults.flip;

    uint8_t echo;
    if (heldLow) {
        if (heldLowNs_ == 0) trace("fault: bus held low");
        // The devices see one long low stretch; once it is long enough it resets them.
        const bool wasShort = heldLowNs_ < kResetLowNs;
        heldLowNs_ += characterNs;
        if (wasShort && heldLowNs_ >= kResetLowNs) resetDevices("bus held low");
        echo = 0x00;
    } else {
        heldLowNs_ = 0;
        echo = sendCharacter(c);
    }
    if (flip) {
        trace("fault: echo 0x" + HexByte(echo) + " flipped to 0x" + HexByte(static_cast<uint8_t>(echo ^ flip)));
        echo ^= flip;
    }
    if (drop) {
        trace("fault: echo 0x" + HexByte(echo) + " dropped");
        return std::nullopt;
    }
    return echo;
}

void Adapter::pruneFaults() {
    armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                                [this](const ArmedFault &armed) {
                                    // A fault at character 5 with count 2 covers 5 and 6 and goes
                                    // once 7 characters are written.
                                    return armed.firstCharacter + armed.fault.count <= charactersWritten_;
                                }),
                 armed_.end());
}

std::vector<Echo> Adapter::setBreak(bool on, Clock::time_point now) {
    std::vector<Echo> echoes;
    if (on == breakOn_) return echoes;
    breakOn_ = on;
    if (on) {
        breakStart_ = now;
        return echoes;
    }
    const uint64_t heldNs = Nanoseconds(now - breakStart_);
    stats_.breakTimeNs += heldNs;
    stats_.lineTimeNs += heldNs;
    if (chip_) {
        chip_->lineBreak(heldNs);
        return echoes;
    }
    if (model_ == AdapterModel::None) return echoes;
    lastPresence_ = false;
    if (heldNs >= kResetLowNs) resetDevices("break");
    if (!echoing()) return echoes;
    const uint64_t characterNs = kBitsPerCharacter * 1000000000ull / baud_;
    echoes.push_back(Echo{0x00, characterNs});
    if (lastPresence_) {
        // The presence pulse looks like a character with a start bit and as
        // many zero bits as it lasts.
        const uint64_t lowBits = (kPresenceNs + bitTimeNs() - 1) / bitTimeNs();
        const uint64_t zeroBits = std::min<uint64_t>(8, lowBits > 0 ? lowBits - 1 : 0);
        echoes.push_back(Echo{static_cast<uint8_t>(0xFF << zeroBits), 2 * characterNs});
    }
    return echoes;
}

void Adapter::startRtsInterval(Clock::time_point now) {
    rtsIntervalOpen_ = true;
    rtsIntervalStart_ = now;
    if (model_ == AdapterModel::Powered || model_ == AdapterModel::PoweredRtsLow) {
        bus_.setStrongPullup(true);
        trace("strong pull-up on");
    }
}

void Adapter::endRtsInterval(Clock::time_point now) {
    if (!rtsIntervalOpen_) return;
    rtsIntervalOpen_ = false;
    const uint64_t heldNs = Nanoseconds(now - rtsIntervalStart_);
    stats_.pulseTimeNs += heldNs;
    stats_.lineTimeNs += heldNs;
    if (model_ == AdapterModel::Programmer) {
        // A shorter interval still counts in the pulse time but sends the devices no programming
        // pulse.
        if (heldNs >= kResetLowNs) {
            bus_.programPulse(heldNs);
            tracer_.onProgramPulse();
        }
    } else {
        bus_.setStrongPullup(false);
        trace("strong pull-up off");
    }
}

// Whether the lines put the programming voltage or the strong pull-up on.
static bool RtsIntervalActive(AdapterModel model, bool dtr, bool rts) {
    switch (model) {
    case AdapterModel::Programmer: return dtr && !rts;
    case AdapterModel::Powered:
    case AdapterModel::PoweredRtsLow: return rts;
    default: return false;
    }
}

void Adapter::setModem(bool dtr, bool rts, Clock::time_point now) {
    // Taken before the members are overwritten. Only a change of activity opens or closes an
    // interval, so a call that keeps it active lets the time run on.
    const bool was = RtsIntervalActive(model_, dtr_, rts_);
    const bool will = RtsIntervalActive(model_, dtr, rts);
    dtr_ = dtr;
    rts_ = rts;
    if (was && !will) endRtsInterval(now);
    if (!was && will) startRtsInterval(now);
}

void Adapter::portOpened(Clock::time_point now) {
    baud_ = 9600;
    setModem(true, true, now);
    if (chip_) chip_->powerOn();
}

void Adapter::answersTaken(std::size_t count, bool waitedOut) {
    if (chip_) chip_->answersTaken(count, waitedOut);
}

void Adapter::answersDropped() {
    if (chip_) chip_->answersDropped();
}

ChipStats Adapter::chipStats() const { return chip_ ? chip_->stats() : ChipStats{}; }

void Adapter::portClosed(Clock::time_point now) {
    // A break still held is timed and may reset the devices here; its echoes are discarded.
    setBreak(false, now);
    setModem(false, false, now);
}

void Adapter::injectFault(const EchoFault &fault) {
    // Stored as an absolute number: after 100 characters, atCharacter 2 aims at number 102.
    armed_.push_back(ArmedFault{fault, charactersWritten_ + fault.atCharacter});
}

void Adapter::setRandomFaults(const RandomEchoFaults &faults) {
    random_ = faults;
    // Seeding again restarts the sequence, even when the same settings are passed twice.
    rng_.seed(faults.seed);
}

}  // namespace trelsim
